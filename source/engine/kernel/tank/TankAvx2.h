#pragma once

// The tank step with AVX2: all eight lines are the eight lanes of one register, with the reference
// render's operations per line in the same order. The conditionals become selects:
// - max(1, m) is "1 if m < 1, else m" and min(longest, d) is "longest if d > longest, else d";
// - the wraps of the read position and of the phase pick one of the two IEEE results by a sign
//   (readTank says why that is the test);
// - a − b is a + (−b) in IEEE arithmetic, so the butterflies negate lanes with a sign flip.
// No NaN can reach a comparison: phases, coefficients and positions are finite.

#include "engine/kernel/Batch.h"
#include "engine/kernel/tank/PairReadsSse2.h"

#include <immintrin.h>

namespace dovrasen::aaxdsp {
namespace {

using sse2::twoPairs;

// The tank's step in three parts, for the batch's loop (its state in registers from step to step)
// and for one step at a time (its state in memory). Each part takes its coefficients as lanes.
struct TankReadLanes
{
    __m256 half, one, four, magnitude, depth, lineDelay, longest, capacity, increment;
    __m256 oneMinusDamping, dampingCoef;
    __m256i offsets, lastSlots;
};

inline TankReadLanes tankReadLanes(const AlgorithmT<2>& a, const StepConstants& k) noexcept
{
    const CoefficientPacket& c = a.coefficients;
    const auto integers = [](const std::int32_t* values) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values));
    };
    return {_mm256_set1_ps(0.5f),
            _mm256_set1_ps(1.0f),
            _mm256_set1_ps(4.0f),
            _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)),
            _mm256_set1_ps(c.modDepth),
            _mm256_loadu_ps(k.lineDelay),
            _mm256_loadu_ps(longestModulatedDelay),
            _mm256_loadu_ps(lineCapacitiesF),
            _mm256_loadu_ps(c.lfoIncrement),
            _mm256_set1_ps(k.oneMinusDamping),
            _mm256_set1_ps(c.dampingCoef),
            integers(lineOffsets),
            _mm256_sub_epi32(integers(lineEnds), _mm256_set1_epi32(1))};
}

// The modulated, interpolated, damped read of every line at the write positions `write` (as
// floats, which hold them exactly); advances the phases and leaves the line outputs in `damped`.
// blendv picks by the sign of its last operand: the wraps below choose by the sign of
// position and of advanced − 1, the very tests "position < 0" and "advanced >= 1" (neither is
// ever −0, and advanced − 1 is exact from 0.5 on and negative below).
inline void readTank(const float* lines, const TankReadLanes& t, __m256 write, __m256& phase, __m256& damped) noexcept
{
    const __m256 tri =
        _mm256_sub_ps(_mm256_mul_ps(_mm256_and_ps(_mm256_sub_ps(phase, t.half), t.magnitude), t.four), t.one);
    const __m256 modulated = _mm256_add_ps(_mm256_mul_ps(tri, t.depth), t.lineDelay);
    const __m256 delay = _mm256_min_ps(t.longest, _mm256_max_ps(t.one, modulated));

    __m256 position = _mm256_sub_ps(write, delay);
    position = _mm256_blendv_ps(position, _mm256_add_ps(position, t.capacity), position);
    position = _mm256_andnot_ps(_mm256_cmp_ps(position, t.capacity, _CMP_GE_OS), position);

    const __m256i i0 = _mm256_cvttps_epi32(position);
    const __m256 fraction = _mm256_sub_ps(position, _mm256_cvtepi32_ps(i0));

    alignas(32) std::uint32_t slot[lineCount];
    _mm256_store_si256(reinterpret_cast<__m256i*>(slot), _mm256_add_epi32(i0, t.offsets));
    const __m256i atLastSlot = _mm256_cmpeq_epi32(_mm256_add_epi32(i0, t.offsets), t.lastSlots);
    const bool anyWraps = _mm256_testz_si256(atLastSlot, atLastSlot) == 0;

    // Lines (0, 1) and (4, 5) as one register, (2, 3) and (6, 7) as another; then, per half, the
    // first values of the four lines and their second values.
    const __m256 pairs0145 =
        _mm256_insertf128_ps(_mm256_castps128_ps256(twoPairs(lines, 0, slot[0], 1, slot[1], anyWraps)),
                             twoPairs(lines, 4, slot[4], 5, slot[5], anyWraps), 1);
    const __m256 pairs2367 =
        _mm256_insertf128_ps(_mm256_castps128_ps256(twoPairs(lines, 2, slot[2], 3, slot[3], anyWraps)),
                             twoPairs(lines, 6, slot[6], 7, slot[7], anyWraps), 1);
    const __m256 first = _mm256_shuffle_ps(pairs0145, pairs2367, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 second = _mm256_shuffle_ps(pairs0145, pairs2367, _MM_SHUFFLE(3, 1, 3, 1));

    const __m256 advanced = _mm256_add_ps(phase, t.increment);
    const __m256 wrapped = _mm256_sub_ps(advanced, t.one);
    phase = _mm256_blendv_ps(wrapped, advanced, wrapped);

    const __m256 sample = _mm256_add_ps(first, _mm256_mul_ps(_mm256_sub_ps(second, first), fraction));
    damped = _mm256_add_ps(_mm256_mul_ps(t.oneMinusDamping, sample), _mm256_mul_ps(t.dampingCoef, damped));
}

struct TankMixLanes
{
    __m256 flipOdd, flipHigh, flipUpperHalf, scale, feedbackGain;
};

inline TankMixLanes tankMixLanes(const CoefficientPacket& c) noexcept
{
    return {_mm256_castsi256_ps(_mm256_setr_epi32(0, INT32_MIN, 0, INT32_MIN, 0, INT32_MIN, 0, INT32_MIN)),
            _mm256_castsi256_ps(_mm256_setr_epi32(0, 0, INT32_MIN, INT32_MIN, 0, 0, INT32_MIN, INT32_MIN)),
            _mm256_castsi256_ps(_mm256_setr_epi32(0, 0, 0, 0, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN)),
            _mm256_set1_ps(0.35355338f), _mm256_loadu_ps(c.feedbackGain)};
}

// What a step writes to the lines: the outputs through the 8x8 Hadamard matrix in Sylvester order
// (three butterfly stages), scaled by 1/sqrt(8) and each line's feedback gain, plus the input.
inline __m256 tankWrites(const TankMixLanes& t, __m256 outputs, __m256 input) noexcept
{
    // (o0 + o1, o0 − o1, o2 + o3, o2 − o3 | the same from o4 to o7)
    const __m256 stage1 = _mm256_add_ps(_mm256_permute_ps(outputs, _MM_SHUFFLE(2, 2, 0, 0)),
                                        _mm256_xor_ps(_mm256_permute_ps(outputs, _MM_SHUFFLE(3, 3, 1, 1)), t.flipOdd));
    // (s01 + s23, d01 + d23, s01 − s23, d01 − d23 | the same from o4 to o7)
    const __m256 stage2 = _mm256_add_ps(_mm256_permute_ps(stage1, _MM_SHUFFLE(1, 0, 1, 0)),
                                        _mm256_xor_ps(_mm256_permute_ps(stage1, _MM_SHUFFLE(3, 2, 3, 2)), t.flipHigh));
    // (a + b | a − b), with a the lower half of stage 2 and b the upper
    const __m256 mixed = _mm256_add_ps(_mm256_permute2f128_ps(stage2, stage2, 0x00),
                                       _mm256_xor_ps(_mm256_permute2f128_ps(stage2, stage2, 0x11), t.flipUpperHalf));
    return _mm256_add_ps(input, _mm256_mul_ps(_mm256_mul_ps(mixed, t.scale), t.feedbackGain));
}

// The values into each line's slot at the write positions.
inline void writeTank(float* lines, __m256i write, __m256 values) noexcept
{
    alignas(32) float written[lineCount];
    alignas(32) std::uint32_t slot[lineCount];
    _mm256_store_ps(written, values);
    _mm256_store_si256(reinterpret_cast<__m256i*>(slot),
                       _mm256_add_epi32(write, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lineOffsets))));
    for (int i = 0; i < lineCount; ++i)
        lines[slot[i]] = written[i];
}

inline __m256 nextWrite(const TankReadLanes& t, __m256 write) noexcept
{
    const __m256 next = _mm256_add_ps(write, t.one);
    return _mm256_andnot_ps(_mm256_cmp_ps(next, t.capacity, _CMP_GE_OS), next);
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

    __m256 phase = _mm256_loadu_ps(a.lfoPhase);
    __m256 damped = _mm256_loadu_ps(a.dampState);
    __m256 write = _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a.lineWrite)));

#if defined(__GNUC__)
#pragma GCC unroll 2
#endif
    for (int s = 0; s < count; ++s)
    {
        readTank(a.lines, read, write, phase, damped);
        _mm256_store_ps(b.lineOutput[s], damped);

        // (even, odd) repeated over the eight lanes
        const __m256 input = _mm256_castpd_ps(_mm256_broadcast_sd(reinterpret_cast<const double*>(b.lineInput[s])));
        const __m256 values = tankWrites(mix, damped, input);
        if constexpr (HoldWrites)
            _mm256_store_ps(b.lineWritten[s], values);
        else
            writeTank(a.lines, _mm256_cvttps_epi32(write), values);
        write = nextWrite(read, write);
    }

    _mm256_storeu_ps(a.lfoPhase, phase);
    _mm256_storeu_ps(a.dampState, damped);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(a.lineWrite), _mm256_cvttps_epi32(write));
}

// The same step one at a time, its state in memory (for batches of a few steps).
void readLines(AlgorithmT<2>& a, const StepConstants& k, float (&outputs)[lineCount]) noexcept
{
    __m256 phase = _mm256_loadu_ps(a.lfoPhase);
    __m256 damped = _mm256_loadu_ps(a.dampState);
    const __m256 write = _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a.lineWrite)));
    readTank(a.lines, tankReadLanes(a, k), write, phase, damped);
    _mm256_storeu_ps(a.lfoPhase, phase);
    _mm256_storeu_ps(a.dampState, damped);
    _mm256_storeu_ps(outputs, damped);
}

void feedLines(AlgorithmT<2>& a, const float (&outputs)[lineCount], float even, float odd) noexcept
{
    const __m256i write = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a.lineWrite));
    const __m256 input = _mm256_setr_ps(even, odd, even, odd, even, odd, even, odd);
    writeTank(a.lines, write, tankWrites(tankMixLanes(a.coefficients), _mm256_loadu_ps(outputs), input));
    const __m256i next = _mm256_add_epi32(write, _mm256_set1_epi32(1));
    const __m256i capacity = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lineCapacities));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(a.lineWrite),
                        _mm256_and_si256(_mm256_cmpgt_epi32(capacity, next), next));
}

} // namespace
} // namespace dovrasen::aaxdsp
