#pragma once

// The tank step with SSE2. A step is split in two: readLines (the modulated, interpolated, damped
// read of every line, which depends only on the tank's own state) and feedLines (matrix, input and
// write-back); TankStepByStep.h runs them for each step of a batch.
//
// Lines 0 to 3 and 4 to 7 run as two groups of four lanes, with the reference render's operations
// per line in the same order. The conditionals become selects:
// - max(1, m) is "1 if m < 1, else m" and min(longest, d) is "longest if d > longest, else d";
// - a wrap adds the capacity masked by "position < 0", and a masked 0 otherwise; adding +0
//   leaves a position unchanged because a position is never −0 (write − delay is +0 when the
//   two are equal);
// - the phase wrap subtracts a masked 1, and subtracting +0 changes nothing;
// - a − b is a + (−b) in IEEE arithmetic, so the butterflies negate lanes with a sign flip.
// No NaN can reach a comparison: phases, coefficients and positions are finite.

#include "engine/kernel/Batch.h"
#include "engine/kernel/tank/PairReadsSse2.h"

namespace dovrasen::aaxdsp {
namespace {

using sse2::twoPairs;

void readLines(AlgorithmT<2>& a, const StepConstants& k, float (&outputs)[lineCount]) noexcept
{
    const CoefficientPacket& c = a.coefficients;

    const __m128 zero = _mm_setzero_ps();
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 four = _mm_set1_ps(4.0f);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 depth = _mm_set1_ps(c.modDepth);
    const __m128 dampingCoef = _mm_set1_ps(c.dampingCoef);
    const __m128 oneMinusDamping = _mm_set1_ps(k.oneMinusDamping);
    const __m128i oneSlot = _mm_set1_epi32(1);

    for (int i = 0; i < lineCount; i += 4)
    {
        const __m128 phase = _mm_loadu_ps(a.lfoPhase + i);
        const __m128 tri = _mm_sub_ps(_mm_mul_ps(_mm_and_ps(_mm_sub_ps(phase, half), magnitude), four), one);
        const __m128 modulated = _mm_add_ps(_mm_mul_ps(tri, depth), _mm_loadu_ps(k.lineDelay + i));
        const __m128 delay = _mm_min_ps(_mm_loadu_ps(longestModulatedDelay + i), _mm_max_ps(one, modulated));

        const __m128 capacity = _mm_loadu_ps(lineCapacitiesF + i);
        const __m128i write = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.lineWrite + i));
        __m128 position = _mm_sub_ps(_mm_cvtepi32_ps(write), delay);
        position = _mm_add_ps(position, _mm_and_ps(_mm_cmplt_ps(position, zero), capacity));
        // capacity + a tiny negative position rounds up to the capacity itself, which is slot 0.
        position = _mm_andnot_ps(_mm_cmpge_ps(position, capacity), position);

        const __m128i i0 = _mm_cvttps_epi32(position);
        const __m128 fraction = _mm_sub_ps(position, _mm_cvtepi32_ps(i0));

        // Slots are never negative; unsigned, they index without a sign extension.
        alignas(16) std::uint32_t slot[4];
        const __m128i offset = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lineOffsets + i));
        _mm_store_si128(reinterpret_cast<__m128i*>(slot), _mm_add_epi32(i0, offset));
        // Only a read at a line's last slot wraps its second value to the first slot; one test
        // for all four lanes keeps the usual case to plain pair loads.
        const __m128i capacitySlots = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lineCapacities + i));
        const bool anyWraps = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_add_epi32(i0, oneSlot), capacitySlots)) != 0;
        const __m128 pairs01 = twoPairs(a.lines, i, slot[0], i + 1, slot[1], anyWraps);
        const __m128 pairs23 = twoPairs(a.lines, i + 2, slot[2], i + 3, slot[3], anyWraps);
        const __m128 first = _mm_shuffle_ps(pairs01, pairs23, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 second = _mm_shuffle_ps(pairs01, pairs23, _MM_SHUFFLE(3, 1, 3, 1));

        const __m128 advanced = _mm_add_ps(phase, _mm_loadu_ps(c.lfoIncrement + i));
        _mm_storeu_ps(a.lfoPhase + i, _mm_sub_ps(advanced, _mm_and_ps(_mm_cmpge_ps(advanced, one), one)));

        const __m128 sample = _mm_add_ps(first, _mm_mul_ps(_mm_sub_ps(second, first), fraction));
        const __m128 damped =
            _mm_add_ps(_mm_mul_ps(oneMinusDamping, sample), _mm_mul_ps(dampingCoef, _mm_loadu_ps(a.dampState + i)));
        _mm_storeu_ps(a.dampState + i, damped);
        _mm_storeu_ps(outputs + i, damped);
    }
}

// The second half: the mixing matrix, the input and the write-back of every line.
void feedLines(AlgorithmT<2>& a, const float (&outputs)[lineCount], float even, float odd) noexcept
{
    const CoefficientPacket& c = a.coefficients;

    // 8x8 Hadamard matrix in Sylvester order as three butterfly stages; scaled by 1/sqrt(8) below.
    const __m128 flipOdd = _mm_castsi128_ps(_mm_setr_epi32(0, INT32_MIN, 0, INT32_MIN));
    const __m128 flipHigh = _mm_castsi128_ps(_mm_setr_epi32(0, 0, INT32_MIN, INT32_MIN));
    __m128 stage2[2];
    for (int group = 0; group < 2; ++group)
    {
        const __m128 o = _mm_loadu_ps(outputs + group * 4);
        // (o0 + o1, o0 − o1, o2 + o3, o2 − o3)
        const __m128 stage1 = _mm_add_ps(_mm_shuffle_ps(o, o, _MM_SHUFFLE(2, 2, 0, 0)),
                                         _mm_xor_ps(_mm_shuffle_ps(o, o, _MM_SHUFFLE(3, 3, 1, 1)), flipOdd));
        // (s01 + s23, d01 + d23, s01 − s23, d01 − d23)
        stage2[group] = _mm_add_ps(_mm_shuffle_ps(stage1, stage1, _MM_SHUFFLE(1, 0, 1, 0)),
                                   _mm_xor_ps(_mm_shuffle_ps(stage1, stage1, _MM_SHUFFLE(3, 2, 3, 2)), flipHigh));
    }
    const __m128 mixed[2] = {_mm_add_ps(stage2[0], stage2[1]), _mm_sub_ps(stage2[0], stage2[1])};

    const __m128 input = _mm_setr_ps(even, odd, even, odd);
    const __m128 scale = _mm_set1_ps(0.35355338f);
    const __m128i oneSlot = _mm_set1_epi32(1);

    alignas(16) float written[lineCount];
    for (int group = 0; group < 2; ++group)
    {
        const int i = group * 4;
        const __m128 feedback = _mm_mul_ps(_mm_mul_ps(mixed[group], scale), _mm_loadu_ps(c.feedbackGain + i));
        _mm_store_ps(written + i, _mm_add_ps(input, feedback));
    }

    for (int i = 0; i < lineCount; ++i)
        a.lines[slotOf(lineOffsets[i] + a.lineWrite[i])] = written[i];

    for (int i = 0; i < lineCount; i += 4)
    {
        const __m128i next = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a.lineWrite + i)), oneSlot);
        const __m128i capacity = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lineCapacities + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a.lineWrite + i),
                         _mm_and_si128(_mm_cmplt_epi32(next, capacity), next));
    }
}

} // namespace
} // namespace dovrasen::aaxdsp

#include "engine/kernel/tank/TankStepByStep.h"
