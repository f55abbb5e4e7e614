#include "engine/ReverbEngine.h"

#include <cstring>
#include <limits>

namespace dovrasen {

namespace {

template <typename T>
bool sameBits(const T& a, const T& b) noexcept
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Field by field, so padding never counts; a field added to the record must be added here. Each
// load is one field wide: the caller has just written the record, and a wider load (memcmp's)
// that spans two of its stores waits for them to reach the cache.
static_assert(sizeof(Parameters) == 48, "compare every field of the record below");
bool sameBits(const Parameters& a, const Parameters& b) noexcept
{
    return sameBits(a.predelayMs, b.predelayMs) && sameBits(a.decaySeconds, b.decaySeconds) && sameBits(a.size, b.size)
           && sameBits(a.dampingHz, b.dampingHz) && sameBits(a.lowCutHz, b.lowCutHz)
           && sameBits(a.diffusion, b.diffusion) && sameBits(a.width, b.width) && sameBits(a.mix, b.mix)
           && sameBits(a.outputGain, b.outputGain) && a.model == b.model && a.intensity == b.intensity
           && a.freeze == b.freeze;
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
