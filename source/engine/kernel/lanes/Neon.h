#pragma once

// The lane types with NEON (64-bit ARM): the stereo pair in a 64-bit register, eight steps in two
// 128-bit ones. Each operator is the one IEEE operation per lane (no fused multiply-add: the build
// forbids contraction, and no intrinsic here fuses); the lanes/Lanes.h comment lists what each type
// must offer.

#include "engine/Layout.h"

#include <arm_neon.h>
#include <cfloat>
#include <cstdint>

#if !defined(__aarch64__)
#error "the NEON lanes are written for 64-bit ARM"
#endif

namespace dovrasen::aaxdsp {
namespace {
namespace neon {

// v where mask is set, +0 elsewhere.
inline float32x4_t keepWhere(uint32x4_t mask, float32x4_t v) noexcept
{
    return vreinterpretq_f32_u32(vandq_u32(mask, vreinterpretq_u32_f32(v)));
}

// v where mask is clear, +0 elsewhere.
inline float32x4_t zeroWhere(uint32x4_t mask, float32x4_t v) noexcept
{
    return vreinterpretq_f32_u32(vbicq_u32(vreinterpretq_u32_f32(v), mask));
}

// std::isfinite(v) ? v : 0 on every lane: |v| <= |FLT_MAX| (one absolute compare) is false for
// infinities and NaN. `largest` is FLT_MAX in every lane.
inline float32x4_t finiteOrZero(float32x4_t v, float32x4_t largest) noexcept
{
#if defined(__GNUC__) && !defined(__clang__)
    // GCC writes vcaleq as two magnitudes and a comparison, and makes it one instruction only
    // where neither magnitude is shared or taken before a loop; its builtin is the instruction.
    return keepWhere(__builtin_aarch64_facgev4sf_uss(largest, v), v);
#else
    return keepWhere(vcaleq_f32(v, largest), v);
#endif
}

inline float32x4_t finiteOrZero(float32x4_t v) noexcept
{
    return finiteOrZero(v, vdupq_n_f32(FLT_MAX));
}

// A left and a right value that go through the same operations: one 64-bit register.
struct Stereo
{
    float32x2_t lanes;

    Stereo(float left, float right) noexcept : lanes(vset_lane_f32(right, vdup_n_f32(left), 1)) {}
    explicit Stereo(float32x2_t both) noexcept : lanes(both) {}
    static Stereo load(const float (&pair)[2]) noexcept { return Stereo(vld1_f32(pair)); }
    static Stereo adjacent(const float* at) noexcept { return Stereo(vld1_f32(at)); }
    static Stereo gather(const float* left, const float* right) noexcept
    {
        return Stereo(vld1_lane_f32(right, vld1_dup_f32(left), 1));
    }
    static Stereo both(const float* at) noexcept { return Stereo(vld1_dup_f32(at)); }
    void store(float (&pair)[2]) const noexcept { vst1_f32(pair, lanes); }
    float left() const noexcept { return vget_lane_f32(lanes, 0); }
    float right() const noexcept { return vget_lane_f32(lanes, 1); }

    friend Stereo operator+(Stereo a, Stereo b) noexcept { return Stereo(vadd_f32(a.lanes, b.lanes)); }
    friend Stereo operator-(Stereo a, Stereo b) noexcept { return Stereo(vsub_f32(a.lanes, b.lanes)); }
    friend Stereo operator*(Stereo a, Stereo b) noexcept { return Stereo(vmul_f32(a.lanes, b.lanes)); }
    friend Stereo operator*(float a, Stereo b) noexcept { return Stereo(vmul_f32(vdup_n_f32(a), b.lanes)); }
    friend Stereo operator*(Stereo a, float b) noexcept { return Stereo(vmul_f32(a.lanes, vdup_n_f32(b))); }

    // The lanes with their signs flipped where asked (an exact negation).
    template <bool Left, bool Right>
    Stereo negated() const noexcept
    {
        const uint32x2_t signs = vset_lane_u32(Right ? 0x80000000u : 0u, vdup_n_u32(Left ? 0x80000000u : 0u), 1);
        return Stereo(vreinterpret_f32_u32(veor_u32(vreinterpret_u32_f32(lanes), signs)));
    }

    // sum += left² (each square formed in double precision), then, if both count, += right².
    template <bool BothLanes>
    void addSquaresTo(double& sum) const noexcept
    {
        const float64x2_t wide = vcvt_f64_f32(lanes);
        const float64x2_t squares = vmulq_f64(wide, wide);
        sum += vgetq_lane_f64(squares, 0);
        if constexpr (BothLanes)
            sum += vgetq_lane_f64(squares, 1);
    }
};

// std::max(peak, |v|) on both lanes, which is "|v| if peak < |v|, else peak" (a NaN |v| keeps the
// peak; FMAX would not do, it gives NaN for a NaN operand).
inline Stereo maxMagnitude(Stereo peak, Stereo value) noexcept
{
    const float32x2_t magnitude = vabs_f32(value.lanes);
    return Stereo(vbsl_f32(vclt_f32(peak.lanes, magnitude), magnitude, peak.lanes));
}

inline Stereo finiteOrZero(Stereo value) noexcept
{
    const uint32x2_t finite = vcale_f32(value.lanes, vdup_n_f32(FLT_MAX));
    return Stereo(vreinterpret_f32_u32(vand_u32(finite, vreinterpret_u32_f32(value.lanes))));
}

// One quantity at eight consecutive steps, as two registers of four.
struct StepVector
{
    float32x4_t low;
    float32x4_t high;

    static StepVector load(const float* at) noexcept { return {vld1q_f32(at), vld1q_f32(at + 4)}; }
    void store(float* at) const noexcept
    {
        vst1q_f32(at, low);
        vst1q_f32(at + 4, high);
    }
    static StepVector all(float value) noexcept { return {vdupq_n_f32(value), vdupq_n_f32(value)}; }
    friend StepVector operator+(StepVector a, StepVector b) noexcept
    {
        return {vaddq_f32(a.low, b.low), vaddq_f32(a.high, b.high)};
    }
    friend StepVector operator-(StepVector a, StepVector b) noexcept
    {
        return {vsubq_f32(a.low, b.low), vsubq_f32(a.high, b.high)};
    }
    friend StepVector operator*(StepVector a, StepVector b) noexcept
    {
        return {vmulq_f32(a.low, b.low), vmulq_f32(a.high, b.high)};
    }
    friend StepVector finiteOrZero(StepVector v) noexcept
    {
        return {neon::finiteOrZero(v.low), neon::finiteOrZero(v.high)};
    }

    // (first, second) of each step, step after step from `at` on: interleaving stores.
    static void storePairs(float (*at)[2], StepVector first, StepVector second) noexcept
    {
        vst2q_f32(at[0], (float32x4x2_t {{first.low, second.low}}));
        vst2q_f32(at[4], (float32x4x2_t {{first.high, second.high}}));
    }

    // The reverse of storePairs.
    static void loadPairs(const float (*at)[2], StepVector& first, StepVector& second) noexcept
    {
        const float32x4x2_t low = vld2q_f32(at[0]);
        const float32x4x2_t high = vld2q_f32(at[4]);
        first = {low.val[0], high.val[0]};
        second = {low.val[1], high.val[1]};
    }

    // No masked loads and stores: a run's last steps go one at a time.
    static constexpr bool maskedAccess = false;

    // The batch's rows in two halves (Batch.h, rowValue): four values per step, lines 0 to 3 and
    // lines 4 to 7, so that one structure load turns four steps of a half into four runs.
    static constexpr bool halvedRows = true;

    // Steps s to s + 7 of both halves (from `low` and `high` on) into the eight runs, at index s.
    static constexpr int transposedSteps = 8;
    static void transposeHalves(const float* low, const float* high, float* const (&runs)[lineCount], int s) noexcept
    {
        const float* const halves[2] = {low, high};
        for (int h = 0; h < 2; ++h)
        {
            const float32x4x4_t first = vld4q_f32(halves[h]);
            const float32x4x4_t second = vld4q_f32(halves[h] + 16);
            for (int k = 0; k < 4; ++k)
            {
                vst1q_f32(runs[4 * h + k] + s, first.val[k]);
                vst1q_f32(runs[4 * h + k] + s + 4, second.val[k]);
            }
        }
    }
};

} // namespace neon
} // namespace
} // namespace dovrasen::aaxdsp
