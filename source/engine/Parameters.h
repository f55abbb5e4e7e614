#pragma once

#include <cstdint>

namespace dovrasen {

// A control's limits in the record's unit.
struct Limits
{
    float low;
    float high;
};

// What the derivation clamps each field of the record to. The plug-in's parameters take their
// ranges from here where they are the same quantity (the decay in seconds, say, or the size as a
// percentage of 1).
inline constexpr Limits predelayMsLimits {0.0f, 250.0f};
inline constexpr Limits decaySecondsLimits {0.15f, 20.0f};
inline constexpr Limits sizeLimits {0.0f, 1.0f};
inline constexpr Limits dampingHzLimits {800.0f, 20000.0f};
inline constexpr Limits lowCutHzLimits {20.0f, 1000.0f};
inline constexpr Limits diffusionLimits {0.0f, 1.0f};
inline constexpr Limits widthLimits {0.0f, 1.5f};
inline constexpr Limits mixLimits {0.0f, 1.0f};
inline constexpr Limits outputGainLimits {0.0f, 4.0f};
// The algorithm families, 0 to 4 (any other model is the first), and the ten intensity steps, 1 to 10.
inline constexpr std::int32_t familyCount = 5;
inline constexpr std::int32_t intensitySteps = 10;

// Control values in engineering units, as read once per block. The derivation clamps every field
// again, so a record may carry out-of-range values. These defaults are the engine's own, in force
// from construction until the first record arrives (a mix of 0.28, where the plug-in's default is
// all wet).
struct Parameters
{
    float predelayMs = 24.0f;
    float decaySeconds = 2.4f;
    float size = 0.62f;
    float dampingHz = 7200.0f;
    float lowCutHz = 120.0f;
    float diffusion = 0.78f;
    float width = 1.0f;
    float mix = 0.28f;
    float outputGain = 1.0f;
    std::int32_t model = 0;
    std::int32_t intensity = 5;
    bool freeze = false;
};

} // namespace dovrasen
