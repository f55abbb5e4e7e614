#pragma once

#include <juce_core/juce_core.h>

// Texts the host and the editor show for parameter values, with their units.
// The maximum length argument is part of the framework's signature; texts are never shortened.
namespace kestrune
{
juce::String millisecondsText (float value, int maximumLength);
juce::String secondsText (float value, int maximumLength);
juce::String percentText (float value, int maximumLength);
juce::String frequencyText (float value, int maximumLength);
juce::String decibelText (float value, int maximumLength);

// Values from text a person typed or a host sent, as the framework's default conversions read it,
// but without its number reader, which overflows on long exponents: the leading number, in the
// parameter's own unit. Text whose number is not finite ("nan", "inf", "1e309") and blank text are
// no value at all: NaN, which the parameters pass on so that the value stays as it was.
float numberFromText (const juce::String& text);

// A switch's text, in any case: "on", "yes", "true" and whole numbers other than 0 are on; "off", "no",
// "false" and 0 are off. Other text reads as its leading whole number, as the framework reads it, so a
// host's entry always means one or the other; `exact` tells a reader that can refuse text (the render
// tool's command line) that it was one of the values above, and nothing else.
struct SwitchText
{
    bool on = false;
    bool exact = false;
};
SwitchText readSwitchText (const juce::String& text);
bool switchFromText (const juce::String& text);   // readSwitchText's `on`, for the parameters' attributes
}   // namespace kestrune
