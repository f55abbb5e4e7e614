/*
 * Plain C++ lane types for targets without vector instructions: Stereo keeps a left and a right
 * float, StepVector an array of eight, and each operator applies the single-precision IEEE
 * operation to each lane separately. StepVector's arithmetic all goes through one per-lane helper.
 * It has no masked access, and its transposition moves one step per call.
 */
#pragma once

// The lane types in plain C++, for targets without a lane set of their own: each lane is a float
// and each operator the one IEEE operation per lane.

#include "engine/Layout.h"

#include <algorithm>
#include <cmath>

namespace dovrasen::aaxdsp {
namespace {
namespace scalar {

struct Stereo
{
    float l;
    float r;

    Stereo(float left, float right) noexcept : l(left), r(right) {}
    static Stereo load(const float (&pair)[2]) noexcept { return {pair[0], pair[1]}; }
    static Stereo adjacent(const float* at) noexcept { return {at[0], at[1]}; }
    static Stereo gather(const float* left, const float* right) noexcept { return {*left, *right}; }
    static Stereo both(const float* at) noexcept { return {*at, *at}; }
    void store(float (&pair)[2]) const noexcept
    {
        pair[0] = l;
        pair[1] = r;
    }
    float left() const noexcept { return l; }
    float right() const noexcept { return r; }

    friend Stereo operator+(Stereo a, Stereo b) noexcept { return {a.l + b.l, a.r + b.r}; }
    friend Stereo operator-(Stereo a, Stereo b) noexcept { return {a.l - b.l, a.r - b.r}; }
    friend Stereo operator*(Stereo a, Stereo b) noexcept { return {a.l * b.l, a.r * b.r}; }
    friend Stereo operator*(float a, Stereo b) noexcept { return {a * b.l, a * b.r}; }
    friend Stereo operator*(Stereo a, float b) noexcept { return {a.l * b, a.r * b}; }

    // Unary minus on a float flips only the sign bit, so the negation is exact for zeros,
    // infinities and NaN too.
    template <bool Left, bool Right>
    Stereo negated() const noexcept
    {
        return {Left ? -l : l, Right ? -r : r};
    }

    // A product of two floats widened to double is exact, since 24-bit significands give at most
    // 48 bits, so only the additions to sum round.
    template <bool BothLanes>
    void addSquaresTo(double& sum) const noexcept
    {
        sum += static_cast<double>(l) * static_cast<double>(l);
        if constexpr (BothLanes)
            sum += static_cast<double>(r) * static_cast<double>(r);
    }
};

// std::max(peak, |v|) returns peak unless peak < |v|. A NaN |v| makes that comparison false, so
// the peak is kept.
inline Stereo maxMagnitude(Stereo peak, Stereo value) noexcept
{
    return {std::max(peak.l, std::abs(value.l)), std::max(peak.r, std::abs(value.r))};
}

// std::isfinite is false for both infinities and NaN, and those become 0.0f.
inline float finiteOrZero(float value) noexcept
{
    return std::isfinite(value) ? value : 0.0f;
}

inline Stereo finiteOrZero(Stereo value) noexcept
{
    return {finiteOrZero(value.l), finiteOrZero(value.r)};
}

struct StepVector
{
    float lanes[8];

    // Writes all eight lanes of result, so its uninitialized start is never read.
    template <typename Operation>
    static StepVector each(StepVector a, StepVector b, Operation operation) noexcept
    {
        StepVector result;
        for (int i = 0; i < 8; ++i)
            result.lanes[i] = operation(a.lanes[i], b.lanes[i]);
        return result;
    }

    static StepVector load(const float* at) noexcept
    {
        StepVector result;
        for (int i = 0; i < 8; ++i)
            result.lanes[i] = at[i];
        return result;
    }
    void store(float* at) const noexcept
    {
        for (int i = 0; i < 8; ++i)
            at[i] = lanes[i];
    }
    static StepVector all(float value) noexcept
    {
        StepVector result;
        for (float& lane : result.lanes)
            lane = value;
        return result;
    }
    friend StepVector operator+(StepVector a, StepVector b) noexcept
    {
        return each(a, b, [](float x, float y) { return x + y; });
    }
    friend StepVector operator-(StepVector a, StepVector b) noexcept
    {
        return each(a, b, [](float x, float y) { return x - y; });
    }
    friend StepVector operator*(StepVector a, StepVector b) noexcept
    {
        return each(a, b, [](float x, float y) { return x * y; });
    }
    friend StepVector finiteOrZero(StepVector v) noexcept
    {
        // Passes v twice only to fit each's two-operand form; the second operand is ignored.
        return each(v, v, [](float x, float) { return finiteOrZero(x); });
    }

    // at must have room for eight pairs: pair i gets (first lane i, second lane i).
    static void storePairs(float (*at)[2], StepVector first, StepVector second) noexcept
    {
        for (int i = 0; i < 8; ++i)
        {
            at[i][0] = first.lanes[i];
            at[i][1] = second.lanes[i];
        }
    }

    static void loadPairs(const float (*at)[2], StepVector& first, StepVector& second) noexcept
    {
        for (int i = 0; i < 8; ++i)
        {
            first.lanes[i] = at[i][0];
            second.lanes[i] = at[i][1];
        }
    }

    // No Mask, firstLanes or masked load and store exist here, so a run's last steps go one at a
    // time.
    static constexpr bool maskedAccess = false;

    static constexpr bool halvedRows = false;
    // One step per call: row s of steps is spread so that line i's value lands at runs[i][s].
    static constexpr int transposedSteps = 1;
    static void transposeSteps(const float (*steps)[lineCount], float* const (&runs)[lineCount], int s) noexcept
    {
        for (int i = 0; i < lineCount; ++i)
            runs[i][s] = steps[s][i];
    }
};

} // namespace scalar
} // namespace
} // namespace dovrasen::aaxdsp
