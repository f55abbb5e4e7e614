/*
 * Checks the plug-in's value formatters and its switch-text reader against fixed tables of inputs
 * and exact expected strings. Each TextCase pairs a formatter with a value and its exact output.
 * The switch test runs the same rows through readSwitchText, switchFromText and the framework's
 * own AudioParameterBool reader.
 */
#include "PluginProcessor/ValueText.h"
#include "support/Rounding.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using TextFunction = juce::String (*) (float, int);

struct TextCase
{
    TextFunction function;
    float value;
    const char* text;
};

TEST (ValueText, EveryFunctionFormatsWithItsUnit)
{
    using namespace kestrune;
    // The rows pin the formatting rules. Milliseconds keep one decimal below 10 ms and drop a
    // whole-number .0 from 10 ms up. Seconds keep two decimals below 10 s and are held to 0.15..20
    // s. Percent and sub-kHz hertz round half to even (62.5 gives 62, 63.5 gives 64, 20.5 Hz gives
    // 20). From 1000 Hz up, frequency shows kHz with one decimal.
    const TextCase cases[] = {
        { millisecondsText, 0.0f, "0.0 ms" },
        { millisecondsText, 9.9f, "9.9 ms" },
        { millisecondsText, 10.0f, "10 ms" },
        { millisecondsText, 24.0f, "24 ms" },
        { millisecondsText, 123.4f, "123.4 ms" },
        { millisecondsText, 250.0f, "250 ms" },
        { millisecondsText, -5.0f, "-5.0 ms" },

        { secondsText, 0.15f, "0.15 s" },
        { secondsText, 2.4f, "2.40 s" },
        { secondsText, 9.99f, "9.99 s" },
        { secondsText, 10.0f, "10.0 s" },
        { secondsText, 12.5f, "12.5 s" },
        { secondsText, 25.0f, "20.0 s" },
        { secondsText, 0.1f, "0.15 s" },

        { percentText, 62.0f, "62 %" },
        { percentText, 62.5f, "62 %" },
        { percentText, 63.5f, "64 %" },
        { percentText, 150.0f, "150 %" },
        { percentText, -3.0f, "-3 %" },
        { percentText, 0.0f, "0 %" },

        { frequencyText, 999.0f, "999 Hz" },
        { frequencyText, 1000.0f, "1.0 kHz" },
        { frequencyText, 7200.0f, "7.2 kHz" },
        { frequencyText, 12345.0f, "12.3 kHz" },
        { frequencyText, 20000.0f, "20.0 kHz" },
        { frequencyText, 120.0f, "120 Hz" },
        { frequencyText, 20.5f, "20 Hz" },

        { decibelText, -24.0f, "-24.0 dB" },
        { decibelText, 0.0f, "0.0 dB" },
        { decibelText, 12.0f, "12.0 dB" },
        { decibelText, 9.6f, "9.6 dB" },
    };

    // Maximum length 0 is passed, so each row's text is the formatter's full output.
    for (const auto& c : cases)
        EXPECT_EQ (c.function (c.value, 0), c.text) << "value " << c.value;
}

// A maximum length shorter than the text, 2 or 3 characters here, leaves the text whole.
TEST (ValueText, MaximumLengthNeverShortensTheText)
{
    EXPECT_EQ (kestrune::frequencyText (12345.0f, 2), "12.3 kHz");
    EXPECT_EQ (kestrune::millisecondsText (123.4f, 3), "123.4 ms");
}

// One rule for a switch's text, used by the host's typed entry and by the render tool's command line,
// which refuses what is not exact. A host's entry reads as the framework's default reader does.
TEST (ValueText, SwitchTextIsOnOffOrAWholeNumber)
{
    struct Case
    {
        const char* text;
        bool on;
        bool exact;
    };
    // exact holds only for a whole, untrimmed token. on still follows a leading whole number, so "
    // 1" and "1.5" read on while "0.5" and "0x1" read off.
    const Case cases[] = {
        { "on", true, true },
        { "On", true, true },
        { "YES", true, true },
        { "true", true, true },
        { "off", false, true },
        { "No", false, true },
        { "FALSE", false, true },
        { "1", true, true },
        { "0", false, true },
        { "-0", false, true },
        { "2", true, true },
        { "-1", true, true },
        { "+3", true, true },
        { "007", true, true },
        { "99999999999999999999", true, true },   // beyond an int: the framework's reader is undefined here
        { "", false, false },
        { "maybe", false, false },
        { "o", false, false },
        { " on", false, false },
        { "on ", false, false },
        { " 1", true, false },
        { "1 ", true, false },
        { "1abc", true, false },
        { "1.5", true, false },
        { "0.5", false, false },
        { "+", false, false },
        { "0x1", false, false },
    };

    juce::AudioParameterBool defaultSwitch ({ "switch", 1 }, "Switch", false);
    auto& frameworkDefault = static_cast<juce::AudioProcessorParameter&> (defaultSwitch);
    for (const auto& c : cases)
    {
        const auto read = kestrune::readSwitchText (c.text);
        EXPECT_EQ (read.on, c.on) << "'" << c.text << "'";
        EXPECT_EQ (read.exact, c.exact) << "'" << c.text << "'";
        EXPECT_EQ (kestrune::switchFromText (c.text), c.on) << "'" << c.text << "'";
        // The framework's reader is compared only on texts under ten characters, which keeps the
        // twenty-digit row away from it.
        if (std::strlen (c.text) < 10)
        {
            EXPECT_EQ (frameworkDefault.getValueForText (c.text) > 0.5f, c.on) << "'" << c.text << "'";
        }
    }
}

TEST (ValueText, RoundingIsHalfToEven)
{
    EXPECT_EQ (kestrune::roundHalfEven (0.5f), 0);
    EXPECT_EQ (kestrune::roundHalfEven (1.5f), 2);
    EXPECT_EQ (kestrune::roundHalfEven (2.5), 2);
    EXPECT_EQ (kestrune::roundHalfEven (-2.5f), -2);
    EXPECT_EQ (kestrune::roundHalfEven (2.6f), 3);
}
}   // namespace
