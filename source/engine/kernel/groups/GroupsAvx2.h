#pragma once

// The host samples of a batch's whole groups with AVX2: eight frames at a time, which hold four
// groups of two (the group size up to 48 kHz), two of four (88.2 and 96 kHz) or one of eight (176.4
// and 192 kHz); the groups left over and the odd sizes as with SSE2 (GroupsSse2.h, which says why
// the results are the sample loop's).

#include "engine/kernel/groups/GroupsSse2.h"
#include "engine/kernel/lanes/Avx2.h"

namespace dovrasen::aaxdsp {
namespace {
namespace avx2 {

// Eight frames of both channels paired as (left, right): frames 0, 1 | 4, 5 and 2, 3 | 6, 7.
template <bool TwoChannels>
inline void eightFrames(const float* l, const float* r, int n, __m256& frames0145, __m256& frames2367) noexcept
{
    const __m256 leftEight = _mm256_loadu_ps(l + n);
    const __m256 rightEight = TwoChannels ? _mm256_loadu_ps(r + n) : leftEight;
    frames0145 = _mm256_unpacklo_ps(leftEight, rightEight);
    frames2367 = _mm256_unpackhi_ps(leftEight, rightEight);
}

// The low (left, right) pair of each 128-bit half, as one value of double width: the order
// (left, right) is kept.
inline __m256 lowPairs(__m256 v) noexcept
{
    return _mm256_castpd_ps(_mm256_movedup_pd(_mm256_castps_pd(v)));
}

inline __m256 highPairs(__m256 v) noexcept
{
    return _mm256_castpd_ps(_mm256_permute_pd(_mm256_castps_pd(v), 0xf));
}

// The inputs of `steps` whole groups from sample n: measured and summed per group.
template <int GroupSize, typename Loop>
void collectGroups(Loop& loop, int n, int steps) noexcept
{
    if constexpr (GroupSize != 2 && GroupSize != 4 && GroupSize != 8)
    {
        sse2::collectGroups<GroupSize>(loop, n, steps);
    }
    else
    {
        constexpr bool twoChannels = Loop::twoChannels;
        constexpr int groupsPerTurn = 8 / GroupSize;
        sse2::Collecting c = sse2::startCollecting(loop, n);
        // Locals, since the stores below may alias anything as far as the compiler knows.
        const float* const l = loop.left;
        const float* const r = loop.right;

        // Eight frames of each channel are paired as (left, right) in two registers, frames
        // 0, 1 | 4, 5 and 2, 3 | 6, 7, whose halves, taken in that order, give the samples in the
        // order the energy adds them; the squares go through memory so that each addition takes
        // its operand straight from there.
        __m256 peaks = _mm256_insertf128_ps(_mm256_castps128_ps256(c.inputPeaks), c.inputPeaks, 1);
        const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
        // Each group's sum goes into the batch as its average (see averageOf).
        const StepVector groupScale = StepVector::all(loop.k.groupScale);
        // What the first group adds to: the batch's running sum, then nothing (in each half that
        // holds a group's first frame).
        __m256 carried = _mm256_insertf128_ps(_mm256_setzero_ps(), _mm_movelh_ps(c.collected, _mm_setzero_ps()), 0);
        alignas(32) double squares[16];
        const auto squaresOf = [](__m128 samples) noexcept {
            const __m256d wide = _mm256_cvtps_pd(samples);
            return _mm256_mul_pd(wide, wide);
        };
        for (; c.g + groupsPerTurn <= steps; c.g += groupsPerTurn, c.n += 8)
        {
            __m256 frames0145, frames2367;
            eightFrames<twoChannels>(l, r, c.n, frames0145, frames2367);

            _mm256_store_pd(squares, squaresOf(_mm256_castps256_ps128(frames0145)));
            _mm256_store_pd(squares + 4, squaresOf(_mm256_castps256_ps128(frames2367)));
            _mm256_store_pd(squares + 8, squaresOf(_mm256_extractf128_ps(frames0145, 1)));
            _mm256_store_pd(squares + 12, squaresOf(_mm256_extractf128_ps(frames2367, 1)));
#if defined(__GNUC__)
            // Left alone, the compiler takes each square out of its register with a shuffle
            // instead (twelve more instructions); this makes it read them back from memory.
            __asm__("" : "+m"(squares));
#endif
            for (int i = 0; i < 16; i += twoChannels ? 1 : 2)
                c.energy += squares[i];

            peaks = _mm256_max_ps(_mm256_and_ps(frames0145, magnitude), peaks);
            peaks = _mm256_max_ps(_mm256_and_ps(frames2367, magnitude), peaks);

            if constexpr (GroupSize == 2)
            {
                // Each group's first frame, then its second: frames 0, 2 | 4, 6 and 1, 3 | 5, 7.
                const __m256 firstFrames = _mm256_shuffle_ps(frames0145, frames2367, _MM_SHUFFLE(1, 0, 1, 0));
                const __m256 secondFrames = _mm256_shuffle_ps(frames0145, frames2367, _MM_SHUFFLE(3, 2, 3, 2));
                const __m256 sums = _mm256_add_ps(_mm256_add_ps(carried, firstFrames), secondFrames);
                _mm256_storeu_ps(loop.batch.groupSum[c.g], finiteOrZero(StepVector {sums} * groupScale).lanes);
            }
            else if constexpr (GroupSize == 4)
            {
                // Frames 0 to 3 in the lower half, 4 to 7 in the upper: each half's low pair holds
                // its group's sum.
                __m256 sums = _mm256_add_ps(carried, frames0145);
                sums = _mm256_add_ps(sums, highPairs(frames0145));
                sums = _mm256_add_ps(sums, frames2367);
                sums = _mm256_add_ps(sums, highPairs(frames2367));
                const __m256 averages = finiteOrZero(StepVector {sums} * groupScale).lanes;
                sse2::storePair(loop.batch.groupSum[c.g], _mm256_castps256_ps128(averages));
                sse2::storePair(loop.batch.groupSum[c.g + 1], _mm256_extractf128_ps(averages, 1));
            }
            else
            {
                // Frames 0 to 7 of one group, one pair after the other.
                const __m128 low0145 = _mm256_castps256_ps128(frames0145);
                const __m128 low2367 = _mm256_castps256_ps128(frames2367);
                const __m128 high0145 = _mm256_extractf128_ps(frames0145, 1);
                const __m128 high2367 = _mm256_extractf128_ps(frames2367, 1);
                __m128 sum = _mm_add_ps(_mm256_castps256_ps128(carried), low0145);
                sum = _mm_add_ps(sum, _mm_movehl_ps(low0145, low0145));
                sum = _mm_add_ps(sum, low2367);
                sum = _mm_add_ps(sum, _mm_movehl_ps(low2367, low2367));
                sum = _mm_add_ps(sum, high0145);
                sum = _mm_add_ps(sum, _mm_movehl_ps(high0145, high0145));
                sum = _mm_add_ps(sum, high2367);
                sum = _mm_add_ps(sum, _mm_movehl_ps(high2367, high2367));
                loop.averageOf(Stereo(sum)).store(loop.batch.groupSum[c.g]);
            }
            carried = _mm256_setzero_ps();
            c.collected = _mm_setzero_ps();
        }
        c.inputPeaks = _mm_max_ps(_mm256_castps256_ps128(peaks), _mm256_extractf128_ps(peaks, 1));

        sse2::collectPairs<GroupSize>(loop, c, steps);
        sse2::finishCollecting(loop, c);
    }
}

// The outputs of the same groups: each mixes the held pair from before its group's step, except
// the group's last sample, which mixes the step's new pair.
template <int GroupSize, typename Loop>
void outputGroups(Loop& loop, int n, int steps) noexcept
{
    if constexpr (GroupSize != 2 && GroupSize != 4 && GroupSize != 8)
    {
        sse2::outputGroups<GroupSize>(loop, n, steps);
    }
    else
    {
        constexpr bool twoChannels = Loop::twoChannels;
        constexpr int groupsPerTurn = 8 / GroupSize;
        sse2::Emitting e = sse2::startEmitting(loop, n);
        float* const l = loop.left;
        float* const r = loop.right;

        const __m256 dryAll = _mm256_set1_ps(loop.dry.left());
        const __m256 gainAll = _mm256_set1_ps(loop.gain.left());
        const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
        __m256 peaks = _mm256_castps128_ps256(e.outputPeaks);
        peaks = _mm256_insertf128_ps(peaks, e.outputPeaks, 1);
        for (; e.g + groupsPerTurn <= steps; e.g += groupsPerTurn, e.n += 8)
        {
            __m256 in0145, in2367;
            eightFrames<twoChannels>(l, r, e.n, in0145, in2367);
            // The wet pair each frame mixes, paired as the frames are.
            __m256 wet0145, wet2367;
            if constexpr (GroupSize == 2)
            {
                // Frames 0, 1 | 4, 5 mix the wet pairs of steps g to g + 3 from before each step,
                // as a group's first frame does, and after it, as its second does; frames
                // 2, 3 | 6, 7 those of g + 1 to g + 4.
                wet0145 = _mm256_loadu_ps(loop.batch.wet[e.g]);
                wet2367 = _mm256_loadu_ps(loop.batch.wet[e.g + 1]);
            }
            else if constexpr (GroupSize == 4)
            {
                // Groups g (frames 0 to 3) and g + 1 (4 to 7): before, before, before, after.
                wet2367 = _mm256_loadu2_m128(loop.batch.wet[e.g + 1], loop.batch.wet[e.g]);
                wet0145 = lowPairs(wet2367);
            }
            else
            {
                // One group: before for all but frame 7.
                wet0145 = _mm256_castpd_ps(_mm256_broadcast_sd(reinterpret_cast<const double*>(loop.batch.wet[e.g])));
                const __m256 after =
                    _mm256_castpd_ps(_mm256_broadcast_sd(reinterpret_cast<const double*>(loop.batch.wet[e.g + 1])));
                wet2367 = _mm256_blend_ps(wet0145, after, 0xc0);
            }
            const __m256 out0145 = _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(in0145, dryAll), wet0145), gainAll);
            const __m256 out2367 = _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(in2367, dryAll), wet2367), gainAll);
            _mm256_storeu_ps(l + e.n, _mm256_shuffle_ps(out0145, out2367, _MM_SHUFFLE(2, 0, 2, 0)));
            if constexpr (twoChannels)
                _mm256_storeu_ps(r + e.n, _mm256_shuffle_ps(out0145, out2367, _MM_SHUFFLE(3, 1, 3, 1)));
            peaks = _mm256_max_ps(_mm256_and_ps(out0145, magnitude), peaks);
            peaks = _mm256_max_ps(_mm256_and_ps(out2367, magnitude), peaks);
        }
        e.outputPeaks = _mm_max_ps(_mm256_castps256_ps128(peaks), _mm256_extractf128_ps(peaks, 1));

        sse2::outputPairs<GroupSize>(loop, e, steps);
        sse2::finishEmitting(loop, e);
    }
}

} // namespace avx2
} // namespace
} // namespace dovrasen::aaxdsp
