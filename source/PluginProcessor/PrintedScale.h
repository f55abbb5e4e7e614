#pragma once

#include "PluginCore/ParameterTable.h"
#include "PluginCore/ParameterValues.h"

#include <juce_audio_basics/juce_audio_basics.h>

// Knob ranges that follow a printed scale (ParameterTable.h): a few scale values, each printed at a
// knob position, joined by straight segments (the arithmetic is PluginCore/ParameterValues.h). Each
// range holds its own copy of the scale.
namespace kestrune
{
namespace printedscale
{
inline juce::NormalisableRange<float> makeRange (const PrintedScale& scale)
{
    return { scale.values[0], scale.values[scale.size - 1],
             [scale] (float, float, float position) { return valueAt (scale, position); },
             [scale] (float, float, float value) { return positionOf (scale, value); },
             [scale] (float rangeStart, float rangeEnd, float value) { return snapToStep (rangeStart, rangeEnd, value, scale.snap); } };
}
}   // namespace printedscale

// The range of a parameter whose scale values sit at evenly spaced knob positions, from the first
// value to the last.
inline juce::NormalisableRange<float> printedScaleRange (const PrintedScale& scale)
{
    jassert (scale.evenlySpaced);
    return printedscale::makeRange (scale);
}

// The range of a parameter whose scale values sit at the knob positions the scale gives.
inline juce::NormalisableRange<float> positionedPrintedScaleRange (const PrintedScale& scale)
{
    jassert (! scale.evenlySpaced);
    return printedscale::makeRange (scale);
}
}   // namespace kestrune
