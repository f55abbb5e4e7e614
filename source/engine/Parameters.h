#pragma once

#include <cstdint>

namespace dovrasen {

// Control values in engineering units, as read once per block. The derivation clamps every field
// again, so a record may carry out-of-range values.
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
