#pragma once

// The host samples of a batch's whole groups with SSE2: groups of an even size two samples at a
// time in one register as (left 0, right 0, left 1, right 1), with the same operations per sample
// as the sample loop's one at a time:
// - the energy adds left 0, right 0, left 1, right 1 in that order, as the samples come;
// - each lane keeps its own running peak; the maximum of non-negative magnitudes does not depend
//   on the order they come in, and a NaN never enters (maxps keeps the peak), so folding the
//   lanes at the end gives the peaks the sample loop gives;
// - the group sum adds the samples in order; all but the group's last sample mix the held pair
//   from before the step, the last one the new pair.
// Groups of an odd size go one sample at a time (GroupsScalar.h).

#include "engine/kernel/groups/GroupsScalar.h"
#include "engine/kernel/lanes/Sse2.h"

namespace dovrasen::aaxdsp {
namespace {
namespace sse2 {

template <bool TwoChannels>
__m128 pairInput(const float* l, const float* r, int n) noexcept
{
    const __m128 leftPair = loadPair(l + n);
    return _mm_unpacklo_ps(leftPair, TwoChannels ? loadPair(r + n) : leftPair);
}

// Both lanes' peaks over the block so far, from per-lane peaks of (left, right, left, right).
inline Stereo foldedPeaks(__m128 peaks) noexcept
{
    return Stereo(_mm_max_ps(peaks, _mm_movehl_ps(peaks, peaks)));
}

// What collecting keeps in registers from group to group; read from the loop before the batch's
// groups and written back after them.
struct Collecting
{
    __m128 inputPeaks; // (left, right, left, right)
    double energy;
    __m128 collected; // the group's sum so far: empty again after every group
    int g;            // the next group
    int n;            // its first sample
};

template <typename Loop>
Collecting startCollecting(const Loop& loop, int n) noexcept
{
    return {_mm_movelh_ps(loop.meters.inputPeak.lanes, loop.meters.inputPeak.lanes), loop.meters.energy, loop.sum.lanes,
            0, n};
}

template <typename Loop>
void finishCollecting(Loop& loop, const Collecting& c) noexcept
{
    loop.sum = Stereo(c.collected);
    loop.count = 0;
    loop.meters.energy = c.energy;
    loop.meters.inputPeak = foldedPeaks(c.inputPeaks);
}

// The groups from c.g to `steps`, two samples at a time. (The state in locals for the loop: kept
// in the structure, the compiler reloads it after every store.)
template <int GroupSize, typename Loop>
void collectPairs(Loop& loop, Collecting& c, int steps) noexcept
{
    constexpr bool twoChannels = Loop::twoChannels;
    // Locals, since the stores below may alias anything as far as the compiler knows.
    const float* const l = loop.left;
    const float* const r = loop.right;
    __m128 inputPeaks = c.inputPeaks;
    double energy = c.energy;
    __m128 collected = c.collected;
    int n = c.n;
    int g = c.g;
    for (; g < steps; ++g)
    {
        for (int j = 0; j < GroupSize; j += 2, n += 2)
        {
            const __m128 in = pairInput<twoChannels>(l, r, n);
            const __m128d first = _mm_cvtps_pd(in);
            const __m128d second = _mm_cvtps_pd(_mm_movehl_ps(in, in));
            const __m128d firstSquares = _mm_mul_pd(first, first);
            const __m128d secondSquares = _mm_mul_pd(second, second);
            energy += _mm_cvtsd_f64(firstSquares);
            if constexpr (twoChannels)
                energy += _mm_cvtsd_f64(_mm_unpackhi_pd(firstSquares, firstSquares));
            energy += _mm_cvtsd_f64(secondSquares);
            if constexpr (twoChannels)
                energy += _mm_cvtsd_f64(_mm_unpackhi_pd(secondSquares, secondSquares));
            inputPeaks = _mm_max_ps(magnitudeOf(in), inputPeaks);
            collected = _mm_add_ps(_mm_add_ps(collected, in), _mm_movehl_ps(in, in));
        }
        loop.averageOf(Stereo(collected)).store(loop.batch.groupSum[g]);
        collected = _mm_setzero_ps();
    }
    c = {inputPeaks, energy, collected, g, n};
}

// The inputs of `steps` whole groups from sample n: measured and summed per group.
template <int GroupSize, typename Loop>
void collectGroups(Loop& loop, int n, int steps) noexcept
{
    if constexpr (GroupSize % 2 != 0)
    {
        scalar::collectGroups<GroupSize>(loop, n, steps);
    }
    else
    {
        Collecting c = startCollecting(loop, n);
        collectPairs<GroupSize>(loop, c, steps);
        finishCollecting(loop, c);
    }
}

// What writing the outputs keeps in registers from group to group.
struct Emitting
{
    __m128 outputPeaks; // (left, right, left, right)
    int g;
    int n;
};

template <typename Loop>
Emitting startEmitting(const Loop& loop, int n) noexcept
{
    return {_mm_movelh_ps(loop.meters.outputPeak.lanes, loop.meters.outputPeak.lanes), 0, n};
}

template <typename Loop>
void finishEmitting(Loop& loop, const Emitting& e) noexcept
{
    loop.meters.outputPeak = foldedPeaks(e.outputPeaks);
}

// The outputs of the groups from e.g to `steps`, two samples at a time.
template <int GroupSize, typename Loop>
void outputPairs(Loop& loop, Emitting& e, int steps) noexcept
{
    constexpr bool twoChannels = Loop::twoChannels;
    float* const l = loop.left;
    float* const r = loop.right;
    const __m128 dryBoth = _mm_movelh_ps(loop.dry.lanes, loop.dry.lanes);
    const __m128 gainBoth = _mm_movelh_ps(loop.gain.lanes, loop.gain.lanes);
    __m128 outputPeaks = e.outputPeaks;
    const auto outputTwo = [&](int at, __m128 wetTwo) noexcept {
        const __m128 in = pairInput<twoChannels>(l, r, at);
        const __m128 out = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(in, dryBoth), wetTwo), gainBoth);
        const __m128 outByChannel = _mm_shuffle_ps(out, out, _MM_SHUFFLE(3, 1, 2, 0)); // l0 l1 r0 r1
        storePair(l + at, outByChannel);
        if constexpr (twoChannels)
            storePair(r + at, _mm_movehl_ps(outByChannel, outByChannel));
        outputPeaks = _mm_max_ps(magnitudeOf(out), outputPeaks);
    };
    int n = e.n;
    int g = e.g;
    for (; g < steps; ++g, n += GroupSize)
    {
        // (wet before the step, wet before the step) up to the group's last two samples, then
        // (wet before the step, wet after it)
        const __m128 before = loadPair(loop.batch.wet[g]);
        for (int j = 0; j < GroupSize - 2; j += 2)
            outputTwo(n + j, _mm_movelh_ps(before, before));
        outputTwo(n + GroupSize - 2, _mm_loadu_ps(loop.batch.wet[g]));
    }
    e = {outputPeaks, g, n};
}

// The outputs of the same groups: each mixes the held pair from before its group's step, except
// the group's last sample, which mixes the step's new pair.
template <int GroupSize, typename Loop>
void outputGroups(Loop& loop, int n, int steps) noexcept
{
    if constexpr (GroupSize % 2 != 0)
    {
        scalar::outputGroups<GroupSize>(loop, n, steps);
    }
    else
    {
        Emitting e = startEmitting(loop, n);
        outputPairs<GroupSize>(loop, e, steps);
        finishEmitting(loop, e);
    }
}

} // namespace sse2
} // namespace
} // namespace dovrasen::aaxdsp
