#include "support/NumberText.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <limits>

namespace kestrune
{
namespace
{
// Past the end of the text reads as a terminating zero, as it does in the framework's strings.
class Cursor
{
public:
    explicit Cursor (std::string_view t) noexcept : text (t) {}

    char at (std::size_t offset = 0) const noexcept
    {
        return position + offset < text.size() ? text[position + offset] : '\0';
    }

    void advance (std::size_t count = 1) noexcept { position += count; }

    void skipWhitespace() noexcept
    {
        while (at() == ' ' || (at() >= '\t' && at() <= '\r'))
            advance();
    }

private:
    std::string_view text;
    std::size_t position = 0;
};

bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

// An ASCII letter in either case (setting bit 5 lowers a capital and keeps a small letter).
bool isLetter (char c, char lowerCase) noexcept { return (c | 0x20) == lowerCase; }

// A plain decimal, correctly rounded on every platform and in no locale. Out of a double's range
// it is an infinity when its exponent is positive (the mantissa is below 10^18), else a zero.
double readDecimal (const char* first, const char* last, bool negative, bool positiveExponent) noexcept
{
    double value = 0.0;
    const auto result = std::from_chars (first, last, value);
    if (result.ec == std::errc::result_out_of_range)
        return positiveExponent ? (negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity())
                                : (negative ? -0.0 : 0.0);
    return result.ec == std::errc() ? value : 0.0;
}
}   // namespace

double leadingNumber (std::string_view text) noexcept
{
    constexpr auto infinity = std::numeric_limits<double>::infinity();
    constexpr int maxSignificantDigits = 18;   // 17 for a double, one more for rounding

    // Sign, digits, decimal point, 'e', exponent sign, three exponent digits, terminator.
    char number[maxSignificantDigits + 8] = {};
    int length = 0;
    auto append = [&number, &length] (char c) noexcept { number[length++] = c; };

    Cursor cursor (text);
    cursor.skipWhitespace();

    const bool negative = cursor.at() == '-';
    if (negative)
        append ('-');
    if (cursor.at() == '-' || cursor.at() == '+')
        cursor.advance();

    if (isLetter (cursor.at(), 'n'))
        return isLetter (cursor.at (1), 'a') && isLetter (cursor.at (2), 'n') ? std::numeric_limits<double>::quiet_NaN() : 0.0;

    if (isLetter (cursor.at(), 'i'))
        return isLetter (cursor.at (1), 'n') && isLetter (cursor.at (2), 'f') ? (negative ? -infinity : infinity) : 0.0;

    // Leading zeros before the point are skipped; digits beyond the kept ones are dropped, those
    // before the point adding to the exponent.
    int significantDigits = 0;
    long long droppedIntegerDigits = 0;
    bool pointFound = false, leadingZeros = false;

    for (;; cursor.advance())
    {
        const auto c = cursor.at();

        if (isDigit (c))
        {
            if (significantDigits >= maxSignificantDigits)
            {
                if (! pointFound)
                    ++droppedIntegerDigits;
                continue;
            }

            if (! pointFound && significantDigits == 0 && c == '0')
            {
                leadingZeros = true;
                continue;
            }

            append (c);
            ++significantDigits;
        }
        else if (! pointFound && c == '.')
        {
            append ('.');
            pointFound = true;
        }
        else
        {
            break;
        }
    }

    if (! leadingZeros && significantDigits == 0)
        return 0.0;

    long long exponent = droppedIntegerDigits;
    bool hasExponent = droppedIntegerDigits > 0;

    if (isLetter (cursor.at(), 'e'))
    {
        cursor.advance();
        const bool negativeExponent = cursor.at() == '-';
        if (cursor.at() == '-' || cursor.at() == '+')
            cursor.advance();

        // Far beyond any double's exponent, yet nowhere near overflowing.
        constexpr long long saturated = 1000000000;
        long long digits = 0;
        for (; isDigit (cursor.at()); cursor.advance())
            digits = std::min (digits * 10 + (cursor.at() - '0'), saturated);

        exponent += negativeExponent ? -digits : digits;
        hasExponent = true;
    }

    const bool positiveExponent = exponent > 0;
    if (hasExponent)
    {
        if (exponent < std::numeric_limits<double>::min_exponent10 - 1)
            return negative ? -0.0 : 0.0;
        if (exponent > std::numeric_limits<double>::max_exponent10 + 1)
            return negative ? -infinity : infinity;

        append ('e');
        if (exponent < 0)
        {
            append ('-');
            exponent = -exponent;
        }
        append ((char) ('0' + exponent / 100));
        append ((char) ('0' + exponent / 10 % 10));
        append ((char) ('0' + exponent % 10));
    }

    return readDecimal (number, number + length, negative, positiveExponent);
}

int leadingInteger (std::string_view text) noexcept
{
    Cursor cursor (text);
    cursor.skipWhitespace();

    const bool negative = cursor.at() == '-';
    if (cursor.at() == '-' || cursor.at() == '+')
        cursor.advance();

    constexpr long long saturated = (long long) INT_MAX + 1;
    long long value = 0;
    for (; isDigit (cursor.at()); cursor.advance())
        value = std::min (value * 10 + (cursor.at() - '0'), saturated);

    return (int) std::clamp (negative ? -value : value, (long long) INT_MIN, (long long) INT_MAX);
}
}   // namespace kestrune
