// The reference render: the engine as one would explain it, one host sample and one engine step at
// a time. Every float operation below is the one that defines the sound, in the order written;
// the build forbids fused multiply-adds and reordering (-ffp-contract=off -fno-fast-math), so a
// faster render can match it bit for bit by doing the same operations in the same order.
//
// The reverb core runs at a reduced rate: the host signal is averaged over groups of
// decimationFactor host samples and one engine step runs per group. A step is
//   1. the group's average,
//   2. a one-pole low cut per channel,
//   3. a pre-delay ring per channel,
//   4. eight early taps read from the pre-delay rings,
//   5. a chain of up to four allpass diffusers per channel,
//   6. the tank: a feedback delay network of eight lines with triangle-modulated, interpolated
//      reads, one-pole damping, a Hadamard mixing matrix and per-line feedback gains,
//   7. the output stage: early taps and line outputs mixed into a wet pair, then the width,
// and its wet pair is held until the next step. Every host sample mixes its own dry input with the
// held wet pair; the sample loop also measures the block's input level and peaks.
//
// Lengths and positions are in engine samples; every ring is a circular buffer whose write
// position wraps to 0 after its last slot.

#include "engine/reference/ReferenceRender.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

// The results are defined operation by operation in single precision.
static_assert(FLT_EVAL_METHOD == 0, "float arithmetic must not be carried out in wider precision");

namespace dovrasen::reference {

namespace {

using aaxdsp::AlgorithmT;
using aaxdsp::CoefficientPacket;
using aaxdsp::diffuserStageCount;
using aaxdsp::earlyTapCount;
using aaxdsp::lineCount;
using aaxdsp::predelayRingSize;

struct Pair
{
    float left;
    float right;
};

// --- Metering, at every host sample -------------------------------------------------------------

// The input level sums the squares in double precision, left then right (right only when the
// buffer has two channels); each peak is the largest magnitude seen.
void measureInput(BlockLevels& levels, Pair in, bool twoChannels) noexcept
{
    levels.energy += static_cast<double>(in.left) * static_cast<double>(in.left);
    if (twoChannels)
        levels.energy += static_cast<double>(in.right) * static_cast<double>(in.right);
    levels.inputPeak[0] = std::max(levels.inputPeak[0], std::abs(in.left));
    levels.inputPeak[1] = std::max(levels.inputPeak[1], std::abs(in.right));
}

void measureOutput(BlockLevels& levels, Pair out) noexcept
{
    levels.outputPeak[0] = std::max(levels.outputPeak[0], std::abs(out.left));
    levels.outputPeak[1] = std::max(levels.outputPeak[1], std::abs(out.right));
}

// --- 1. Average -----------------------------------------------------------------------------------

// The group's sum times 1 / decimationFactor. A non-finite average (a NaN or an infinity in the
// input) becomes 0: it would otherwise circulate in the filters and the tank for ever.
float average(float groupSum, std::int32_t decimationFactor) noexcept
{
    const float x = groupSum * (1.0f / static_cast<float>(decimationFactor));
    return std::isfinite(x) ? x : 0.0f;
}

// --- 2. Low cut -----------------------------------------------------------------------------------

// One-pole high-pass whose pole is coef: y = (previous y + x − previous x) × coef. With coef 0 it
// passes nothing.
float lowCut(float x, float& previousIn, float& previousOut, float coef) noexcept
{
    const float y = ((previousOut + x) - previousIn) * coef;
    previousIn = x;
    previousOut = y;
    return y;
}

// --- 3. Pre-delay ---------------------------------------------------------------------------------

// Writes y at the ring's write position, reads the slot `delay` slots before it (with delay 0 the
// sample just written), then advances the write position.
float predelay(float (&ring)[predelayRingSize], std::int32_t& write, std::int32_t delay, float y) noexcept
{
    ring[write] = y;
    std::int32_t read = write - delay;
    if (read < 0)
        read += predelayRingSize;
    const float delayed = ring[read];
    write = write + 1 >= predelayRingSize ? 0 : write + 1;
    return delayed;
}

// --- 4. Early taps --------------------------------------------------------------------------------

// Tap i reads its ring (tapRing) tapDistance[i] slots before the advanced write position, that is
// the sample written tapDistance[i] − 1 steps ago; a distance of 0 reads the oldest slot, written
// 6000 steps ago.
float earlyTap(const float (&ring)[predelayRingSize], std::int32_t write, std::int32_t distance) noexcept
{
    std::int32_t read = write + predelayRingSize - distance;
    if (read >= predelayRingSize)
        read -= predelayRingSize;
    return ring[read];
}

// --- 5. Diffusers ---------------------------------------------------------------------------------

// One allpass stage: its ring holds y × g + x from `length` steps ago, where y = v − g × x and v is
// what the ring gives back. A stage shortened below its position takes the new length at its next
// wrap test.
float allpass(float* stage, std::int32_t& position, std::int32_t length, float g, float x) noexcept
{
    const float v = stage[position];
    const float y = v - g * x;
    stage[position] = y * g + x;
    if (++position >= length)
        position = 0;
    return y;
}

// The chain, stage by stage, each stage on the left channel and then on the right. Both channels use
// the same lengths and g, each with its own storage and positions.
Pair diffuse(AlgorithmT<2>& a, Pair x) noexcept
{
    const CoefficientPacket& c = a.coefficients;
    const float g = c.diffusionAmount * 0.22f + 0.5f;
    for (int k = 0; k < c.diffusionStages; ++k)
    {
        x.left = allpass(a.diffuserLines[0] + aaxdsp::diffuserOffsets[k], a.diffuserWrite[0][k], c.allpassDelay[k], g,
                         x.left);
        x.right = allpass(a.diffuserLines[1] + aaxdsp::diffuserOffsets[k], a.diffuserWrite[1][k], c.allpassDelay[k], g,
                          x.right);
    }
    return x;
}

// --- 6. Tank --------------------------------------------------------------------------------------

// A triangle of amplitude 1: +1 at phase 0, −1 at phase 0.5, +1 again at phase 1.
float triangle(float phase) noexcept
{
    return std::abs(phase - 0.5f) * 4.0f - 1.0f;
}

// The delay of line `line` this step: its base length swept by the LFO, kept between 1 and two
// slots short of the capacity, so that the interpolated read never meets the slot being written.
float modulatedDelay(int line, float phase, float modDepth, std::int32_t lineDelay) noexcept
{
    const float capacity = static_cast<float>(aaxdsp::lineCapacities[line]);
    float delay = triangle(phase) * modDepth + static_cast<float>(lineDelay);
    if (delay < 1.0f)
        delay = 1.0f;
    else if (delay > capacity - 2.0f)
        delay = capacity - 2.0f;
    return delay;
}

// The line's value `delay` steps (a fraction of a step allowed) before the write position, by
// linear interpolation between the two slots around it.
float readLine(const float* line, std::int32_t capacity, std::int32_t write, float delay) noexcept
{
    const float capacityF = static_cast<float>(capacity);
    float position = static_cast<float>(write) - delay;
    if (position < 0.0f)
        position = capacityF + position;
    // capacity + a tiny negative position rounds up to the capacity itself, which is slot 0.
    if (position >= capacityF)
        position = 0.0f;

    const std::int32_t i0 = static_cast<std::int32_t>(position);
    const std::int32_t i1 = i0 + 1 >= capacity ? 0 : i0 + 1;
    const float fraction = position - static_cast<float>(i0);
    return line[i0] + (line[i1] - line[i0]) * fraction;
}

// The LFO advances by its increment per step and wraps into [0, 1).
void advancePhase(float& phase, float increment) noexcept
{
    phase += increment;
    if (phase >= 1.0f)
        phase -= 1.0f;
}

// One-pole low-pass: state = (1 − coef) × s + coef × state. With coef 0 it passes s unchanged.
float damp(float& state, float coef, float s) noexcept
{
    state = (1.0f - coef) * s + coef * state;
    return state;
}

// The 8 × 8 Hadamard matrix in natural (Sylvester) order as three butterfly stages:
// h[k] = Σ_j (−1)^popcount(k & j) × o[j]. Scaled by 1/√8 where it is used, it is orthonormal.
void hadamard(const float (&o)[lineCount], float (&h)[lineCount]) noexcept
{
    const float s01 = o[0] + o[1], d01 = o[0] - o[1];
    const float s23 = o[2] + o[3], d23 = o[2] - o[3];
    const float s45 = o[4] + o[5], d45 = o[4] - o[5];
    const float s67 = o[6] + o[7], d67 = o[6] - o[7];
    const float a[4] = {s01 + s23, d01 + d23, s01 - s23, d01 - d23};
    const float b[4] = {s45 + s67, d45 + d67, s45 - s67, d45 - d67};
    for (int k = 0; k < 4; ++k)
    {
        h[k] = a[k] + b[k];
        h[k + 4] = a[k] - b[k];
    }
}

// One step of the feedback delay network on the diffused pair d. Each line is read at its
// modulated delay and damped (the line's output o[i]); the outputs go through the Hadamard matrix,
// scaled by 1/√8 and the line's feedback gain, and are written back with the input: its mid plus
// inputSpread × its side into the even lines, mid minus that into the odd ones, times 0.32 (0
// under freeze, when the lines only circulate).
void tank(AlgorithmT<2>& a, Pair d, float (&o)[lineCount]) noexcept
{
    const CoefficientPacket& c = a.coefficients;

    for (int i = 0; i < lineCount; ++i)
    {
        // The delay uses the phase before this step's advance.
        const float delay = modulatedDelay(i, a.lfoPhase[i], c.modDepth, c.lineDelay[i]);
        const float s = readLine(a.lines + aaxdsp::lineOffsets[i], aaxdsp::lineCapacities[i], a.lineWrite[i], delay);
        advancePhase(a.lfoPhase[i], c.lfoIncrement[i]);
        o[i] = damp(a.dampState[i], c.dampingCoef, s);
    }

    const float mid = (d.left + d.right) * 0.5f;
    const float side = (d.left - d.right) * 0.5f;
    float h[lineCount];
    hadamard(o, h);

    const float injection = c.freeze != 0u ? 0.0f : 0.32f;
    for (int i = 0; i < lineCount; ++i)
    {
        const float input = (i % 2 == 0 ? mid + c.inputSpread * side : mid - c.inputSpread * side) * injection;
        a.lines[aaxdsp::lineOffsets[i] + a.lineWrite[i]] = input + h[i] * 0.35355338f * c.feedbackGain[i];
        a.lineWrite[i] = a.lineWrite[i] + 1 >= aaxdsp::lineCapacities[i] ? 0 : a.lineWrite[i] + 1;
    }
}

// --- 7. Output stage ------------------------------------------------------------------------------

// The early taps weighted into one sum per side (taps 0 to 3 left, 4 to 7 right, accumulated left to
// right); two mixes of the line outputs per side, crossfaded by outputBlend; times 3.5; then the
// width stage scales the side of the pair. Returns the new held wet pair.
Pair outputStage(const CoefficientPacket& c, const float (&t)[earlyTapCount], const float (&o)[lineCount]) noexcept
{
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
    return {mid + side, mid - side};
}

// --- The engine step ------------------------------------------------------------------------------

// One step on the collected group: stores the new held wet pair and starts the next group.
void engineStep(AlgorithmT<2>& a) noexcept
{
    const CoefficientPacket& c = a.coefficients;

    const float xL = average(a.decimationSum[0], c.decimationFactor);
    const float xR = average(a.decimationSum[1], c.decimationFactor);

    const float yL = lowCut(xL, a.lowCutIn[0], a.lowCutOut[0], c.lowCutCoef);
    const float pL = predelay(a.predelayLines[0], a.predelayWrite[0], c.predelaySamples, yL);
    const float yR = lowCut(xR, a.lowCutIn[1], a.lowCutOut[1], c.lowCutCoef);
    const float pR = predelay(a.predelayLines[1], a.predelayWrite[1], c.predelaySamples, yR);

    float t[earlyTapCount];
    for (int i = 0; i < earlyTapCount; ++i)
    {
        const int ring = aaxdsp::tapRing[i];
        t[i] = earlyTap(a.predelayLines[ring], a.predelayWrite[ring], a.tapDistance[i]);
    }

    const Pair d = diffuse(a, {pL, pR});

    float o[lineCount];
    tank(a, d, o);

    const Pair wet = outputStage(c, t, o);
    a.heldWet[0] = wet.left;
    a.heldWet[1] = wet.right;

    a.decimationSum[0] = 0.0f;
    a.decimationSum[1] = 0.0f;
    a.decimationCount = 0;
}

// --- The sample loop ------------------------------------------------------------------------------

// The dry input and the held wet pair mixed by `mix`, times the output gain.
Pair mixOutput(const CoefficientPacket& c, Pair in, const float (&wet)[2]) noexcept
{
    const float dry = 1.0f - c.mix;
    return {(in.left * dry + wet[0] * c.mix) * c.outputGain, (in.right * dry + wet[1] * c.mix) * c.outputGain};
}

} // namespace

void render(AlgorithmT<2>& a, float* left, float* right, int numSamples, bool bypass, BlockLevels& levels) noexcept
{
    const bool twoChannels = right != nullptr;

    for (int n = 0; n < numSamples; ++n)
    {
        const Pair in = {left[n], twoChannels ? right[n] : left[n]};
        measureInput(levels, in, twoChannels);

        Pair out = in;
        if (bypass)
        {
            // Bypass freezes the whole engine, a half-collected group included.
        }
        else if (a.coefficients.passThrough != 0u)
        {
            // Pass-through restarts the group at every sample; rings and filters keep their contents.
            a.decimationCount = 0;
            a.decimationSum[0] = 0.0f;
            a.decimationSum[1] = 0.0f;
        }
        else
        {
            a.decimationSum[0] += in.left;
            a.decimationSum[1] += in.right;
            // The step fires on the sample that brings the count to the group size or beyond (a
            // factor lowered by a packet fires at once), and this sample already uses its pair.
            if (++a.decimationCount >= a.coefficients.decimationFactor)
                engineStep(a);
            out = mixOutput(a.coefficients, in, a.heldWet);
        }

        left[n] = out.left;
        if (twoChannels)
            right[n] = out.right;
        measureOutput(levels, out);
    }
}

} // namespace dovrasen::reference
