#include "engine/CoefficientDerivation.h"

#include "engine/Exponentials.h"

#include <algorithm>
#include <cfloat>

// The derived numbers depend on every float operation being rounded to single precision on its own.
static_assert(FLT_EVAL_METHOD == 0, "float arithmetic must not be carried out in wider precision");

namespace dovrasen {

namespace {

using aaxdsp::CoefficientPacket;
using aaxdsp::diffuserStageCount;
using aaxdsp::earlyTapCount;
using aaxdsp::lineCount;

// The decimals are exact single-precision values; several are not the float nearest the short decimal.
constexpr float lineTimes[lineCount] = {0.0297000017f, 0.0370999984f, 0.0410999991f, 0.0437000021f,
                                        0.0531000011f, 0.0593000017f, 0.0676999986f, 0.0739000067f};

constexpr float modulationRates[lineCount] = {0.0829999968f, 0.099999994f, 0.116999999f, 0.134000003f,
                                              0.150999993f,  0.167999998f, 0.185000002f, 0.202000007f};

constexpr float diffuserTimes[diffuserStageCount] = {0.00310000009f, 0.00469999993f, 0.00730000064f, 0.00989999995f};

// Entries 0 to 3 feed the left output, 4 to 7 the right.
constexpr float earlyTapTimes[earlyTapCount] = {0.00710000005f, 0.0163000003f, 0.0317000039f, 0.0479000024f,
                                                0.0083000008f,  0.0181000009f, 0.0349000022f, 0.0430999994f};

// The longest line (3121 samples) less the two slots the interpolated read needs.
constexpr std::int32_t longestLineDelay = 3119;
// The largest diffuser stage.
constexpr std::int32_t longestAllpassDelay = 265;

constexpr float twoPi = 6.2831855f;

// A NaN lands on the lower limit: a garbage control value must never reach an integer conversion.
float clampFloat(float value, float low, float high) noexcept
{
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

// What one algorithm family makes of the clamped diffusion d, the clamped size z and the intensity curve s.
struct FamilyShape
{
    float diffusionAmount;
    float sizeFactor;
    float modulationFactor;
    float earlyLevel;
    float outputBlend;
    float inputSpread;
    std::int32_t diffusionStages;
    float rateScale;
    float dampingScale;
    float diffuserScale;
};

FamilyShape familyShape(std::int32_t model, float d, float z, float s) noexcept
{
    const float sharedRateScale = 0.36f * s + 0.82f;
    const float sharedDiffuserScale = 0.72f + 0.34f * z;

    // Each family's fields in FamilyShape's order, laid out by hand.
    // clang-format off
    switch (model)
    {
        case 1: // Soft Hall
            return {clampFloat(d + 0.16f, 0.0f, 1.0f), 1.0f, 1.45f, 0.08f, 0.0f, 0.72f, 3,
                    sharedRateScale, 0.7f, sharedDiffuserScale};
        case 2: // Bright Plate
            return {clampFloat(d + 0.2f, 0.0f, 1.0f), 0.58f, 0.48f, 0.045f, 0.72f, 0.72f, 3,
                    sharedRateScale, 1.28f, 0.62f};
        case 3: // Vintage Concert
            return {clampFloat(d - 0.05f, 0.42f, 0.88f), 1.08f, 2.2f, 0.125f, 0.12f, 0.0f, 2,
                    0.55f, 0.9f, sharedDiffuserScale};
        case 4: // Studio 5000 Hall
            return {clampFloat(d + 0.18f, 0.0f, 1.0f), 0.94f, 0.3f, 0.1f, 0.0f, 1.0f, 3,
                    0.72f, 1.05f, sharedDiffuserScale};
        default: // Live Hall, also every unknown index
            return {clampFloat((d - 0.12f) + 0.28f * s, 0.0f, 1.0f), 1.0f, 1.0f, 0.21f - 0.14f * s, 0.0f, 0.72f, 3,
                    sharedRateScale, 1.2f - 0.28f * s, sharedDiffuserScale};
    }
    // clang-format on
}

} // namespace

double clampSampleRate(double hostRate) noexcept
{
    if (!(hostRate >= 8000.0))
        return 8000.0;
    return hostRate > 192000.0 ? 192000.0 : hostRate;
}

aaxdsp::CoefficientPacket makeCoefficientPacket(const Parameters& parameters, double sampleRate, bool) noexcept
{
    CoefficientPacket packet {};

    // Engine rate: the core runs at a fraction of the host rate, 22.05 or 24 kHz at the usual rates.
    const float hostRate = static_cast<float>(clampSampleRate(sampleRate));
    const std::int32_t decimation = hostRate <= 48000.0f ? 2 : (hostRate <= 96000.0f ? 4 : 8);
    const float fs = hostRate / static_cast<float>(decimation);
    packet.decimationFactor = decimation;

    const float predelayMs = clampFloat(parameters.predelayMs, predelayMsLimits.low, predelayMsLimits.high);
    packet.predelaySamples =
        std::clamp(static_cast<std::int32_t>(((predelayMs * 0.001f) * fs) + 0.5f), 0, aaxdsp::maxPredelaySamples);

    const float z = clampFloat(parameters.size, sizeLimits.low, sizeLimits.high);
    const float d = clampFloat(parameters.diffusion, diffusionLimits.low, diffusionLimits.high);
    const float dampingHz = clampFloat(parameters.dampingHz, dampingHzLimits.low, dampingHzLimits.high);
    packet.width = clampFloat(parameters.width, widthLimits.low, widthLimits.high);
    packet.mix = clampFloat(parameters.mix, mixLimits.low, mixLimits.high);
    packet.outputGain = clampFloat(parameters.outputGain, outputGainLimits.low, outputGainLimits.high);

    // Smoothstep over the intensity steps.
    const float t = static_cast<float>(std::clamp(parameters.intensity, 1, intensitySteps) - 1)
                    / static_cast<float>(intensitySteps - 1);
    const float s = (3.0f - 2.0f * t) * (t * t);

    const FamilyShape family = familyShape(parameters.model, d, z, s);
    const float sizeScale = ((0.72f * s + 0.68f) * (1.02f * z + 0.5f)) * family.sizeFactor;
    const float modDepth = ((1.05f * s + 0.55f) * ((0.85f * z + 0.45f) * (0.001f * fs))) * family.modulationFactor;

    packet.diffusionAmount = family.diffusionAmount;
    packet.modDepth = modDepth;
    packet.earlyLevel = family.earlyLevel;
    packet.outputBlend = family.outputBlend;
    packet.inputSpread = family.inputSpread;
    packet.diffusionStages = family.diffusionStages;

    for (int i = 0; i < lineCount; ++i)
        packet.lineDelay[i] =
            std::clamp(static_cast<std::int32_t>(((lineTimes[i] * fs) * sizeScale) + 0.5f), 1, longestLineDelay);

    if (parameters.freeze)
    {
        for (float& gain : packet.feedbackGain)
            gain = 0.9996f;
    }
    else
    {
        // Each pass through a line loses its share of 60 dB over the decay time T.
        const float decayTime =
            clampFloat(parameters.decaySeconds, decaySecondsLimits.low, decaySecondsLimits.high) * 1.16f;
        for (int i = 0; i < lineCount; ++i)
            packet.feedbackGain[i] = tenToThe(((static_cast<float>(packet.lineDelay[i]) / fs) * -3.0f) / decayTime);
    }

    for (int i = 0; i < lineCount; ++i)
        packet.lfoIncrement[i] = (family.rateScale * modulationRates[i]) / fs;

    // The diffuser lengths truncate; there is no half-up rounding here.
    for (int k = 0; k < diffuserStageCount; ++k)
        packet.allpassDelay[k] = std::clamp(static_cast<std::int32_t>(family.diffuserScale * (diffuserTimes[k] * fs)),
                                            1, longestAllpassDelay);

    for (int i = 0; i < earlyTapCount; ++i)
        packet.earlyTap[i] = static_cast<std::int32_t>(earlyTapTimes[i] * fs);

    const float dampingFrequency = std::min(0.45f * fs, dampingHz * family.dampingScale);
    packet.dampingCoef = exponential((dampingFrequency * -twoPi) / fs);

    const float lowCutExponent = clampFloat(parameters.lowCutHz, lowCutHzLimits.low, lowCutHzLimits.high) * -twoPi;
    packet.lowCutCoef = exponential(lowCutExponent / fs);

    packet.freeze = parameters.freeze ? 1u : 0u;
    packet.passThrough = 0u;

    aaxdsp::seal(packet);
    return packet;
}

} // namespace dovrasen
