// Runs a fuzz target's entry point on every file of its corpus, without libFuzzer: for targets
// where libFuzzer does not exist (a cross build run under emulation) and for the plain test run.
// Each argument is a file or a folder of files; a target that finds a fault stops the program.
//
// usage: REPLAY FILE_OR_FOLDER...

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace
{
bool replay (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    if (! in)
    {
        std::fprintf (stderr, "replay: cannot read %s\n", file.u8string().c_str());
        return false;
    }
    const std::vector<std::uint8_t> bytes { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    std::printf ("replay: %s (%zu bytes)\n", file.u8string().c_str(), bytes.size());
    std::fflush (stdout);
    LLVMFuzzerTestOneInput (bytes.data(), bytes.size());
    return true;
}
}   // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s FILE_OR_FOLDER...\n", argv[0]);
        return 2;
    }
    int replayed = 0;
    for (int i = 1; i < argc; ++i)
    {
        std::error_code error;
        if (std::filesystem::is_directory (argv[i], error))
        {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator (argv[i]))
                if (entry.is_regular_file())
                    files.push_back (entry.path());
            std::sort (files.begin(), files.end());
            for (const auto& file : files)
                replayed += replay (file) ? 1 : 0;
        }
        else if (! replay (argv[i]))
        {
            return 1;
        }
        else
        {
            ++replayed;
        }
    }
    if (replayed == 0)
    {
        std::fprintf (stderr, "replay: no input found\n");
        return 1;
    }
    std::printf ("replay: %d inputs, no fault\n", replayed);
    return 0;
}
