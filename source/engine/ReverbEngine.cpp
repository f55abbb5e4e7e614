#include "engine/ReverbEngine.h"

#include <cstddef>
#include <cstring>
#include <limits>

namespace dovrasen {

namespace {

template <typename T>
bool sameBits(const T& a, const T& b) noexcept
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The nine floats and the two integers lie end to end before freeze, so their bits compare in one
// go; freeze on its own, so the padding after it never counts. A field added to the record must be
// added here.
static_assert(sizeof(Parameters) == 48 && offsetof(Parameters, freeze) == 9 * sizeof(float) + 2 * sizeof(std::int32_t),
              "compare every field of the record below");
bool sameBits(const Parameters& a, const Parameters& b) noexcept
{
    return std::memcmp(&a, &b, offsetof(Parameters, freeze)) == 0 && a.freeze == b.freeze;
}

} // namespace

// The derivation reads nothing but the record and the rate, and none of its intermediate values
// comes near the denormal range, so a packet derived earlier is the one it would derive now.
void applyParameters(ReverbEngine& engine) noexcept
{
    DerivedPacket& last = engine.lastDerived;
    if (!last.valid || !sameBits(last.sampleRate, engine.sampleRate) || !sameBits(last.parameters, engine.parameters))
    {
        last.packet = makeCoefficientPacket(engine.parameters, engine.sampleRate, false);
        last.sampleRate = engine.sampleRate;
        last.parameters = engine.parameters;
        last.valid = true;
    }
    engine.algorithm.apply(last.packet);
}

double tailLengthSeconds(float freezeRaw, float decayRaw, float predelayRaw) noexcept
{
    if (freezeRaw > 0.5f)
        return std::numeric_limits<double>::infinity();

    const float decay = !(decayRaw >= 0.15f) ? 0.15f : (decayRaw > 20.0f ? 20.0f : decayRaw);
    return static_cast<double>(decay) * 1.15 + static_cast<double>(predelayRaw) * 0.001 + 0.35;
}

} // namespace dovrasen
