#include "engine/ReverbEngine.h"

#include <limits>

namespace dovrasen {

double tailLengthSeconds(float freezeRaw, float decayRaw, float predelayRaw) noexcept
{
    if (freezeRaw > 0.5f)
        return std::numeric_limits<double>::infinity();

    const float decay = !(decayRaw >= 0.15f) ? 0.15f : (decayRaw > 20.0f ? 20.0f : decayRaw);
    return static_cast<double>(decay) * 1.15 + static_cast<double>(predelayRaw) * 0.001 + 0.35;
}

} // namespace dovrasen
