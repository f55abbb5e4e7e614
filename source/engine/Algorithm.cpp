#include "engine/Algorithm.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>

// The render's results are defined operation by operation in single precision.
static_assert(FLT_EVAL_METHOD == 0, "float arithmetic must not be carried out in wider precision");

namespace dovrasen::aaxdsp {

namespace {

constexpr std::int32_t lineCapacities[lineCount] = {1800, 2200, 2420, 2570, 3090, 3121, 3121, 3121};
constexpr std::int32_t diffuserCapacities[diffuserStageCount] = {84, 124, 190, 265};

template <std::size_t Count>
constexpr std::array<std::int32_t, Count> runningOffsets(const std::int32_t (&capacities)[Count])
{
    std::array<std::int32_t, Count> offsets {};
    std::int32_t sum = 0;
    for (std::size_t i = 0; i < Count; ++i)
    {
        offsets[i] = sum;
        sum += capacities[i];
    }
    return offsets;
}

constexpr auto lineOffsets = runningOffsets(lineCapacities);
constexpr auto diffuserOffsets = runningOffsets(diffuserCapacities);

static_assert(lineOffsets[lineCount - 1] + lineCapacities[lineCount - 1] == lineStorageSize);
static_assert(diffuserOffsets[diffuserStageCount - 1] + diffuserCapacities[diffuserStageCount - 1]
              == diffuserStorageSize);

// Which pre-delay ring each early tap reads: 0 left, 1 right. Each output side mixes both rings.
constexpr int tapRing[earlyTapCount] = {0, 1, 0, 1, 1, 0, 1, 0};

// Installed by the reset until the first packet is accepted. Its diffuser lengths exceed the
// stage capacities, so it goes through the same clamps as any packet.
constexpr CoefficientPacket defaultCoefficients = {
    packetMagic,
    0u, // passThrough
    0u, // freeze
    2,  // decimationFactor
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
        a.tapDistance[i] = std::clamp(a.coefficients.earlyTap[i] + a.coefficients.predelaySamples, 0,
                                      maxPredelaySamples);
}

// A non-finite input would otherwise circulate in the filters and the tank for ever.
float finiteOrZero(float value) noexcept
{
    return std::isfinite(value) ? value : 0.0f;
}

// Writes y into a pre-delay ring and returns the sample written predelaySamples steps earlier.
float runPredelay(AlgorithmT<2>& a, int channel, float y) noexcept
{
    float* ring = a.predelayLines[channel];
    std::int32_t& write = a.predelayWrite[channel];

    ring[write] = y;
    std::int32_t read = write - a.coefficients.predelaySamples;
    if (read < 0)
        read += predelayRingSize;
    const float delayed = ring[read];

    write = write + 1 >= predelayRingSize ? 0 : write + 1;
    return delayed;
}

void readEarlyTaps(const AlgorithmT<2>& a, float (&taps)[earlyTapCount]) noexcept
{
    for (int i = 0; i < earlyTapCount; ++i)
    {
        const int ring = tapRing[i];
        std::int32_t read = a.predelayWrite[ring] + predelayRingSize - a.tapDistance[i];
        if (read >= predelayRingSize)
            read -= predelayRingSize;
        taps[i] = a.predelayLines[ring][read];
    }
}

void runDiffusers(AlgorithmT<2>& a, float (&signal)[2]) noexcept
{
    const CoefficientPacket& c = a.coefficients;
    const float g = c.diffusionAmount * 0.22f + 0.5f;

    for (int k = 0; k < c.diffusionStages; ++k)
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            float* stage = a.diffuserLines[channel] + diffuserOffsets[k];
            std::int32_t& position = a.diffuserWrite[channel][k];

            const float x = signal[channel];
            const float v = stage[position];
            const float y = v - g * x;
            stage[position] = y * g + x;

            // A shortened stage takes effect here, at its next wrap test.
            if (++position >= c.allpassDelay[k])
                position = 0;
            signal[channel] = y;
        }
    }
}

void runTank(AlgorithmT<2>& a, float dL, float dR, float (&outputs)[lineCount]) noexcept
{
    const CoefficientPacket& c = a.coefficients;

    for (int i = 0; i < lineCount; ++i)
    {
        const std::int32_t capacity = lineCapacities[i];
        const float capacityF = static_cast<float>(capacity);
        const float* line = a.lines + lineOffsets[i];

        const float tri = std::abs(a.lfoPhase[i] - 0.5f) * 4.0f - 1.0f;
        float delay = tri * c.modDepth + static_cast<float>(c.lineDelay[i]);
        if (delay < 1.0f)
            delay = 1.0f;
        else if (delay > capacityF - 2.0f)
            delay = capacityF - 2.0f;

        float position = static_cast<float>(a.lineWrite[i]) - delay;
        if (position < 0.0f)
            position = capacityF + position;
        // capacity + a tiny negative position rounds up to the capacity itself, which is slot 0.
        if (position >= capacityF)
            position = 0.0f;

        const std::int32_t i0 = static_cast<std::int32_t>(position);
        const std::int32_t i1 = i0 + 1 >= capacity ? 0 : i0 + 1;
        const float fraction = position - static_cast<float>(i0);

        a.lfoPhase[i] += c.lfoIncrement[i];
        if (a.lfoPhase[i] >= 1.0f)
            a.lfoPhase[i] -= 1.0f;

        const float first = line[i0];
        const float second = line[i1];
        const float sample = first + (second - first) * fraction;

        a.dampState[i] = (1.0f - c.dampingCoef) * sample + c.dampingCoef * a.dampState[i];
        outputs[i] = a.dampState[i];
    }

    const float mid = (dL + dR) * 0.5f;
    const float side = (dL - dR) * 0.5f;

    // 8x8 Hadamard matrix in Sylvester order as three butterfly stages; scaled by 1/sqrt(8) below.
    const float* o = outputs;
    const float s01 = o[0] + o[1], d01 = o[0] - o[1];
    const float s23 = o[2] + o[3], d23 = o[2] - o[3];
    const float s45 = o[4] + o[5], d45 = o[4] - o[5];
    const float s67 = o[6] + o[7], d67 = o[6] - o[7];
    const float left[4] = {s01 + s23, d01 + d23, s01 - s23, d01 - d23};
    const float right[4] = {s45 + s67, d45 + d67, s45 - s67, d45 - d67};
    float mixed[lineCount];
    for (int k = 0; k < 4; ++k)
    {
        mixed[k] = left[k] + right[k];
        mixed[k + 4] = left[k] - right[k];
    }

    const float injection = c.freeze != 0u ? 0.0f : 0.32f;
    for (int i = 0; i < lineCount; ++i)
    {
        const float input = (i % 2 == 0 ? mid + c.inputSpread * side : mid - c.inputSpread * side) * injection;
        a.lines[lineOffsets[i] + a.lineWrite[i]] = input + mixed[i] * 0.35355338f * c.feedbackGain[i];
        a.lineWrite[i] = a.lineWrite[i] + 1 >= lineCapacities[i] ? 0 : a.lineWrite[i] + 1;
    }
}

void runOutputStage(AlgorithmT<2>& a, const float (&t)[earlyTapCount], const float (&o)[lineCount]) noexcept
{
    const CoefficientPacket& c = a.coefficients;

    const float earlyL = 0.46f * t[0] + 0.29f * t[1] - 0.18f * t[2] + 0.12f * t[3];
    const float earlyR = 0.46f * t[4] + 0.29f * t[5] - 0.18f * t[6] + 0.12f * t[7];

    const float primaryL = 0.25f * (o[0] + o[2] - o[4] + o[6]);
    const float primaryR = 0.25f * (o[1] + o[3] - o[5] + o[7]);
    const float secondaryL = 0.22f * (o[0] - o[1] + o[3] + o[5] - o[7]);
    const float secondaryR = 0.22f * (o[1] + o[2] - o[4] + o[6] - o[7]);

    const float wetL = ((c.earlyLevel * earlyL + primaryL) + c.outputBlend * (secondaryL - primaryL)) * 3.5f;
    const float wetR = ((c.earlyLevel * earlyR + primaryR) + c.outputBlend * (secondaryR - primaryR)) * 3.5f;

    const float mid = (wetL + wetR) * 0.5f;
    const float side = (wetL - wetR) * 0.5f * c.width;
    a.heldWet[0] = mid + side;
    a.heldWet[1] = mid - side;
}

// One engine step on the collected group: input stage, tank and output stage.
void runEngineStep(AlgorithmT<2>& a) noexcept
{
    const CoefficientPacket& c = a.coefficients;

    const float r = 1.0f / static_cast<float>(c.decimationFactor);
    const float x[2] = {finiteOrZero(a.decimationSum[0] * r), finiteOrZero(a.decimationSum[1] * r)};

    float signal[2];
    for (int channel = 0; channel < 2; ++channel)
    {
        const float y = ((a.lowCutOut[channel] + x[channel]) - a.lowCutIn[channel]) * c.lowCutCoef;
        a.lowCutIn[channel] = x[channel];
        a.lowCutOut[channel] = y;
        signal[channel] = runPredelay(a, channel, y);
    }

    float taps[earlyTapCount];
    readEarlyTaps(a, taps);

    runDiffusers(a, signal);

    float lineOutputs[lineCount];
    runTank(a, signal[0], signal[1], lineOutputs);

    runOutputStage(a, taps, lineOutputs);

    a.decimationSum[0] = 0.0f;
    a.decimationSum[1] = 0.0f;
    a.decimationCount = 0;
}

} // namespace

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

void AlgorithmT<2>::render(float* left, float* right, int numSamples, bool bypass, BlockLevels& levels) noexcept
{
    const bool twoChannels = right != nullptr;

    for (int n = 0; n < numSamples; ++n)
    {
        const float inL = left[n];
        const float inR = twoChannels ? right[n] : inL;

        levels.energy += static_cast<double>(inL) * static_cast<double>(inL);
        if (twoChannels)
            levels.energy += static_cast<double>(inR) * static_cast<double>(inR);
        levels.inputPeak[0] = std::max(levels.inputPeak[0], std::abs(inL));
        levels.inputPeak[1] = std::max(levels.inputPeak[1], std::abs(inR));

        float outL = inL;
        float outR = inR;

        if (bypass)
        {
            // Bypass freezes the whole engine, including a half-collected group.
        }
        else if (coefficients.passThrough != 0u)
        {
            decimationCount = 0;
            decimationSum[0] = 0.0f;
            decimationSum[1] = 0.0f;
        }
        else
        {
            decimationSum[0] += inL;
            decimationSum[1] += inR;
            ++decimationCount;
            if (decimationCount >= coefficients.decimationFactor)
                runEngineStep(*this);

            const float dry = 1.0f - coefficients.mix;
            outL = (inL * dry + heldWet[0] * coefficients.mix) * coefficients.outputGain;
            outR = (inR * dry + heldWet[1] * coefficients.mix) * coefficients.outputGain;
        }

        left[n] = outL;
        if (twoChannels)
            right[n] = outR;

        levels.outputPeak[0] = std::max(levels.outputPeak[0], std::abs(outL));
        levels.outputPeak[1] = std::max(levels.outputPeak[1], std::abs(outR));
    }
}

} // namespace dovrasen::aaxdsp
