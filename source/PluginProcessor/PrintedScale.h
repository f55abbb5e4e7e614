#pragma once

#include "PluginProcessor/ParameterTable.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

// Knob ranges that follow a printed scale (ParameterTable.h): a few scale values, each printed at a
// knob position, joined by straight segments. Each range holds its own copy of the scale.
namespace kestrune
{
namespace printedscale
{
// The value at knob position x (0 to 1).
inline float valueAt (const PrintedScale& scale, float x) noexcept
{
    const auto& values = scale.values;
    const auto last = scale.size - 1;

    if (scale.evenlySpaced)
    {
        const auto t = (x > 0.0f ? std::min (x, 1.0f) : 0.0f) * static_cast<float> (last);   // NaN (hosts send it) as 0
        const auto segment = std::min (static_cast<std::size_t> (std::floor (t)), last - 1);
        return values[segment] + (values[segment + 1] - values[segment]) * (t - static_cast<float> (segment));
    }

    const auto& positions = scale.positions;
    x = juce::jlimit (0.0f, 1.0f, x);

    for (std::size_t i = 1; i < scale.size; ++i)
        if (positions[i] >= x)
            return (x - positions[i - 1]) * (values[i] - values[i - 1]) / (positions[i] - positions[i - 1]) + values[i - 1];

    return values[last];
}

// The knob position of value v, limited to the scale.
inline float positionOf (const PrintedScale& scale, float v) noexcept
{
    const auto& values = scale.values;
    const auto last = scale.size - 1;
    v = juce::jlimit (values[0], values[last], v);

    if (scale.evenlySpaced)
    {
        for (std::size_t i = 0; i < last; ++i)
            if (values[i + 1] >= v)
                return (static_cast<float> (i) + (v - values[i]) / (values[i + 1] - values[i])) / static_cast<float> (last);

        return 1.0f;
    }

    const auto& positions = scale.positions;
    for (std::size_t i = 1; i < scale.size; ++i)
        if (values[i] >= v)
            return (v - values[i - 1]) * (positions[i] - positions[i - 1]) / (values[i] - values[i - 1]) + positions[i - 1];

    return 1.0f;
}

// Nearest multiple of the step (halves away from zero), counted from zero, kept inside the range.
inline float snapToStep (float rangeStart, float rangeEnd, float value, float step) noexcept
{
    const auto snapped = std::round (value / step) * step;
    return snapped < rangeStart ? rangeStart : (snapped > rangeEnd ? rangeEnd : snapped);
}
}   // namespace printedscale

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
