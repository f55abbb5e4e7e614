#pragma once

#include "PluginCore/ParameterTable.h"

// How a parameter's value moves between the host's knob position (0 to 1) and its own unit, and
// the value it holds once set: the processor's parameters and a format that takes values in their
// own unit (a control port) give a value the same treatment, so the same setting is the same
// record to the engine, bit for bit.
namespace kestrune
{
namespace printedscale
{
// The value at knob position x (0 to 1; a NaN, which hosts send, as 0).
float valueAt (const PrintedScale& scale, float x) noexcept;

// The knob position of value v, limited to the scale.
float positionOf (const PrintedScale& scale, float v) noexcept;

// Nearest multiple of the step (halves away from zero), counted from zero, kept inside the range.
float snapToStep (float rangeStart, float rangeEnd, float value, float step) noexcept;
}   // namespace printedscale

// The value a parameter holds after it is set to `value` (finite, in its own unit) the way the
// processor's parameters are set: put on the row's step and limited to its range, turned into a
// knob position and back. A choice holds the nearest index, a switch 0 or 1.
float heldValue (const ParameterRow& row, float value) noexcept;
}   // namespace kestrune
