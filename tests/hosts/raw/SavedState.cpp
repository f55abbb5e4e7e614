/*
 * Parses what the plug-in saved. `stateText` checks the 4-byte magic and the 32-bit length that
 * follows, then returns that many bytes of XML. `savedValues` regex-scans that XML into an
 * id-to-text map, and `savedValue` reads one entry as a double in the "C" locale.
 * `decodeFrameworkBase64` unpacks an LV2 state string, given as a byte count, a dot, then 6 bits
 * per character, into the byte vector that `stateText` expects.
 */
#include "SavedState.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <regex>
#include <sstream>

namespace rawhost
{
std::string stateText (const std::vector<std::uint8_t>& state)
{
    std::uint32_t length = 0;
    if (state.size() < 8 || std::memcmp (state.data(), "VC2!", 4) != 0)
        return {};
    std::memcpy (&length, state.data() + 4, sizeof (length));   // little-endian, as written
    // Comparing against `size() - 8` cannot underflow, because the check above guarantees at least
    // 8 bytes. For example, 13 bytes with a length of 5 yields all 5 text bytes, while a length of
    // 6 yields empty.
    if (length > state.size() - 8)
        return {};
    return { reinterpret_cast<const char*> (state.data() + 8), length };
}

std::map<std::string, std::string> savedValues (const std::string& xml)
{
    // Only attributes in exactly this order and spacing match. If an id repeats, the later value
    // overwrites the earlier one.
    static const std::regex parameter (R"re(<PARAM id="([^"]*)" value="([^"]*)")re");
    std::map<std::string, std::string> values;
    for (std::sregex_iterator it (xml.begin(), xml.end(), parameter), end; it != end; ++it)
        values[(*it)[1].str()] = (*it)[2].str();
    return values;
}

double savedValue (const std::string& xml, const std::string& id)
{
    const auto values = savedValues (xml);
    const auto found = values.find (id);
    if (found == values.end())
        return std::numeric_limits<double>::quiet_NaN();

    std::istringstream text (found->second);
    // The classic locale keeps "." as the decimal point whatever the global locale is.
    text.imbue (std::locale::classic());
    double value = std::numeric_limits<double>::quiet_NaN();
    text >> value;
    return value;
}

std::vector<std::uint8_t> decodeFrameworkBase64 (const std::string& text)
{
    static const char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const auto dot = text.find ('.');
    if (dot == std::string::npos)
        return {};

    // The count before the dot sizes the output. Bits past the last byte are dropped, so excess
    // characters cannot overrun it.
    std::vector<std::uint8_t> bytes (std::stoul (text.substr (0, dot)));
    std::size_t bit = 0;
    for (auto c : text.substr (dot + 1))
    {
        const auto* found = std::strchr (alphabet, c);
        // `strchr` would match the string's terminating null for a '\0' character, so that case is
        // skipped along with characters outside the alphabet.
        if (c == '\0' || found == nullptr)
            continue;
        // As an example, "1.B": 'B' is at index 2, which is binary 000010. Bit 1 is set, so
        // bytes[0] becomes 0x02.
        const auto group = (unsigned) (found - alphabet);
        for (unsigned i = 0; i < 6; ++i, ++bit)
            if (bit / 8 < bytes.size() && ((group >> i) & 1u) != 0)
                bytes[bit / 8] |= (std::uint8_t) (1u << (bit % 8));
    }
    return bytes;
}
}   // namespace rawhost
