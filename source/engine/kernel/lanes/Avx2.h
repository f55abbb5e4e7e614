#pragma once

// The lane types with AVX2: the stereo pair as with SSE2 (its instructions come out VEX-encoded in
// this compilation), eight steps in one register. Each operator is the one IEEE operation per lane.

#include "engine/kernel/lanes/Sse2.h"

#include <cfloat>
#include <immintrin.h>

#if !defined(__AVX2__)
#error "the AVX2 lanes need a compilation for AVX2"
#endif

namespace dovrasen::aaxdsp {
namespace {
namespace avx2 {

using sse2::loadPair;
using sse2::Stereo;
using sse2::storePair;

// One quantity at eight consecutive steps, one register.
struct StepVector
{
    __m256 lanes;

    static StepVector load(const float* at) noexcept { return {_mm256_loadu_ps(at)}; }
    void store(float* at) const noexcept { _mm256_storeu_ps(at, lanes); }
    static StepVector all(float value) noexcept { return {_mm256_set1_ps(value)}; }
    friend StepVector operator+(StepVector a, StepVector b) noexcept { return {_mm256_add_ps(a.lanes, b.lanes)}; }
    friend StepVector operator-(StepVector a, StepVector b) noexcept { return {_mm256_sub_ps(a.lanes, b.lanes)}; }
    friend StepVector operator*(StepVector a, StepVector b) noexcept { return {_mm256_mul_ps(a.lanes, b.lanes)}; }

    // v if |v| <= FLT_MAX (false for infinities and NaN), else 0.
    friend StepVector finiteOrZero(StepVector v) noexcept
    {
        const __m256 magnitude = _mm256_and_ps(v.lanes, _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)));
        return {_mm256_and_ps(_mm256_cmp_ps(magnitude, _mm256_set1_ps(FLT_MAX), _CMP_LE_OQ), v.lanes)};
    }

    // (first, second) of each step, step after step from `at` on.
    static void storePairs(float (*at)[2], StepVector first, StepVector second) noexcept
    {
        const __m256 low = _mm256_unpacklo_ps(first.lanes, second.lanes);  // steps 0, 1 | 4, 5
        const __m256 high = _mm256_unpackhi_ps(first.lanes, second.lanes); // steps 2, 3 | 6, 7
        _mm256_storeu_ps(at[0], _mm256_permute2f128_ps(low, high, 0x20));
        _mm256_storeu_ps(at[4], _mm256_permute2f128_ps(low, high, 0x31));
    }

    // The reverse of storePairs.
    static void loadPairs(const float (*at)[2], StepVector& first, StepVector& second) noexcept
    {
        const __m256 steps0123 = _mm256_loadu_ps(at[0]);
        const __m256 steps4567 = _mm256_loadu_ps(at[4]);
        // steps 0, 1, 4, 5 | 2, 3, 6, 7, then in order
        const __m256 firsts = _mm256_shuffle_ps(steps0123, steps4567, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 seconds = _mm256_shuffle_ps(steps0123, steps4567, _MM_SHUFFLE(3, 1, 3, 1));
        first.lanes = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(firsts), _MM_SHUFFLE(3, 1, 2, 0)));
        second.lanes = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(seconds), _MM_SHUFFLE(3, 1, 2, 0)));
    }

    // Masked loads and stores: the lanes a mask leaves out are neither read nor written, so a run's
    // last steps go as one vector.
    static constexpr bool maskedAccess = true;
    struct Mask
    {
        __m256i active;
    };
    // The first `count` lanes (0 < count < 8).
    static Mask firstLanes(int count) noexcept
    {
        return {_mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7))};
    }
    static StepVector load(const float* at, Mask mask) noexcept { return {_mm256_maskload_ps(at, mask.active)}; }
    void store(float* at, Mask mask) const noexcept { _mm256_maskstore_ps(at, mask.active, lanes); }

    // Steps s to s + 7 of the rows (eight values per step) into the eight runs, at index s: an
    // 8 × 8 transposition.
    static constexpr bool halvedRows = false;
    static constexpr int transposedSteps = 8;
    static void transposeSteps(const float (*steps)[lineCount], float* const (&runs)[lineCount], int s) noexcept
    {
        __m256 row[8];
        for (int r = 0; r < 8; ++r)
            row[r] = _mm256_load_ps(steps[s + r]);
        const __m256 t0 = _mm256_unpacklo_ps(row[0], row[1]), t1 = _mm256_unpackhi_ps(row[0], row[1]);
        const __m256 t2 = _mm256_unpacklo_ps(row[2], row[3]), t3 = _mm256_unpackhi_ps(row[2], row[3]);
        const __m256 t4 = _mm256_unpacklo_ps(row[4], row[5]), t5 = _mm256_unpackhi_ps(row[4], row[5]);
        const __m256 t6 = _mm256_unpacklo_ps(row[6], row[7]), t7 = _mm256_unpackhi_ps(row[6], row[7]);
        const __m256 u0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 u1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 u2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 u3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 u4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 u5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 u6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 u7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
        // u0 holds line 0 of steps 0-3 | line 4 of steps 0-3, u4 the same for steps 4-7; and so on.
        const __m256 low[4] = {u0, u1, u2, u3};
        const __m256 high[4] = {u4, u5, u6, u7};
        for (int i = 0; i < 4; ++i)
        {
            _mm256_storeu_ps(runs[i] + s, _mm256_permute2f128_ps(low[i], high[i], 0x20));
            _mm256_storeu_ps(runs[i + 4] + s, _mm256_permute2f128_ps(low[i], high[i], 0x31));
        }
    }
};

} // namespace avx2
} // namespace
} // namespace dovrasen::aaxdsp
