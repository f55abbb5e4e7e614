/*
 * Turns parameter values into the texts shown for them, with units, and reads typed or host-sent
 * text back into numbers and switch states. Numbers are read with leadingNumber and
 * leadingInteger, never the framework's reader. Each text function picks its decimals from the
 * size of the value.
 */
#include "PluginProcessor/ValueText.h"

#include "engine/Parameters.h"

#include "support/NumberText.h"
#include "support/Rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrune
{
namespace
{
// Up to six significant digits without trailing zeros: the framework's plain double form.
juce::String plainNumber (float value) { return juce::String (static_cast<double> (value)); }

juce::String fixedNumber (float value, int decimals) { return juce::String (static_cast<double> (value), decimals); }

std::string_view utf8 (const juce::String& text) { return { text.toRawUTF8(), text.getNumBytesAsUTF8() }; }

// A sign, then digits, and nothing else.
bool isWholeNumber (std::string_view text)
{
    // A lone sign leaves the text empty once it is removed, so "+" and "-" are not whole numbers.
    if (! text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix (1);
    return ! text.empty() && std::all_of (text.begin(), text.end(), [] (char c) { return c >= '0' && c <= '9'; });
}
}   // namespace

float numberFromText (const juce::String& text)
{
    const auto number = leadingNumber (utf8 (text));
    // Blank text is refused here and not by its parsed number, so "" and "   " come out as NaN.
    if (! std::isfinite (number) || text.trim().isEmpty())
        return std::numeric_limits<float>::quiet_NaN();

    // A finite number beyond a float's range is still a value: the end of the parameter's range.
    constexpr auto largest = static_cast<double> (std::numeric_limits<float>::max());
    // For example, "1e39" parses as finite but beyond a float, so it becomes the largest float.
    return static_cast<float> (std::clamp (number, -largest, largest));
}

SwitchText readSwitchText (const juce::String& text)
{
    const auto lowerCase = text.toLowerCase();
    for (const auto* on : { "on", "yes", "true" })
        if (lowerCase == on)
            return { true, true };
    for (const auto* off : { "off", "no", "false" })
        if (lowerCase == off)
            return { false, true };

    // For example, "2" is on and exact, while "3x" is on through its leading 3 but not exact.
    return { leadingInteger (utf8 (text)) != 0, isWholeNumber (utf8 (text)) };
}

bool switchFromText (const juce::String& text)
{
    return readSwitchText (text).on;
}

juce::String millisecondsText (float value, int)
{
    // For example, 5 gives "5.0 ms" and 25 gives "25 ms".
    return (value < 10.0f ? fixedNumber (value, 1) : plainNumber (value)) + " ms";
}

juce::String secondsText (float value, int)
{
    const auto seconds = juce::jlimit (dovrasen::decaySecondsLimits.low, dovrasen::decaySecondsLimits.high, value);
    // The value is first held to the decay limits, then shown with two decimals below 10 s and one
    // from 10 s up.
    return fixedNumber (seconds, seconds < 10.0f ? 2 : 1) + " s";
}

juce::String percentText (float value, int)
{
    return juce::String (roundHalfEven (value)) + " %";
}

juce::String frequencyText (float value, int)
{
    // For example, 1500 gives "1.5 kHz" and 440 gives "440 Hz".
    if (value >= 1000.0f)
        return fixedNumber (value / 1000.0f, 1) + " kHz";

    return juce::String (roundHalfEven (value)) + " Hz";
}

juce::String decibelText (float value, int)
{
    return fixedNumber (value == 0.0f ? 0.0f : value, 1) + " dB";   // the snap can give -0, which has no sign
}
}   // namespace kestrune
