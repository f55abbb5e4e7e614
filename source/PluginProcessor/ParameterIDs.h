#pragma once

#include <array>

// Parameter identifiers and choice names: the one table the processor, the editor, the tests and
// the tools share. The host sees the parameters in the order of `all`.
namespace kestrune::paramid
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

inline constexpr std::array<const char*, 14> all { predelay, decay, size, damping, lowcut, diffusion, width,
                                                   mix, output, model, intensity, freeze, bypass, wetMeter };

inline constexpr int versionHint = 1;
}   // namespace kestrune::paramid

namespace kestrune
{
inline constexpr std::array<const char*, 5> modelChoiceNames { "Live Hall", "Soft Hall", "Bright Plate",
                                                               "Vintage Concert", "Studio 5000 Hall" };

inline constexpr std::array<const char*, 10> intensityChoiceNames { "01 Tight", "02 Compact", "03 Focused", "04 Natural", "05 Balanced",
                                                                    "06 Open", "07 Spacious", "08 Lush", "09 Grand", "10 Immense" };
}   // namespace kestrune
