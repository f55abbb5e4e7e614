#pragma once

#include "engine/Parameters.h"

#include <array>
#include <cstddef>
#include <string_view>

// Every parameter the host sees, one row each, in the host's order: the one place a parameter's
// facts are written. The parameter layout, the reading of the raw values into the engine's record,
// the editor's knobs, the native LV2's ports and their description, the user's guide and
// velmor-render's --set are made from these rows. Values are in the parameter's own unit; where a
// parameter is a quantity the engine limits, its range is the engine's (engine/Parameters.h), so
// each limit is written once. Nothing here needs the framework.
namespace kestrune
{
namespace paramid
{
inline constexpr const char* predelay = "predelay";
inline constexpr const char* decay = "decay";
inline constexpr const char* size = "size";
inline constexpr const char* damping = "damping";
inline constexpr const char* lowcut = "lowcut";
inline constexpr const char* diffusion = "diffusion";
inline constexpr const char* width = "width";
inline constexpr const char* mix = "mix";
inline constexpr const char* output = "output";
inline constexpr const char* model = "model";
inline constexpr const char* intensity = "intensity";
inline constexpr const char* freeze = "freeze";
inline constexpr const char* bypass = "bypass";
inline constexpr const char* wetMeter = "wetMeter";

// Every parameter's ID carries it.
inline constexpr int versionHint = 1;
}   // namespace paramid

inline constexpr std::array<const char*, dovrasen::familyCount> modelChoiceNames { "Live Hall", "Soft Hall", "Bright Plate",
                                                                                   "Vintage Concert", "Studio 5000 Hall" };

inline constexpr std::array<const char*, dovrasen::intensitySteps> intensityChoiceNames {
    "01 Tight", "02 Compact", "03 Focused", "04 Natural", "05 Balanced", "06 Open", "07 Spacious", "08 Lush", "09 Grand", "10 Immense"
};

// How a value is shown: in its unit (the texts of ValueText.h), by its choice's name, as a switch,
// or as a plain number (the meter, which has no text of its own).
enum class ValueText
{
    milliseconds,
    seconds,
    percent,
    frequency,
    decibels,
    choice,
    toggle,
    plain
};

// A knob's printed scale: a few values, each printed at a knob position (evenly spaced when no
// positions are given), joined by straight segments; a value snaps to the nearest multiple of
// `snap`. A parameter without one is linear over its range, in steps of its interval.
struct PrintedScale
{
    static constexpr std::size_t capacity = 8;

    std::size_t size = 0;
    std::array<float, capacity> values {};
    std::array<float, capacity> positions {};
    bool evenlySpaced = true;
    float snap = 0.0f;
};

// What a row's value is to the engine: the record takes it times `toRecord` (a percentage as a
// fraction of 1).
inline constexpr float percentOfOne = 0.01f;

struct ParameterRow
{
    const char* id;
    const char* name;   // as the host shows it
    const char* label;   // the unit, or empty
    float start;
    float end;
    float interval;   // linear ranges' step; 0 for a continuous one
    PrintedScale scale;
    float defaultValue;
    ValueText text;
    const char* const* choices = nullptr;
    std::size_t choiceCount = 0;
    float toRecord = 1.0f;
    const char* knobCaption = nullptr;   // the editor's knob, where the row has one
    const char* knobTooltip = nullptr;
};

namespace detail
{
constexpr PrintedScale positioned (std::initializer_list<float> values, std::initializer_list<float> positions, float snap)
{
    PrintedScale scale;
    scale.evenlySpaced = false;
    scale.snap = snap;
    for (auto value : values)
        scale.values[scale.size++] = value;
    std::size_t i = 0;
    for (auto position : positions)
        scale.positions[i++] = position;
    return scale;
}

constexpr PrintedScale even (std::initializer_list<float> values, float snap)
{
    PrintedScale scale;
    scale.snap = snap;
    for (auto value : values)
        scale.values[scale.size++] = value;
    return scale;
}

constexpr PrintedScale linear() { return {}; }

template <std::size_t N>
constexpr ParameterRow withChoices (ParameterRow row, const std::array<const char*, N>& names)
{
    row.choices = names.data();
    row.choiceCount = N;
    return row;
}

constexpr ParameterRow withKnob (ParameterRow row, const char* caption, const char* tooltip)
{
    row.knobCaption = caption;
    row.knobTooltip = tooltip;
    return row;
}

constexpr ParameterRow percentage (ParameterRow row)
{
    row.toRecord = percentOfOne;
    return row;
}
}   // namespace detail

// clang-format off
inline constexpr std::array<ParameterRow, 14> parameterTable { {
    detail::withKnob ({ paramid::predelay, "Pre-delay", "ms", dovrasen::predelayMsLimits.low, dovrasen::predelayMsLimits.high, 0.0f,
                        detail::positioned ({ dovrasen::predelayMsLimits.low, 25.0f, 50.0f, 100.0f, 150.0f, 200.0f, dovrasen::predelayMsLimits.high },
                                            { 0.0f, 0.17602992f, 0.32771543f, 0.50093645f, 0.6722846f, 0.8253746f, 1.0f }, 0.1f),
                        24.0f, ValueText::milliseconds },
                      "PRE DELAY", "Time before the reverb field begins."),
    detail::withKnob ({ paramid::decay, "Decay", "s", dovrasen::decaySecondsLimits.low, dovrasen::decaySecondsLimits.high, 0.0f,
                        detail::positioned ({ dovrasen::decaySecondsLimits.low, 0.3f, 0.6f, 1.0f, 2.0f, 5.0f, 10.0f, dovrasen::decaySecondsLimits.high },
                                            { 0.0f, 0.1580394f, 0.30462667f, 0.43976182f, 0.5785616f, 0.7260651f, 0.8841045f, 1.0f }, 0.01f),
                        2.4f, ValueText::seconds },
                      "DECAY", "Nominal reverb decay time."),
    detail::withKnob (detail::percentage ({ paramid::size, "Size", "%", dovrasen::sizeLimits.low / percentOfOne, dovrasen::sizeLimits.high / percentOfOne, 0.1f,
                                            detail::linear(), 62.0f, ValueText::percent }),
                      "SIZE", "Scales the virtual room geometry."),
    detail::withKnob ({ paramid::damping, "Damping", "Hz", dovrasen::dampingHzLimits.low, dovrasen::dampingHzLimits.high, 0.0f,
                        detail::even ({ dovrasen::dampingHzLimits.low, 2000.0f, 5000.0f, 10000.0f, dovrasen::dampingHzLimits.high }, 1.0f),
                        7200.0f, ValueText::frequency },
                      "DAMPING", "Controls high-frequency absorption in the tail."),
    detail::withKnob ({ paramid::lowcut, "Low cut", "Hz", dovrasen::lowCutHzLimits.low, dovrasen::lowCutHzLimits.high, 0.0f,
                        detail::even ({ dovrasen::lowCutHzLimits.low, 50.0f, 100.0f, 250.0f, 500.0f, dovrasen::lowCutHzLimits.high }, 1.0f),
                        120.0f, ValueText::frequency },
                      "LOW CUT", "Removes low frequencies from the wet field."),
    detail::withKnob (detail::percentage ({ paramid::diffusion, "Diffusion", "%", dovrasen::diffusionLimits.low / percentOfOne, dovrasen::diffusionLimits.high / percentOfOne, 0.1f,
                                            detail::linear(), 78.0f, ValueText::percent }),
                      "DIFFUSION", "Controls reflection density and smoothness."),
    detail::withKnob (detail::percentage ({ paramid::width, "Width", "%", dovrasen::widthLimits.low / percentOfOne, dovrasen::widthLimits.high / percentOfOne, 0.1f,
                                            detail::linear(), 100.0f, ValueText::percent }),
                      "WIDTH", "Stereo width of the wet field."),
    detail::withKnob (detail::percentage ({ paramid::mix, "Mix", "%", dovrasen::mixLimits.low / percentOfOne, dovrasen::mixLimits.high / percentOfOne, 0.1f,
                                            detail::linear(), 100.0f, ValueText::percent }),
                      "MIX", "Dry and wet signal balance."),
    detail::withKnob ({ paramid::output, "Output", "dB", -24.0f, 12.0f, 0.0f,
                        detail::even ({ -24.0f, -12.0f, 0.0f, 6.0f, 12.0f }, 0.1f),
                        0.0f, ValueText::decibels },
                      "OUTPUT", "Final output level."),
    detail::withChoices ({ paramid::model, "Character", "", 0.0f, static_cast<float> (dovrasen::familyCount - 1), 1.0f,
                           detail::linear(), 0.0f, ValueText::choice },
                         modelChoiceNames),
    detail::withChoices ({ paramid::intensity, "Macro", "", 0.0f, static_cast<float> (dovrasen::intensitySteps - 1), 1.0f,
                           detail::linear(), 4.0f, ValueText::choice },
                         intensityChoiceNames),
    { paramid::freeze, "Freeze", "", 0.0f, 1.0f, 1.0f, detail::linear(), 0.0f, ValueText::toggle },
    { paramid::bypass, "Bypass", "", 0.0f, 1.0f, 1.0f, detail::linear(), 0.0f, ValueText::toggle },
    // Written by the plug-in once per block with the input level; a host reads it.
    { paramid::wetMeter, "Wet Meter", "", 0.0f, 1.0f, 0.0f, detail::linear(), 0.0f, ValueText::plain },
} };
// clang-format on

inline constexpr std::size_t parameterCount = parameterTable.size();

namespace paramid
{
// Every ID, in the host's order.
inline constexpr auto all = [] {
    std::array<const char*, parameterCount> ids {};
    for (std::size_t i = 0; i < parameterCount; ++i)
        ids[i] = parameterTable[i].id;
    return ids;
}();
}   // namespace paramid

// A row's place in the table (the host's index), by its ID; parameterCount for an unknown ID.
constexpr std::size_t parameterIndex (std::string_view id)
{
    for (std::size_t i = 0; i < parameterCount; ++i)
        if (id == parameterTable[i].id)
            return i;
    return parameterCount;
}

constexpr const ParameterRow& parameterRow (std::string_view id) { return parameterTable[parameterIndex (id)]; }

// The editor's knobs, in the table's order: the rows that have one.
struct EditorKnob
{
    const char* parameterID;
    const char* caption;
    const char* tooltip;
};

inline constexpr std::size_t knobCount = [] {
    std::size_t count = 0;
    for (const auto& row : parameterTable)
        count += row.knobCaption != nullptr ? 1 : 0;
    return count;
}();

inline constexpr auto editorKnobs = [] {
    std::array<EditorKnob, knobCount> knobs {};
    std::size_t knob = 0;
    for (const auto& row : parameterTable)
        if (row.knobCaption != nullptr)
            knobs[knob++] = { row.id, row.knobCaption, row.knobTooltip };
    return knobs;
}();
}   // namespace kestrune
