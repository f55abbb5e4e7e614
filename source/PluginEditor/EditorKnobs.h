#pragma once

#include "PluginProcessor/ParameterIDs.h"

#include <array>

namespace kestrune
{
struct EditorKnob
{
    const char* parameterID;
    const char* caption;
    const char* tooltip;
};

// The editor's knobs in knob index order; indices 0 to 5 are the large first row, 6 to 8 the lower
// strip. The user's guide takes its control names from here.
inline constexpr std::array<EditorKnob, 9> editorKnobs { {
    { paramid::predelay, "PRE DELAY", "Time before the reverb field begins." },
    { paramid::decay, "DECAY", "Nominal reverb decay time." },
    { paramid::size, "SIZE", "Scales the virtual room geometry." },
    { paramid::damping, "DAMPING", "Controls high-frequency absorption in the tail." },
    { paramid::lowcut, "LOW CUT", "Removes low frequencies from the wet field." },
    { paramid::diffusion, "DIFFUSION", "Controls reflection density and smoothness." },
    { paramid::width, "WIDTH", "Stereo width of the wet field." },
    { paramid::mix, "MIX", "Dry and wet signal balance." },
    { paramid::output, "OUTPUT", "Final output level." },
} };
}   // namespace kestrune
