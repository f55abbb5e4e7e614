#pragma once

// The lane types with SSE2, which every x86-64 CPU has. Each operator is the one IEEE operation
// per lane; the lanes/Lanes.h comment lists what each type must offer.

#include "engine/Layout.h"

#include <cfloat>
#include <cstdint>
#include <emmintrin.h>

namespace dovrasen::aaxdsp {
namespace {
namespace sse2 {

// Two adjacent floats into the low two lanes (through __m64, which may alias anything; as float
// loads and stores, which the compiler keeps in vector registers).
inline __m128 loadPair(const float* at) noexcept
{
    return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(at));
}

inline void storePair(float* at, __m128 pair) noexcept
{
    _mm_storel_pi(reinterpret_cast<__m64*>(at), pair);
}

inline __m128 magnitudeOf(__m128 v) noexcept
{
    return _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
}

// A left and a right value that go through the same operations: the two low lanes of an SSE
// register (the upper two are never used).
struct Stereo
{
    __m128 lanes;

    Stereo(float left, float right) noexcept : lanes(_mm_unpacklo_ps(_mm_set_ss(left), _mm_set_ss(right))) {}
    explicit Stereo(__m128 both) noexcept : lanes(both) {}
    static Stereo load(const float (&pair)[2]) noexcept { return Stereo(loadPair(pair)); }
    static Stereo adjacent(const float* at) noexcept { return Stereo(loadPair(at)); }
    static Stereo gather(const float* left, const float* right) noexcept
    {
        return Stereo(_mm_unpacklo_ps(_mm_load_ss(left), _mm_load_ss(right)));
    }
    static Stereo both(const float* at) noexcept
    {
        const __m128 value = _mm_load_ss(at);
        return Stereo(_mm_unpacklo_ps(value, value));
    }
    void store(float (&pair)[2]) const noexcept { storePair(pair, lanes); }
    float left() const noexcept { return _mm_cvtss_f32(lanes); }
    float right() const noexcept { return _mm_cvtss_f32(_mm_shuffle_ps(lanes, lanes, _MM_SHUFFLE(1, 1, 1, 1))); }

    friend Stereo operator+(Stereo a, Stereo b) noexcept { return Stereo(_mm_add_ps(a.lanes, b.lanes)); }
    friend Stereo operator-(Stereo a, Stereo b) noexcept { return Stereo(_mm_sub_ps(a.lanes, b.lanes)); }
    friend Stereo operator*(Stereo a, Stereo b) noexcept { return Stereo(_mm_mul_ps(a.lanes, b.lanes)); }
    friend Stereo operator*(float a, Stereo b) noexcept { return Stereo(_mm_mul_ps(_mm_set1_ps(a), b.lanes)); }
    friend Stereo operator*(Stereo a, float b) noexcept { return Stereo(_mm_mul_ps(a.lanes, _mm_set1_ps(b))); }

    // The lanes with their signs flipped where asked (an exact negation).
    template <bool Left, bool Right>
    Stereo negated() const noexcept
    {
        const __m128 signs = _mm_castsi128_ps(_mm_setr_epi32(Left ? INT32_MIN : 0, Right ? INT32_MIN : 0, 0, 0));
        return Stereo(_mm_xor_ps(lanes, signs));
    }

    // sum += left² (each square formed in double precision), then, if both count, += right².
    template <bool BothLanes>
    void addSquaresTo(double& sum) const noexcept
    {
        const __m128d wide = _mm_cvtps_pd(lanes);
        const __m128d squares = _mm_mul_pd(wide, wide);
        sum += _mm_cvtsd_f64(squares);
        if constexpr (BothLanes)
            sum += _mm_cvtsd_f64(_mm_unpackhi_pd(squares, squares));
    }
};

// std::max(peak, std::abs(v)) on both lanes, which is "|v| if peak < |v|, else peak"; maxps
// keeps its second operand when the comparison fails, NaN included, just as std::max does.
inline Stereo maxMagnitude(Stereo peak, Stereo value) noexcept
{
    return Stereo(_mm_max_ps(magnitudeOf(value.lanes), peak.lanes));
}

// std::isfinite(v) ? v : 0 on every lane: |v| <= FLT_MAX is false for infinities and NaN.
inline __m128 finiteOrZero(__m128 value) noexcept
{
    return _mm_and_ps(_mm_cmple_ps(magnitudeOf(value), _mm_set1_ps(FLT_MAX)), value);
}

inline Stereo finiteOrZero(Stereo value) noexcept
{
    return Stereo(finiteOrZero(value.lanes));
}

// One quantity at eight consecutive steps, as two registers of four.
struct StepVector
{
    __m128 low;
    __m128 high;

    static StepVector load(const float* at) noexcept { return {_mm_loadu_ps(at), _mm_loadu_ps(at + 4)}; }
    void store(float* at) const noexcept
    {
        _mm_storeu_ps(at, low);
        _mm_storeu_ps(at + 4, high);
    }
    static StepVector all(float value) noexcept { return {_mm_set1_ps(value), _mm_set1_ps(value)}; }
    friend StepVector operator+(StepVector a, StepVector b) noexcept
    {
        return {_mm_add_ps(a.low, b.low), _mm_add_ps(a.high, b.high)};
    }
    friend StepVector operator-(StepVector a, StepVector b) noexcept
    {
        return {_mm_sub_ps(a.low, b.low), _mm_sub_ps(a.high, b.high)};
    }
    friend StepVector operator*(StepVector a, StepVector b) noexcept
    {
        return {_mm_mul_ps(a.low, b.low), _mm_mul_ps(a.high, b.high)};
    }
    friend StepVector finiteOrZero(StepVector v) noexcept { return {finiteOrZero(v.low), finiteOrZero(v.high)}; }

    // (first, second) of each step, step after step from `at` on.
    static void storePairs(float (*at)[2], StepVector first, StepVector second) noexcept
    {
        _mm_storeu_ps(at[0], _mm_unpacklo_ps(first.low, second.low));
        _mm_storeu_ps(at[2], _mm_unpackhi_ps(first.low, second.low));
        _mm_storeu_ps(at[4], _mm_unpacklo_ps(first.high, second.high));
        _mm_storeu_ps(at[6], _mm_unpackhi_ps(first.high, second.high));
    }

    // The reverse of storePairs.
    static void loadPairs(const float (*at)[2], StepVector& first, StepVector& second) noexcept
    {
        const __m128 steps01 = _mm_loadu_ps(at[0]), steps23 = _mm_loadu_ps(at[2]);
        const __m128 steps45 = _mm_loadu_ps(at[4]), steps67 = _mm_loadu_ps(at[6]);
        first = {_mm_shuffle_ps(steps01, steps23, _MM_SHUFFLE(2, 0, 2, 0)),
                 _mm_shuffle_ps(steps45, steps67, _MM_SHUFFLE(2, 0, 2, 0))};
        second = {_mm_shuffle_ps(steps01, steps23, _MM_SHUFFLE(3, 1, 3, 1)),
                  _mm_shuffle_ps(steps45, steps67, _MM_SHUFFLE(3, 1, 3, 1))};
    }

    // No masked loads and stores: a run's last steps go one at a time.
    static constexpr bool maskedAccess = false;

    // Steps s to s + 3 of the rows (eight values per step) into the eight runs, at index s: two
    // 4 × 4 transpositions.
    static constexpr bool halvedRows = false;
    static constexpr int transposedSteps = 4;
    static void transposeSteps(const float (*steps)[lineCount], float* const (&runs)[lineCount], int s) noexcept
    {
        for (int half = 0; half < lineCount; half += 4)
        {
            __m128 r0 = _mm_load_ps(steps[s] + half), r1 = _mm_load_ps(steps[s + 1] + half);
            __m128 r2 = _mm_load_ps(steps[s + 2] + half), r3 = _mm_load_ps(steps[s + 3] + half);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            _mm_storeu_ps(runs[half] + s, r0);
            _mm_storeu_ps(runs[half + 1] + s, r1);
            _mm_storeu_ps(runs[half + 2] + s, r2);
            _mm_storeu_ps(runs[half + 3] + s, r3);
        }
    }
};

} // namespace sse2
} // namespace
} // namespace dovrasen::aaxdsp
