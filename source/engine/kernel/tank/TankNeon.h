#pragma once

// The tank step with NEON: lines 0 to 3 and 4 to 7 are the lanes of two registers, with the
// reference render's operations per line in the same order. The conditionals become selects:
// - max(1, m) is "1 if m < 1, else m" and min(longest, d) is "longest if d > longest, else d"
//   (FMAX and FMIN differ from these only for NaN and signed zeros, which cannot occur here);
// - the wraps of the read position and of the phase pick one of the two IEEE results by a
//   comparison, the reference's own test;
// - a − b is a + (−b) in IEEE arithmetic, so the butterflies negate lanes with a sign flip.
// No NaN can reach a comparison: phases, coefficients and positions are finite.
// As with AVX2, the batch's loop keeps the phases, damping states and write positions in
// registers from step to step (there are 32) and may hold the line writes back.

#include "engine/kernel/Batch.h"
#include "engine/kernel/tank/LineTables.h"

namespace dovrasen::aaxdsp {
namespace {
namespace neon {

// Eight lines as two registers of four.
struct Lines
{
    float32x4_t low;
    float32x4_t high;
};

inline Lines loadLines(const float* at) noexcept
{
    return {vld1q_f32(at), vld1q_f32(at + 4)};
}

inline void storeLines(float* at, Lines v) noexcept
{
    vst1q_f32(at, v.low);
    vst1q_f32(at + 4, v.high);
}

inline Lines linesFromPositions(const std::int32_t* at) noexcept
{
    return {vcvtq_f32_s32(vld1q_s32(at)), vcvtq_f32_s32(vld1q_s32(at + 4))};
}

// One line's interpolation pair (slot, slot + 1); at the line's last slot the second value comes
// from its first slot instead.
inline float32x2_t readPair(const float* lines, std::uint32_t slot, std::int32_t lineStart,
                            std::int32_t lineEnd) noexcept
{
    if (static_cast<std::int32_t>(slot) + 1 < lineEnd)
        return vld1_f32(lines + slot);
    return vld1_lane_f32(lines + lineStart, vld1_dup_f32(lines + slot), 1);
}

// The tank's step in three parts, for the batch's loop (its state in registers from step to step)
// and for one step at a time (its state in memory). Each part takes its coefficients as lanes.
struct TankReadLanes
{
    float32x4_t scalars; // 0.5, 4, the modulation depth, 1 − damping, as lanes to multiply by
    float32x4_t dampingCoef;
    Lines lineDelay, longest, capacity, increment;
    uint32x4_t offsets[2], lastSlots[2];
};

inline TankReadLanes tankReadLanes(const AlgorithmT<2>& a, const StepConstants& k) noexcept
{
    const CoefficientPacket& c = a.coefficients;
    TankReadLanes t;
    const float scalars[4] = {0.5f, 4.0f, c.modDepth, k.oneMinusDamping};
    t.scalars = vld1q_f32(scalars);
    t.dampingCoef = vdupq_n_f32(c.dampingCoef);
    t.lineDelay = loadLines(k.lineDelay);
    t.longest = loadLines(longestModulatedDelay);
    t.capacity = loadLines(lineCapacitiesF);
    t.increment = loadLines(c.lfoIncrement);
    for (int h = 0; h < 2; ++h)
    {
        const uint32x4_t offsets = vreinterpretq_u32_s32(vld1q_s32(lineOffsets + 4 * h));
        t.offsets[h] = offsets;
        t.lastSlots[h] = vsubq_u32(vreinterpretq_u32_s32(vld1q_s32(lineEnds + 4 * h)), vdupq_n_u32(1));
    }
    return t;
}

// Four lines' modulated read positions at the write positions `write` (as floats, which hold them
// exactly): whole slots (with each line's offset) and fractions.
inline void readPositions(const TankReadLanes& t, int h, float32x4_t write, float32x4_t phase, uint32x4_t& slot,
                          float32x4_t& fraction) noexcept
{
    const float32x4_t one = vdupq_n_f32(1.0f);
    const float32x4_t lineDelay = h == 0 ? t.lineDelay.low : t.lineDelay.high;
    const float32x4_t longest = h == 0 ? t.longest.low : t.longest.high;
    const float32x4_t capacity = h == 0 ? t.capacity.low : t.capacity.high;

    const float32x4_t tri =
        vsubq_f32(vmulq_laneq_f32(vabsq_f32(vsubq_f32(phase, vdupq_laneq_f32(t.scalars, 0))), t.scalars, 1), one);
    const float32x4_t modulated = vaddq_f32(vmulq_laneq_f32(tri, t.scalars, 2), lineDelay);
    const float32x4_t delay = vminq_f32(longest, vmaxq_f32(one, modulated));

    float32x4_t position = vsubq_f32(write, delay);
    position = vbslq_f32(vcltzq_f32(position), vaddq_f32(capacity, position), position);
    // capacity + a tiny negative position rounds up to the capacity itself, which is slot 0.
    position = zeroWhere(vcgeq_f32(position, capacity), position);

    const uint32x4_t i0 = vcvtq_u32_f32(position);
    fraction = vsubq_f32(position, vcvtq_f32_u32(i0));
    slot = vaddq_u32(i0, t.offsets[h]);
}

// Two lines' pairs (line i's first, second, line j's first, second), with the slots of lanes Lane
// and Lane + 1 (lines `line` and `line` + 1).
template <int Lane>
inline float32x4_t twoPairs(const float* lines, uint32x4_t slot, int line, bool anyWraps) noexcept
{
    const std::uint32_t slotI = vgetq_lane_u32(slot, Lane), slotJ = vgetq_lane_u32(slot, Lane + 1);
    if (anyWraps)
        return vcombine_f32(readPair(lines, slotI, lineOffsets[line], lineEnds[line]),
                            readPair(lines, slotJ, lineOffsets[line + 1], lineEnds[line + 1]));
    return vcombine_f32(vld1_f32(lines + slotI), vld1_f32(lines + slotJ));
}

// The modulated, interpolated, damped read of every line; advances the phases and leaves the line
// outputs in `damped`.
inline void readTank(const float* lines, const TankReadLanes& t, Lines write, Lines& phase, Lines& damped) noexcept
{
    uint32x4_t slot[2];
    float32x4_t fraction[2];
    readPositions(t, 0, write.low, phase.low, slot[0], fraction[0]);
    readPositions(t, 1, write.high, phase.high, slot[1], fraction[1]);
    const uint32x4_t atLastSlot = vorrq_u32(vceqq_u32(slot[0], t.lastSlots[0]), vceqq_u32(slot[1], t.lastSlots[1]));
    const bool anyWraps = vmaxvq_u32(atLastSlot) != 0;

    const float32x4_t one = vdupq_n_f32(1.0f);
    for (int h = 0; h < 2; ++h)
    {
        const float32x4_t pairs01 = twoPairs<0>(lines, slot[h], 4 * h, anyWraps);
        const float32x4_t pairs23 = twoPairs<2>(lines, slot[h], 4 * h + 2, anyWraps);
        const float32x4_t first = vuzp1q_f32(pairs01, pairs23);
        const float32x4_t second = vuzp2q_f32(pairs01, pairs23);

        float32x4_t& p = h == 0 ? phase.low : phase.high;
        const float32x4_t advanced = vaddq_f32(p, h == 0 ? t.increment.low : t.increment.high);
        p = vbslq_f32(vcgeq_f32(advanced, one), vsubq_f32(advanced, one), advanced);

        float32x4_t& d = h == 0 ? damped.low : damped.high;
        const float32x4_t sample = vaddq_f32(first, vmulq_f32(vsubq_f32(second, first), fraction[h]));
        d = vaddq_f32(vmulq_laneq_f32(sample, t.scalars, 3), vmulq_f32(t.dampingCoef, d));
    }
}

struct TankMixLanes
{
    uint32x4_t flipOdd, flipHigh;
    float32x4_t scale;
    Lines feedbackGain;
};

inline TankMixLanes tankMixLanes(const CoefficientPacket& c) noexcept
{
    const std::uint32_t odd[4] = {0u, 0x80000000u, 0u, 0x80000000u};
    const std::uint32_t high[4] = {0u, 0u, 0x80000000u, 0x80000000u};
    return {vld1q_u32(odd), vld1q_u32(high), vdupq_n_f32(0.35355338f), loadLines(c.feedbackGain)};
}

// Four line outputs through the first two butterfly stages of the Hadamard matrix.
inline float32x4_t halfButterflies(const TankMixLanes& t, float32x4_t o) noexcept
{
    // (o0 + o1, o0 − o1, o2 + o3, o2 − o3)
    const float32x4_t stage1 = vaddq_f32(vtrn1q_f32(o, o), flipSigns(vtrn2q_f32(o, o), t.flipOdd));
    // (s01 + s23, d01 + d23, s01 − s23, d01 − d23)
    const float64x2_t pairs = vreinterpretq_f64_f32(stage1);
    return vaddq_f32(vreinterpretq_f32_f64(vdupq_laneq_f64(pairs, 0)),
                     flipSigns(vreinterpretq_f32_f64(vdupq_laneq_f64(pairs, 1)), t.flipHigh));
}

// What a step writes to the lines: the outputs through the 8x8 Hadamard matrix in Sylvester order
// (three butterfly stages, the last between the two registers), scaled by 1/sqrt(8) and each
// line's feedback gain, plus the input (even, odd, even, odd).
inline Lines tankWrites(const TankMixLanes& t, Lines outputs, float32x4_t input) noexcept
{
    const float32x4_t a = halfButterflies(t, outputs.low);
    const float32x4_t b = halfButterflies(t, outputs.high);
    const float32x4_t mixedLow = vaddq_f32(a, b);
    const float32x4_t mixedHigh = vsubq_f32(a, b);
    return {vaddq_f32(input, vmulq_f32(vmulq_f32(mixedLow, t.scale), t.feedbackGain.low)),
            vaddq_f32(input, vmulq_f32(vmulq_f32(mixedHigh, t.scale), t.feedbackGain.high))};
}

// The values into each line's slot at the write positions.
inline void writeTank(float* lines, const std::int32_t (&write)[lineCount], Lines values) noexcept
{
    alignas(16) float written[lineCount];
    storeLines(written, values);
    for (int i = 0; i < lineCount; ++i)
        lines[slotOf(lineOffsets[i] + write[i])] = written[i];
}

inline float32x4_t nextWrite(float32x4_t write, float32x4_t capacity) noexcept
{
    const float32x4_t next = vaddq_f32(write, vdupq_n_f32(1.0f));
    return zeroWhere(vcgeq_f32(next, capacity), next);
}

// The batch's tank steps, one after the other, with the phases, damping states and write
// positions held in registers from step to step. With HoldWrites the values for the lines are left
// in lineWritten, for writeHeldLines once the batch's reads are done.
constexpr bool tankCanHoldWrites = true;

template <bool HoldWrites>
void runTank(AlgorithmT<2>& a, const StepConstants& k, StepBatch& b, int count) noexcept
{
    const TankReadLanes read = tankReadLanes(a, k);
    const TankMixLanes mix = tankMixLanes(a.coefficients);

    Lines phase = loadLines(a.lfoPhase);
    Lines damped = loadLines(a.dampState);
    Lines write = linesFromPositions(a.lineWrite);

    for (int s = 0; s < count; ++s)
    {
        readTank(a.lines, read, write, phase, damped);
        storeLines(b.lineOutput[s], damped);

        // (even, odd) twice
        const float32x4_t input = vreinterpretq_f32_f64(vld1q_dup_f64(reinterpret_cast<const double*>(b.lineInput[s])));
        const Lines values = tankWrites(mix, damped, input);
        if constexpr (HoldWrites)
        {
            storeLines(b.lineWritten[s], values);
        }
        else
        {
            alignas(16) std::int32_t at[lineCount];
            vst1q_s32(at, vcvtq_s32_f32(write.low));
            vst1q_s32(at + 4, vcvtq_s32_f32(write.high));
            writeTank(a.lines, at, values);
        }
        write = {nextWrite(write.low, read.capacity.low), nextWrite(write.high, read.capacity.high)};
    }

    storeLines(a.lfoPhase, phase);
    storeLines(a.dampState, damped);
    vst1q_s32(a.lineWrite, vcvtq_s32_f32(write.low));
    vst1q_s32(a.lineWrite + 4, vcvtq_s32_f32(write.high));
}

} // namespace neon

using neon::runTank;
using neon::tankCanHoldWrites;

// The same step one at a time, its state in memory (for batches of a few steps).
void readLines(AlgorithmT<2>& a, const StepConstants& k, float (&outputs)[lineCount]) noexcept
{
    neon::Lines phase = neon::loadLines(a.lfoPhase);
    neon::Lines damped = neon::loadLines(a.dampState);
    neon::readTank(a.lines, neon::tankReadLanes(a, k), neon::linesFromPositions(a.lineWrite), phase, damped);
    neon::storeLines(a.lfoPhase, phase);
    neon::storeLines(a.dampState, damped);
    neon::storeLines(outputs, damped);
}

void feedLines(AlgorithmT<2>& a, const float (&outputs)[lineCount], float even, float odd) noexcept
{
    const float input[4] = {even, odd, even, odd};
    neon::writeTank(a.lines, a.lineWrite,
                    neon::tankWrites(neon::tankMixLanes(a.coefficients), neon::loadLines(outputs), vld1q_f32(input)));
    for (int h = 0; h < 2; ++h)
    {
        const int32x4_t next = vaddq_s32(vld1q_s32(a.lineWrite + 4 * h), vdupq_n_s32(1));
        const uint32x4_t inside = vcltq_s32(next, vld1q_s32(lineCapacities + 4 * h));
        vst1q_s32(a.lineWrite + 4 * h, vreinterpretq_s32_u32(vandq_u32(inside, vreinterpretq_u32_s32(next))));
    }
}

} // namespace
} // namespace dovrasen::aaxdsp
