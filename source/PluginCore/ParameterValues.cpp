/*
 * Converts between a value and its knob position along a printed scale, and gives the value a
 * parameter actually holds once limited and stepped. Choices round to whole indices, toggles step
 * to 0 or 1, rows with a printed scale are snapped, taken to a position and back, and the rest are
 * stepped on their linear range.
 */
#include "PluginCore/ParameterValues.h"

#include <algorithm>
#include <cmath>

namespace kestrune
{
namespace
{
// Limits as the framework's parameters limit: a NaN passes through.
float limited (float low, float high, float v) noexcept { return v < low ? low : (high < v ? high : v); }
}   // namespace

namespace printedscale
{
// Needs at least two points on the scale. Evenly spaced points sit at i / (size - 1); with the
// damping scale's five points, x = 0.5 gives t = 2, segment 2 and 5000 Hz.
float valueAt (const PrintedScale& scale, float x) noexcept
{
    const auto& values = scale.values;
    const auto last = scale.size - 1;

    if (scale.evenlySpaced)
    {
        const auto t = (x > 0.0f ? std::min (x, 1.0f) : 0.0f) * static_cast<float> (last);
        // The segment is capped at last - 1, so x = 1 interpolates to the end of the final segment
        // instead of indexing past it.
        const auto segment = std::min (static_cast<std::size_t> (std::floor (t)), last - 1);
        return values[segment] + (values[segment + 1] - values[segment]) * (t - static_cast<float> (segment));
    }

    const auto& positions = scale.positions;
    x = limited (0.0f, 1.0f, x);

    // Uses the first point whose position is at or beyond x. For pre-delay, x = 0.5 lies between
    // 0.3277 (50 ms) and 0.5009 (100 ms), giving about 99.7 ms.
    for (std::size_t i = 1; i < scale.size; ++i)
        if (positions[i] >= x)
            return (x - positions[i - 1]) * (values[i] - values[i - 1]) / (positions[i] - positions[i - 1]) + values[i - 1];

    return values[last];
}

// Inverse of valueAt: the value is first limited to the scale's ends, then placed by the same
// segments.
float positionOf (const PrintedScale& scale, float v) noexcept
{
    const auto& values = scale.values;
    const auto last = scale.size - 1;
    v = limited (values[0], values[last], v);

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

// std::round rounds halves away from zero; a step of 0 would divide by zero.
float snapToStep (float rangeStart, float rangeEnd, float value, float step) noexcept
{
    const auto snapped = std::round (value / step) * step;
    return snapped < rangeStart ? rangeStart : (snapped > rangeEnd ? rangeEnd : snapped);
}
}   // namespace printedscale

namespace
{
// A linear range with a step, as the framework's parameters keep one: the step counted from the
// start, halves up, then limited.
float onLinearStep (const ParameterRow& row, float v) noexcept
{
    // floor(... + 0.5) rounds halves up, so a toggle at 0.5 becomes 1. An empty or reversed range
    // always yields start.
    if (row.interval > 0.0f)
        v = row.start + row.interval * std::floor ((v - row.start) / row.interval + 0.5f);
    return (v <= row.start || row.end <= row.start) ? row.start : (v >= row.end ? row.end : v);
}

float heldOnPrintedScale (const PrintedScale& scale, float value) noexcept
{
    const auto start = scale.values[0], end = scale.values[scale.size - 1];
    // Snapping, mapping to a position and back, then snapping again leaves a value the knob's
    // scale can produce.
    const auto position = limited (0.0f, 1.0f, printedscale::positionOf (scale, printedscale::snapToStep (start, end, value, scale.snap)));
    return printedscale::snapToStep (start, end, printedscale::valueAt (scale, position), scale.snap);
}

float heldOnLinearRange (const ParameterRow& row, float value) noexcept
{
    const auto position = limited (0.0f, 1.0f, (onLinearStep (row, value) - row.start) / (row.end - row.start));
    return onLinearStep (row, row.start + (row.end - row.start) * position);
}
}   // namespace

float heldValue (const ParameterRow& row, float value) noexcept
{
    switch (row.text)
    {
        // std::nearbyint follows the current rounding mode, by default to nearest even, so 2.5
        // holds as 2.
        case ValueText::choice: return std::nearbyint (limited (row.start, row.end, value));
        case ValueText::toggle: return onLinearStep (row, value);
        case ValueText::milliseconds:
        case ValueText::seconds:
        case ValueText::percent:
        case ValueText::frequency:
        case ValueText::decibels:
        case ValueText::plain: break;
    }
    return row.scale.size != 0 ? heldOnPrintedScale (row.scale, value) : heldOnLinearRange (row, value);
}
}   // namespace kestrune
