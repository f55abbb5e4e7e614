/*
 * Pins kestrune::leadingNumber and kestrune::leadingInteger to juce::String's getDoubleValue and
 * getIntValue wherever those read a text without overflowing. Where they would overflow, the
 * readers are pinned to fixed results instead. The texts cover leading whitespace, signs, trailing
 * characters, partial exponents, NaN and infinity spellings, and texts with no number at all.
 */
#include "support/NumberText.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{
// NaN never equals itself, so any two NaNs count as the same. Otherwise the bytes must match,
// which tells 0.0 from -0.0 where == would not.
bool sameDouble (double a, double b)
{
    return (std::isnan (a) && std::isnan (b)) || std::memcmp (&a, &b, sizeof (double)) == 0;
}

// Texts the framework's reader takes without overflowing: it must give the same double, bit for
// bit, so that every saved state and typed value it read reads the same.
TEST (NumberText, ReadsWhatTheFrameworksReaderReadsBitForBit)
{
    const char* texts[] = {
        "24.0",
        "2.399999856948853",
        "-6.5",
        "0.1500000059604645",
        "7200",
        " 2.5e1",
        "\t\n 3",
        "+33.3abc",
        ".5",
        "-.5",
        "5.",
        "-0",
        "-0.0",
        "0",
        "00000000000000000000000000003.5",
        "0.000000000000000000000000000000000000042e40",
        "1.23456789012345678901234567",
        "1234.5678901234567890123456789",
        "12345678901234567890123",
        "123456789012345678",
        "1234567890123456789",
        "9.99999999999999999999e2",
        "1e-400",
        "-1e400",
        "1e308",
        "1.8e308",
        "4.9e-324",
        "2e-324",
        "1e-307",
        "5e1",
        "2E+2",
        "3e",
        "4e+",
        "7e-",
        "1e0000000005",
        "1e-0000000005",
        "nan",
        "NaN",
        "-nan",
        "inf",
        "-Inf",
        "INFINITY",
        "in",
        "na",
        "n",
        "-",
        "+",
        ".",
        "e5",
        "-e5",
        "",
        "   ",
        "abc",
        "1,5",
        "1..5",
        "--1",
        "+-1",
        "0x1p3",
        "1e+-3",
        "12 34",
    };

    // Both readers get the same text; a failure prints it between quotes, so blank and
    // whitespace-only texts stay visible.
    for (const auto* text : texts)
        EXPECT_TRUE (sameDouble (kestrune::leadingNumber (text), juce::String (text).getDoubleValue())) << "'" << text << "'";
}

// What overflows an int in the framework's reader: any length reads as the range's ends.
TEST (NumberText, ExponentsAndDigitsOfAnyLengthGiveTheRangesEnds)
{
    const auto infinity = std::numeric_limits<double>::infinity();
    // A thousand digits are far beyond what an int can count, in the digits or in the exponent.
    const std::string thousandDigits (1000, '9');

    struct Case
    {
        std::string text;
        double value;
    };
    // Worked ends: "0." followed by a thousand nines rounds to 1, and times 1e-5 gives 1e-5. A
    // thousand nines is about 1e1000, so with e-1000 the result is -1. A huge negative exponent
    // gives zero and keeps the sign. 9e308 passes the largest double, about 1.8e308, and so
    // becomes infinity.
    const Case cases[] = {
        { "1e39999999999999999999", infinity },
        { "-2E+00000000000000000000004", -2.0e4 },
        { "7e-99999999999", 0.0 },
        { "-7e-99999999999", -0.0 },
        { "1e" + thousandDigits, infinity },
        { thousandDigits, infinity },
        { "0." + thousandDigits + "e-5", 1.0e-5 },
        { "-" + thousandDigits + "e-1000", -1.0 },
        { "9e308", infinity },   // within the exponents kept, beyond a double
        { "-9e308", -infinity },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (sameDouble (kestrune::leadingNumber (c.text), c.value)) << c.text.substr (0, 40) << " gave "
                                                                             << kestrune::leadingNumber (c.text);
}

TEST (NumberText, WholeNumbersReadAsTheFrameworkReadsThemAndSaturate)
{
    // Within the int range the whole-number reader must agree with getIntValue, including on
    // trailing text, signs, blanks and a fractional part.
    for (const auto* text : { "1338", " 753", "-5", "1200px", "+700", "", "x", "  -0", "+-1", "\v\f12", "2147483647", "-2147483647", "12.9" })
        EXPECT_EQ (kestrune::leadingInteger (text), juce::String (text).getIntValue()) << "'" << text << "'";

    // 2147483648 is one past INT_MAX and saturates rather than wrapping; -2147483648 is INT_MIN
    // itself. Twenty-three digits saturate to the end of matching sign.
    EXPECT_EQ (kestrune::leadingInteger ("2147483648"), INT_MAX);
    EXPECT_EQ (kestrune::leadingInteger ("-2147483648"), INT_MIN);
    EXPECT_EQ (kestrune::leadingInteger ("99999999999999999999999"), INT_MAX);
    EXPECT_EQ (kestrune::leadingInteger ("-99999999999999999999999"), INT_MIN);
}
}   // namespace
