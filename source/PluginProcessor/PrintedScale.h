#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <cstddef>

// Knob ranges that follow a printed scale: a few scale values, each printed at a knob position,
// joined by straight segments. Each range holds its own copy of the scale.
namespace kestrune
{
namespace printedscale
{
template <std::size_t N>
struct Scale
{
    static_assert (N >= 2, "a printed scale needs at least two values");

    std::array<float, N> values;
    std::array<float, N> positions;
    float snapStep;

    float valueAt (float x) const noexcept
    {
        x = juce::jlimit (0.0f, 1.0f, x);

        for (std::size_t i = 1; i < N; ++i)
            if (positions[i] >= x)
                return (x - positions[i - 1]) * (values[i] - values[i - 1]) / (positions[i] - positions[i - 1]) + values[i - 1];

        return values[N - 1];
    }

    float positionOf (float v) const noexcept
    {
        v = juce::jlimit (values[0], values[N - 1], v);

        for (std::size_t i = 1; i < N; ++i)
            if (values[i] >= v)
                return (v - values[i - 1]) * (positions[i] - positions[i - 1]) / (values[i] - values[i - 1]) + positions[i - 1];

        return 1.0f;
    }
};

template <std::size_t N>
struct EvenScale
{
    static_assert (N >= 2, "a printed scale needs at least two values");

    std::array<float, N> values;
    float snapStep;

    float valueAt (float x) const noexcept
    {
        const auto t = (x > 0.0f ? std::min (x, 1.0f) : 0.0f) * static_cast<float> (N - 1);   // NaN (hosts send it) as 0
        const auto segment = std::min (static_cast<std::size_t> (std::floor (t)), N - 2);
        return values[segment] + (values[segment + 1] - values[segment]) * (t - static_cast<float> (segment));
    }

    float positionOf (float v) const noexcept
    {
        v = juce::jlimit (values[0], values[N - 1], v);

        for (std::size_t i = 0; i + 1 < N; ++i)
            if (values[i + 1] >= v)
                return (static_cast<float> (i) + (v - values[i]) / (values[i + 1] - values[i])) / static_cast<float> (N - 1);

        return 1.0f;
    }
};

// Nearest multiple of the step (halves away from zero), counted from zero, kept inside the range.
inline float snapToStep (float rangeStart, float rangeEnd, float value, float step) noexcept
{
    const auto snapped = std::round (value / step) * step;
    return snapped < rangeStart ? rangeStart : (snapped > rangeEnd ? rangeEnd : snapped);
}

template <typename ScaleType>
juce::NormalisableRange<float> makeRange (const ScaleType& scale, float start, float end)
{
    return { start, end,
             [scale] (float, float, float position) { return scale.valueAt (position); },
             [scale] (float, float, float value) { return scale.positionOf (value); },
             [scale] (float rangeStart, float rangeEnd, float value) { return snapToStep (rangeStart, rangeEnd, value, scale.snapStep); } };
}
}   // namespace printedscale

// A printed scale whose values sit at evenly spaced knob positions.
template <std::size_t N>
juce::NormalisableRange<float> printedScaleRange (const std::array<float, N>& values, float snapStep)
{
    return printedscale::makeRange (printedscale::EvenScale<N> { values, snapStep }, values.front(), values.back());
}

// A printed scale whose values sit at the given knob positions.
template <std::size_t N>
juce::NormalisableRange<float> positionedPrintedScaleRange (const std::array<float, N>& values,
                                                            const std::array<float, N>& positions,
                                                            float snapStep)
{
    return printedscale::makeRange (printedscale::Scale<N> { values, positions, snapStep }, values.front(), values.back());
}
}   // namespace kestrune
