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

// Values from text a person typed or a host sent, as the framework's default conversions read it
// (the leading number, in the parameter's own unit; a switch's "on", "yes", "true" or a non-zero
// whole number), but without its number reader, which overflows on long exponents.
float numberFromText (const juce::String& text);
bool switchFromText (const juce::String& text);

// Nearest integer, ties to even (the rounding used for choice indices and editor geometry).
int roundHalfEven (float value) noexcept;
int roundHalfEven (double value) noexcept;
}   // namespace kestrune
