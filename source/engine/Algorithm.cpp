#include "engine/Algorithm.h"

#include <algorithm>
#include <cstring>

namespace dovrasen::aaxdsp {

namespace {

// Installed by the reset until the first packet is accepted. Its diffuser lengths exceed the
// stage capacities, so it goes through the same clamps as any packet.
constexpr CoefficientPacket defaultCoefficients = {
    packetMagic,
    0u,   // passThrough
    0u,   // freeze
    2,    // decimationFactor
    1152, // predelaySamples
    3,    // diffusionStages
    {1500, 1720, 1940, 2160, 2380, 2600, 2820, 3040},
    {150, 230, 310, 390},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f},
    {1.7291666e-6f, 2.0833331e-6f, 2.4375e-6f, 2.7916667e-6f, 3.1458333e-6f, 3.5e-6f, 3.8541666e-6f, 4.2083334e-6f},
    0.39f,  // dampingCoef
    0.984f, // lowCutCoef
    0.78f,  // diffusionAmount
    55.0f,  // modDepth
    0.18f,  // earlyLevel
    0.0f,   // outputBlend
    0.72f,  // inputSpread
    1.0f,   // width
    1.0f,   // mix
    1.0f,   // outputGain
    0u,     // hash
};

constexpr float largestCoefficient = 0.99999988f; // 1 - 2^-23: a filter pole must stay below 1

// Negative and NaN values both become 0, so no NaN coefficient reaches the render.
float limit(float value, float high) noexcept
{
    if (!(value > 0.0f))
        return 0.0f;
    return value > high ? high : value;
}

void clampCoefficients(CoefficientPacket& c) noexcept
{
    c.passThrough = c.passThrough != 0u ? 1u : 0u;
    c.freeze = c.freeze != 0u ? 1u : 0u;

    const std::int32_t n = c.decimationFactor;
    c.decimationFactor = n > 7 ? 8 : (n > 3 ? 4 : (n >= 2 ? 2 : 1));

    c.predelaySamples = std::clamp(c.predelaySamples, 0, maxPredelaySamples);
    c.diffusionStages = std::clamp(c.diffusionStages, 0, diffuserStageCount);

    for (int i = 0; i < lineCount; ++i)
    {
        // Two slots stay free for the interpolated read.
        c.lineDelay[i] = c.lineDelay[i] <= 0 ? 1 : std::min(c.lineDelay[i], lineCapacities[i] - 2);
        c.feedbackGain[i] = limit(c.feedbackGain[i], 0.9999f);
        c.lfoIncrement[i] = limit(c.lfoIncrement[i], 0.01f);
    }

    for (std::int32_t& tap : c.earlyTap)
        tap = tap <= 0 ? 0 : std::min(tap, maxPredelaySamples);

    for (int k = 0; k < diffuserStageCount; ++k)
        c.allpassDelay[k] = c.allpassDelay[k] < 2 ? 1 : std::min(c.allpassDelay[k], diffuserCapacities[k]);

    c.dampingCoef = limit(c.dampingCoef, largestCoefficient);
    c.lowCutCoef = limit(c.lowCutCoef, largestCoefficient);
    c.diffusionAmount = limit(c.diffusionAmount, 1.0f);
    c.modDepth = limit(c.modDepth, 265.0f);
    c.earlyLevel = limit(c.earlyLevel, 1.0f);
    c.outputBlend = limit(c.outputBlend, 1.0f);
    c.inputSpread = limit(c.inputSpread, 1.0f);
    c.width = limit(c.width, 1.5f);
    c.mix = limit(c.mix, 1.0f);
    c.outputGain = limit(c.outputGain, 4.0f);
}

void installCoefficients(AlgorithmT<2>& a, const CoefficientPacket& packet) noexcept
{
    std::memcpy(&a.coefficients, &packet, sizeof(CoefficientPacket));
    clampCoefficients(a.coefficients);

    for (int i = 0; i < earlyTapCount; ++i)
        a.tapDistance[i] =
            std::clamp(a.coefficients.earlyTap[i] + a.coefficients.predelaySamples, 0, maxPredelaySamples);
    a.stepConstants = deriveStepConstants(a.coefficients, a.tapDistance);
}

} // namespace

StepConstants deriveStepConstants(const CoefficientPacket& c, const std::int32_t (&tapDistance)[earlyTapCount]) noexcept
{
    StepConstants k;
    k.groupScale = 1.0f / static_cast<float>(c.decimationFactor);
    k.allpassGain = c.diffusionAmount * 0.22f + 0.5f;
    k.oneMinusDamping = 1.0f - c.dampingCoef;
    k.injection = c.freeze != 0u ? 0.0f : 0.32f;
    for (int i = 0; i < lineCount; ++i)
        k.lineDelay[i] = static_cast<float>(c.lineDelay[i]);
    for (int i = 0; i < earlyTapCount; ++i)
        k.tapBack[i] = tapDistance[i] == 0 ? predelayRingSize - 1 : tapDistance[i] - 1;

    // A read at delay d takes the slots ceil(d) and ceil(d) - 1 steps back; d is never below
    // lineDelay - modDepth (less a rounding of the sum), so ceil(d) - 1 stays at or above the
    // whole part of that, less one. (Taking modDepth off the shortest delay gives the least of
    // the differences: a rounded subtraction keeps the order.)
    std::int32_t shortestDelay = c.lineDelay[0];
    for (int i = 1; i < lineCount; ++i)
        shortestDelay = std::min(shortestDelay, c.lineDelay[i]);
    const float shortest = static_cast<float>(shortestDelay) - c.modDepth;
    k.lineWritesHeldBack = shortest >= 2.0f ? static_cast<std::int32_t>(shortest) - 2 : 0;
    return k;
}

void AlgorithmT<2>::reset() noexcept
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));

    for (int i = 0; i < lineCount; ++i)
        lfoPhase[i] = static_cast<float>(i) / 8.0f;

    // The default set has no early taps, so every tap distance comes out as its pre-delay, 1152.
    installCoefficients(*this, defaultCoefficients);
    appliedHash = 0u;
}

void AlgorithmT<2>::apply(const CoefficientPacket& packet) noexcept
{
    if (packet.magic != packetMagic)
        return;
    // An unchanged packet, the usual case, costs this one comparison.
    if (packet.hash == appliedHash)
        return;
    if (packetHash(packet) != packet.hash)
        return;

    installCoefficients(*this, packet);
    appliedHash = packet.hash;
}

} // namespace dovrasen::aaxdsp
