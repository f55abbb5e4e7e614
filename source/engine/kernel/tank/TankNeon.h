#pragma once

// The tank step with NEON: lines 0 to 3 and 4 to 7 are the lanes of two registers, with the
// reference render's operations per line in the same order. The conditionals become selects:
// - max(1, m) is "1 if m < 1, else m" and min(longest, d) is "longest if d > longest, else d"
//   (FMAX and FMIN differ from these only for NaN and signed zeros, which cannot occur here);
// - the wraps of the read position and of the phase pick one of the two IEEE results by a
//   comparison, the reference's own test;
// - the butterflies form the sums and the differences of their pairs and keep the lanes they need.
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

// One step's values into a batch's rows, which the NEON lanes keep in halves (Batch.h, rowValue).
inline void storeRow(float (*rows)[lineCount], int s, Lines v) noexcept
{
    vst1q_f32(&rowValue(rows, s, 0), v.low);
    vst1q_f32(&rowValue(rows, s, 4), v.high);
}

inline Lines linesFromPositions(const std::int32_t* at) noexcept
{
    return {vcvtq_f32_s32(vld1q_s32(at)), vcvtq_f32_s32(vld1q_s32(at + 4))};
}

// Each line's first slot, where its reads index from.
struct LineStarts
{
    const float* at[lineCount];
};

inline LineStarts lineStarts(const float* lines) noexcept
{
    LineStarts starts;
    for (int i = 0; i < lineCount; ++i)
        starts.at[i] = lines + lineOffsets[i];
    return starts;
}

// The tank's step in three parts, for the batch's loop (its state in registers from step to step)
// and for one step at a time (its state in memory). Each part takes its coefficients as lanes.
struct TankReadLanes
{
    float32x4_t half, one;
    float32x4_t scalars; // 4, the modulation depth, 1 − damping and the damping, as lanes to multiply by
    Lines lineDelay, longest, capacity, increment;
    uint32x4_t lastSlots[2]; // each line's last slot, counted from its first
};

inline TankReadLanes tankReadLanes(const AlgorithmT<2>& a, const StepConstants& k) noexcept
{
    const CoefficientPacket& c = a.coefficients;
    TankReadLanes t;
    t.half = vdupq_n_f32(0.5f);
    t.one = vdupq_n_f32(1.0f);
    const float scalars[4] = {4.0f, c.modDepth, k.oneMinusDamping, c.dampingCoef};
    t.scalars = vld1q_f32(scalars);
    t.lineDelay = loadLines(k.lineDelay);
    t.longest = loadLines(longestModulatedDelay);
    t.capacity = loadLines(lineCapacitiesF);
    t.increment = loadLines(c.lfoIncrement);
    for (int h = 0; h < 2; ++h)
        t.lastSlots[h] = vsubq_u32(vreinterpretq_u32_s32(vld1q_s32(lineCapacities + 4 * h)), vdupq_n_u32(1));
    return t;
}

// Keeps the loop's constants in registers: without it the compiler loads the tables' lanes again
// in every step, or copies each lane multiplied by into a register of its own.
inline void keepInRegisters(TankReadLanes& t) noexcept
{
#if defined(__GNUC__)
    __asm__(""
            : "+w"(t.half), "+w"(t.one), "+w"(t.longest.low), "+w"(t.longest.high), "+w"(t.capacity.low),
              "+w"(t.capacity.high), "+w"(t.lastSlots[0]), "+w"(t.lastSlots[1]));
#endif
}

// Four lines' modulated read positions at the write positions `write` (as floats, which hold them
// exactly): whole slots and fractions.
inline void readPositions(const TankReadLanes& t, int h, float32x4_t write, float32x4_t phase, uint32x4_t& slot,
                          float32x4_t& fraction) noexcept
{
    const float32x4_t lineDelay = h == 0 ? t.lineDelay.low : t.lineDelay.high;
    const float32x4_t longest = h == 0 ? t.longest.low : t.longest.high;
    const float32x4_t capacity = h == 0 ? t.capacity.low : t.capacity.high;

    const float32x4_t tri = vsubq_f32(vmulq_laneq_f32(vabsq_f32(vsubq_f32(phase, t.half)), t.scalars, 0), t.one);
    const float32x4_t modulated = vaddq_f32(vmulq_laneq_f32(tri, t.scalars, 1), lineDelay);
    const float32x4_t delay = vminq_f32(longest, vmaxq_f32(t.one, modulated));

    float32x4_t position = vsubq_f32(write, delay);
    position = vbslq_f32(vcltzq_f32(position), vaddq_f32(capacity, position), position);
    // capacity + a tiny negative position rounds up to the capacity itself, which is slot 0.
    position = zeroWhere(vcgeq_f32(position, capacity), position);

    slot = vcvtq_u32_f32(position);
    fraction = vsubq_f32(position, vcvtq_f32_u32(slot));
}

// One line's interpolation pair (slot, slot + 1); at the line's last slot the second value comes
// from its first slot instead.
inline float32x2_t readPair(const float* line, std::uint32_t slot, std::uint32_t lastSlot) noexcept
{
    if (slot != lastSlot)
        return vld1_f32(line + slot);
    return vld1_lane_f32(line, vld1_dup_f32(line + slot), 1);
}

// Line `Lane` of a half's first slot plus the lane's byte offset.
template <int Lane>
inline const float* slotAt(const float* lineStart, uint32x4_t bytes) noexcept
{
    return reinterpret_cast<const float*>(reinterpret_cast<const char*>(lineStart) + vgetq_lane_u32(bytes, Lane));
}

// Each line's interpolation pair as (first i, second i, first i + 1, second i + 1) for the line
// pairs (0, 1), (2, 3), (4, 5), (6, 7). The slots go to the loads as byte offsets (a pair load
// cannot scale an index by four itself).
inline void readPairs(const LineStarts& lines, const uint32x4_t (&slot)[2], bool anyWraps,
                      float32x4_t (&pairs)[4]) noexcept
{
    if (!anyWraps)
    {
        for (int h = 0; h < 2; ++h)
        {
            const uint32x4_t bytes = vshlq_n_u32(slot[h], 2);
            const float* const* const at = lines.at + 4 * h;
            pairs[2 * h] = vcombine_f32(vld1_f32(slotAt<0>(at[0], bytes)), vld1_f32(slotAt<1>(at[1], bytes)));
            pairs[2 * h + 1] = vcombine_f32(vld1_f32(slotAt<2>(at[2], bytes)), vld1_f32(slotAt<3>(at[3], bytes)));
        }
        return;
    }
    alignas(16) std::uint32_t at[lineCount];
    vst1q_u32(at, slot[0]);
    vst1q_u32(at + 4, slot[1]);
    const auto pair = [&](int line) {
        return readPair(lines.at[line], at[line], static_cast<std::uint32_t>(lineCapacities[line] - 1));
    };
    for (int i = 0; i < lineCount; i += 2)
        pairs[i / 2] = vcombine_f32(pair(i), pair(i + 1));
}

// The modulated, interpolated, damped read of every line; advances the phases and leaves the line
// outputs in `damped`.
inline void readTank(const LineStarts& lines, const TankReadLanes& t, Lines write, Lines& phase, Lines& damped) noexcept
{
    uint32x4_t slot[2];
    float32x4_t fraction[2];
    readPositions(t, 0, write.low, phase.low, slot[0], fraction[0]);
    readPositions(t, 1, write.high, phase.high, slot[1], fraction[1]);
    const uint32x4_t atLastSlot = vorrq_u32(vceqq_u32(slot[0], t.lastSlots[0]), vceqq_u32(slot[1], t.lastSlots[1]));
    float32x4_t pairs[4];
    readPairs(lines, slot, vmaxvq_u32(atLastSlot) != 0, pairs);

    for (int h = 0; h < 2; ++h)
    {
        const float32x4_t first = vuzp1q_f32(pairs[2 * h], pairs[2 * h + 1]);
        const float32x4_t second = vuzp2q_f32(pairs[2 * h], pairs[2 * h + 1]);

        float32x4_t& p = h == 0 ? phase.low : phase.high;
        const float32x4_t advanced = vaddq_f32(p, h == 0 ? t.increment.low : t.increment.high);
        p = vbslq_f32(vcgeq_f32(advanced, t.one), vsubq_f32(advanced, t.one), advanced);

        float32x4_t& d = h == 0 ? damped.low : damped.high;
        const float32x4_t sample = vaddq_f32(first, vmulq_f32(vsubq_f32(second, first), fraction[h]));
        d = vaddq_f32(vmulq_laneq_f32(sample, t.scalars, 2), vmulq_laneq_f32(d, t.scalars, 3));
    }
}

struct TankMixLanes
{
    float32x4_t scale;
    Lines feedbackGain;
};

inline TankMixLanes tankMixLanes(const CoefficientPacket& c) noexcept
{
    return {vdupq_n_f32(0.35355338f), loadLines(c.feedbackGain)};
}

// Four line outputs through the first two butterfly stages of the Hadamard matrix. Each stage
// forms both the sums and the differences of its pairs and keeps the lanes it needs.
inline float32x4_t halfButterflies(float32x4_t o) noexcept
{
    // (o0 + o1, o0 − o1, o2 + o3, o2 − o3)
    const float32x4_t swapped = vrev64q_f32(o);
    const float32x4_t stage1 = vtrn1q_f32(vaddq_f32(o, swapped), vsubq_f32(o, swapped));
    // (s01 + s23, d01 + d23, s01 − s23, d01 − d23)
    const float32x4_t halvesSwapped = vextq_f32(stage1, stage1, 2);
    return vreinterpretq_f32_f64(vzip1q_f64(vreinterpretq_f64_f32(vaddq_f32(stage1, halvesSwapped)),
                                            vreinterpretq_f64_f32(vsubq_f32(stage1, halvesSwapped))));
}

// What a step writes to the lines: the outputs through the 8x8 Hadamard matrix in Sylvester order
// (three butterfly stages, the last between the two registers), scaled by 1/sqrt(8) and each
// line's feedback gain, plus the input (even, odd, even, odd).
inline Lines tankWrites(const TankMixLanes& t, Lines outputs, float32x4_t input) noexcept
{
    const float32x4_t a = halfButterflies(outputs.low);
    const float32x4_t b = halfButterflies(outputs.high);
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

inline float32x4_t nextWrite(float32x4_t write, float32x4_t one, float32x4_t capacity) noexcept
{
    const float32x4_t next = vaddq_f32(write, one);
    return zeroWhere(vcgeq_f32(next, capacity), next);
}

// The batch's tank steps, one after the other, with the phases, damping states and write
// positions held in registers from step to step. With HoldWrites the values for the lines are left
// in lineWritten, for writeHeldLines once the batch's reads are done.
constexpr bool tankCanHoldWrites = true;

template <bool HoldWrites>
void runTank(AlgorithmT<2>& a, const StepConstants& k, StepBatch& b, int count) noexcept
{
    TankReadLanes read = tankReadLanes(a, k);
    const TankMixLanes mix = tankMixLanes(a.coefficients);
    const LineStarts lines = lineStarts(a.lines);
    keepInRegisters(read);

    Lines phase = loadLines(a.lfoPhase);
    Lines damped = loadLines(a.dampState);
    Lines write = linesFromPositions(a.lineWrite);

    for (int s = 0; s < count; ++s)
    {
#if defined(__GNUC__)
        // Multiplied by lane by lane in the step, rather than each lane copied out once.
        __asm__("" : "+w"(read.scalars));
#endif
        readTank(lines, read, write, phase, damped);
        storeRow(b.lineOutput, s, damped);

        // (even, odd) twice
        const float32x4_t input = vreinterpretq_f32_f64(vld1q_dup_f64(reinterpret_cast<const double*>(b.lineInput[s])));
        const Lines values = tankWrites(mix, damped, input);
        if constexpr (HoldWrites)
        {
            storeRow(b.lineWritten, s, values);
        }
        else
        {
            alignas(16) std::int32_t at[lineCount];
            vst1q_s32(at, vcvtq_s32_f32(write.low));
            vst1q_s32(at + 4, vcvtq_s32_f32(write.high));
            writeTank(a.lines, at, values);
        }
        write = {nextWrite(write.low, read.one, read.capacity.low),
                 nextWrite(write.high, read.one, read.capacity.high)};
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
    neon::readTank(neon::lineStarts(a.lines), neon::tankReadLanes(a, k), neon::linesFromPositions(a.lineWrite), phase,
                   damped);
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
