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

// Nearest integer, ties to even (the rounding used for choice indices and editor geometry).
int roundHalfEven (float value) noexcept;
int roundHalfEven (double value) noexcept;
} // namespace kestrune
