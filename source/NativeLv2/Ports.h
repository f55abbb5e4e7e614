#pragma once

#include "PluginCore/ParameterTable.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The native LV2's two plug-ins and their ports, which the plug-in and the description writer both
// read. Each has its audio inputs and outputs, then one control port per parameter row in the
// table's order: the bypass row is the `enabled` port (1 = processing) and the meter row a control
// output.
namespace kestrune::nativelv2
{
inline constexpr const char* bundleUri = "https://kestrune.audio/plugins/velmor-pedal";

struct Variant
{
    const char* uri;
    const char* name;   // doap:name, as a host lists it
    const char* label;   // MOD's short label, at most 16 characters
    const char* presetStem;   // what its presets' file and URIs are named after
    std::uint32_t channels;
};

inline constexpr std::array<Variant, 2> variants { {
    { "https://kestrune.audio/plugins/velmor-pedal/stereo", "Velmor Pedal", "Velmor Pedal", "stereo", 2 },
    { "https://kestrune.audio/plugins/velmor-pedal/mono", "Velmor Pedal Mono", "Velmor Mono", "mono", 1 },
} };

inline constexpr const char* brand = "Kestrune";   // MOD's brand, at most 11 characters

// The plug-ins' LV2 version. Hosts take a minor version of 0 for an experimental plug-in and hide
// it, and an odd minor or micro version for a development one: a release has even numbers, the
// minor one raised when ports are added, the micro one for any other change.
inline constexpr int minorVersion = 2;
inline constexpr int microVersion = 0;

inline constexpr const char* enabledSymbol = "enabled";

inline constexpr std::array<const char*, 2> stereoInputs { "in_l", "in_r" }, stereoOutputs { "out_l", "out_r" };
inline constexpr std::array<const char*, 1> monoInputs { "in" }, monoOutputs { "out" };

constexpr const char* inputSymbol (std::uint32_t channels, std::uint32_t channel)
{
    return channels == 1 ? monoInputs[0] : stereoInputs[channel];
}

constexpr const char* outputSymbol (std::uint32_t channels, std::uint32_t channel)
{
    return channels == 1 ? monoOutputs[0] : stereoOutputs[channel];
}

constexpr std::uint32_t inputPort (std::uint32_t, std::uint32_t channel) { return channel; }
constexpr std::uint32_t outputPort (std::uint32_t channels, std::uint32_t channel) { return channels + channel; }
constexpr std::uint32_t controlPort (std::uint32_t channels, std::size_t row) { return 2 * channels + static_cast<std::uint32_t> (row); }
constexpr std::uint32_t portCount (std::uint32_t channels) { return controlPort (channels, parameterCount); }

// The symbol of a row's control port.
constexpr const char* controlSymbol (std::size_t row)
{
    return parameterTable[row].id == std::string_view (paramid::bypass) ? enabledSymbol : parameterTable[row].id;
}
}   // namespace kestrune::nativelv2
