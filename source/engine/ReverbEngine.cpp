/*
 * Implements the engine's entry points by handing each to the algorithm state, and estimates the
 * tail length from raw controls. Call prepare before process: it sets the clamped rate that every
 * later packet derivation uses.
 */
#include "engine/ReverbEngine.h"

#include <limits>

namespace dovrasen {

void ReverbEngine::prepare(double hostRate, const Parameters& record) noexcept
{
    clampedRate = clampSampleRate(hostRate);
    state.reset();
    state.apply(makeCoefficientPacket(recordInForce, clampedRate, false));
    setParameters(record);
}

void ReverbEngine::setParameters(const Parameters& record) noexcept
{
    recordInForce = record;
    state.apply(makeCoefficientPacket(recordInForce, clampedRate, false));
}

void ReverbEngine::process(float* left, float* right, int numSamples, bool bypass, BlockLevels& levels) noexcept
{
    state.render(left, right, numSamples, bypass, levels);
}

double tailLengthSeconds(float freezeRaw, float decayRaw, float predelayRaw) noexcept
{
    if (freezeRaw > 0.5f)
        return std::numeric_limits<double>::infinity();

    // Written as a negated comparison so that a NaN decay also falls to the low limit.
    const float decay = !(decayRaw >= decaySecondsLimits.low)
                            ? decaySecondsLimits.low
                            : (decayRaw > decaySecondsLimits.high ? decaySecondsLimits.high : decayRaw);
    // For example, a decay of 2 s and a pre-delay of 50 ms give 2 × 1.15 + 0.05 + 0.35 = 2.7 s.
    return static_cast<double>(decay) * 1.15 + static_cast<double>(predelayRaw) * 0.001 + 0.35;
}

} // namespace dovrasen
