// Writes BitIdentityTest's rows from the reference render (scripts/bit-identity-rows.sh runs it).
//
//   velmor_bit_identity_rows                 prints the rows
//   velmor_bit_identity_rows --check FILE    exits 1 when FILE's rows differ from them
//   velmor_bit_identity_rows --write FILE    puts them into FILE (a new file renamed over it)

#include "BitIdentityRows.h"

#include "engine/reference/ReferenceRender.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

using namespace velmor::test;

// Adapts the reference render to BlockRender, so renderCase drives it exactly as BitIdentityTest
// drives AlgorithmT<2>::render.
void renderReference(Algorithm& algorithm, float* left, float* right, int numSamples, bool bypass, BlockLevels& levels)
{
    dovrasen::reference::render(algorithm, left, right, numSamples, bypass, levels);
}

// Prints the message on stderr with the tool's prefix and gives exit status 1, so each error path
// is a single return.
int fail(const std::string& message)
{
    std::fprintf(stderr, "bit-identity-rows: %s\n", message.c_str());
    return 1;
}

// The table lies between these markers. tableEnd's leading newline ends the last row, so the
// replaced span runs up to and including it, just as every tableRow string ends in a newline.
constexpr const char* tableStart = "constexpr Reference references[] = {\n";
constexpr const char* tableEnd = "\n};\n";

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    // Either no arguments at all, or exactly a mode and a file; anything else is a usage error,
    // caught before any rendering.
    if (!(argc == 1 || (argc == 3 && (mode == "--check" || mode == "--write"))))
        return fail("usage: velmor_bit_identity_rows [--check FILE | --write FILE]");

    std::string rows;
    for (const Reference& c : references)
    {
        rows += tableRow(c, renderCase(c, renderReference));
    }
    if (argc == 1)
    {
        std::fputs(rows.c_str(), stdout);
        return 0;
    }

    const std::string path = argv[2];
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail("cannot read " + path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t start = text.find(tableStart);
    // When the start marker is missing, end stays npos, so the one check below covers both
    // markers.
    const std::size_t end = start == std::string::npos ? start : text.find(tableEnd, start);
    if (end == std::string::npos)
        return fail(path + " has no table of rows");
    const std::size_t first = start + std::strlen(tableStart);
    const std::string current = text.substr(first, end + 1 - first);

    if (mode == "--check")
    {
        if (current == rows)
            return 0;
        return fail(path + ": the rows differ from what the reference render gives");
    }

    const std::string updated = text.substr(0, first) + rows + text.substr(end + 1);
    // The new text goes to a side file first and is then renamed over FILE, so a failed write
    // leaves FILE as it was.
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << updated;
        out.close();
        if (!out)
        {
            std::remove(temporary.c_str());
            return fail("cannot write " + temporary);
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        std::remove(temporary.c_str());
        return fail("cannot replace " + path);
    }
    // Reports whether the rows written differ from those the file held before.
    std::printf("%s: rows %s\n", path.c_str(), current == rows ? "unchanged" : "changed");
    return 0;
}
