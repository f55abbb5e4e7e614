#pragma once

// The host samples of a batch's whole groups with NEON, four groups at a time: each register holds
// one frame of four consecutive groups (the structure loads and stores ld2/ld4 and st2/st4 sort
// the frames), with the same operations per sample as the sample loop's one at a time:
// - the energy adds each group's samples in order, left then right, frame after frame, each square
//   formed in double precision;
// - each lane keeps its own running peak; the maximum of non-negative magnitudes does not depend
//   on the order they come in, and a NaN never enters (the comparison is false for it), so folding
//   the lanes at the end gives the peaks the sample loop gives (largestMagnitude says more);
// - the group sum adds the frames in order to the sum so far (+0 for all but a group begun in an
//   earlier block); all but the group's last frame mix the held pair from before the step, the last
//   one the new pair.
// The groups left over, and groups of an odd size, go one sample at a time.

#include "engine/kernel/groups/GroupsScalar.h"
#include "engine/kernel/lanes/Neon.h"

namespace dovrasen::aaxdsp {
namespace {
namespace neon {

// Frame j of four groups of GroupSize frames from `at` on, in frames[j].
template <int GroupSize>
void loadFrames(const float* at, float32x4_t (&frames)[GroupSize]) noexcept
{
    if constexpr (GroupSize == 2)
    {
        const float32x4x2_t loaded = vld2q_f32(at);
        frames[0] = loaded.val[0];
        frames[1] = loaded.val[1];
    }
    else if constexpr (GroupSize == 4)
    {
        const float32x4x4_t loaded = vld4q_f32(at);
        for (int j = 0; j < 4; ++j)
            frames[j] = loaded.val[j];
    }
    else
    {
        static_assert(GroupSize == 8);
        // Each structure load takes two groups: frames j and j + 4 of both, then sorted out.
        const float32x4x4_t first = vld4q_f32(at);
        const float32x4x4_t second = vld4q_f32(at + 16);
        for (int j = 0; j < 4; ++j)
        {
            frames[j] = vuzp1q_f32(first.val[j], second.val[j]);
            frames[j + 4] = vuzp2q_f32(first.val[j], second.val[j]);
        }
    }
}

// The reverse of loadFrames.
template <int GroupSize>
void storeFrames(float* at, const float32x4_t (&frames)[GroupSize]) noexcept
{
    if constexpr (GroupSize == 2)
    {
        vst2q_f32(at, (float32x4x2_t {{frames[0], frames[1]}}));
    }
    else if constexpr (GroupSize == 4)
    {
        vst4q_f32(at, (float32x4x4_t {{frames[0], frames[1], frames[2], frames[3]}}));
    }
    else
    {
        static_assert(GroupSize == 8);
        float32x4x4_t first, second;
        for (int j = 0; j < 4; ++j)
        {
            first.val[j] = vzip1q_f32(frames[j], frames[j + 4]);
            second.val[j] = vzip2q_f32(frames[j], frames[j + 4]);
        }
        vst4q_f32(at, first);
        vst4q_f32(at + 16, second);
    }
}

// The running peaks of four lanes keep the sample itself, not its magnitude: the one of largest
// magnitude so far (an absolute comparison, which is false for a NaN, and a bit select, with no
// magnitude taken per sample). The lanes start at +0; the block's peak before is taken in when
// they are folded: std::max(before, |lane|) lane by lane, which gives what taking the magnitudes
// one after the other gives (the top of this file says why).
inline float32x4_t largestMagnitude(float32x4_t peaks, float32x4_t v) noexcept
{
    const uint32x4_t larger = vcagtq_f32(v, peaks);
#if defined(__GNUC__)
    // The select into the peaks' own register (BIT): left to itself the compiler selects into the
    // comparison's register and copies the result back.
    __asm__("bit %0.16b, %1.16b, %2.16b" : "+w"(peaks) : "w"(v), "w"(larger));
    return peaks;
#else
    return vbslq_f32(larger, v, peaks);
#endif
}

inline float foldedPeak(float before, float32x4_t lanes) noexcept
{
    const float32x4_t magnitudes = vabsq_f32(lanes);
    float peak = before;
    for (const float lane : {vgetq_lane_f32(magnitudes, 0), vgetq_lane_f32(magnitudes, 1),
                             vgetq_lane_f32(magnitudes, 2), vgetq_lane_f32(magnitudes, 3)})
        peak = std::max(peak, lane);
    return peak;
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
        constexpr bool twoChannels = Loop::twoChannels;
        int g = 0;
        if (steps >= 4)
        {
            // Locals, since the stores below may alias anything as far as the compiler knows.
            const float* const l = loop.left;
            const float* const r = loop.right;
            double energy = loop.meters.energy;
            float32x4_t peakLeft = vdupq_n_f32(0.0f);
            float32x4_t peakRight = vdupq_n_f32(0.0f);
            const float32x4_t groupScale = vdupq_n_f32(loop.k.groupScale);
            const float32x4_t largest = vdupq_n_f32(FLT_MAX);
            // Four groups from sample n, each group's sum starting from `carried`.
            const auto fourGroups = [&](float32x4_t carriedLeft, float32x4_t carriedRight) noexcept {
                float32x4_t left[GroupSize], right[GroupSize];
                loadFrames<GroupSize>(l + n, left);
                if constexpr (twoChannels)
                    loadFrames<GroupSize>(r + n, right);
                else
                    for (int j = 0; j < GroupSize; ++j)
                        right[j] = left[j];

                // Squares in double precision, added group by group, frame by frame.
                float64x2_t squaresLeft[2][GroupSize], squaresRight[2][GroupSize];
                for (int j = 0; j < GroupSize; ++j)
                {
                    const float64x2_t low = vcvt_f64_f32(vget_low_f32(left[j]));
                    const float64x2_t high = vcvt_high_f64_f32(left[j]);
                    squaresLeft[0][j] = vmulq_f64(low, low);
                    squaresLeft[1][j] = vmulq_f64(high, high);
                    if constexpr (twoChannels)
                    {
                        const float64x2_t lowRight = vcvt_f64_f32(vget_low_f32(right[j]));
                        const float64x2_t highRight = vcvt_high_f64_f32(right[j]);
                        squaresRight[0][j] = vmulq_f64(lowRight, lowRight);
                        squaresRight[1][j] = vmulq_f64(highRight, highRight);
                    }
                }
                const auto addGroup = [&](int half, auto lane) noexcept {
                    for (int j = 0; j < GroupSize; ++j)
                    {
                        energy += vgetq_lane_f64(squaresLeft[half][j], decltype(lane)::value);
                        if constexpr (twoChannels)
                            energy += vgetq_lane_f64(squaresRight[half][j], decltype(lane)::value);
                    }
                };
                addGroup(0, std::integral_constant<int, 0>());
                addGroup(0, std::integral_constant<int, 1>());
                addGroup(1, std::integral_constant<int, 0>());
                addGroup(1, std::integral_constant<int, 1>());

                float32x4_t sumLeft = carriedLeft, sumRight = carriedRight;
                for (int j = 0; j < GroupSize; ++j)
                {
                    peakLeft = largestMagnitude(peakLeft, left[j]);
                    peakRight = largestMagnitude(peakRight, right[j]);
                    sumLeft = vaddq_f32(sumLeft, left[j]);
                    sumRight = vaddq_f32(sumRight, right[j]);
                }
                // Each group's sum into the batch as its average (see averageOf), as (left, right).
                const float32x4_t averageLeft = finiteOrZero(vmulq_f32(sumLeft, groupScale), largest);
                const float32x4_t averageRight = finiteOrZero(vmulq_f32(sumRight, groupScale), largest);
                vst2q_f32(loop.batch.groupSum[g], (float32x4x2_t {{averageLeft, averageRight}}));
                g += 4;
                n += 4 * GroupSize;
            };
            // The first group adds to the running sum (a group begun in an earlier block), every
            // other one to +0.
            fourGroups(vsetq_lane_f32(loop.sum.left(), vdupq_n_f32(0.0f), 0),
                       vsetq_lane_f32(loop.sum.right(), vdupq_n_f32(0.0f), 0));
            while (g + 4 <= steps)
                fourGroups(vdupq_n_f32(0.0f), vdupq_n_f32(0.0f));
            loop.meters.energy = energy;
            loop.meters.inputPeak = Stereo(foldedPeak(loop.meters.inputPeak.left(), peakLeft),
                                           foldedPeak(loop.meters.inputPeak.right(), peakRight));
            loop.sum = Stereo(0.0f, 0.0f);
            loop.count = 0;
        }
        scalar::collectGroups<GroupSize>(loop, n, steps, g);
    }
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
        constexpr bool twoChannels = Loop::twoChannels;
        int g = 0;
        if (steps >= 4)
        {
            float* const l = loop.left;
            float* const r = loop.right;
            const float32x4_t dry = vdupq_n_f32(loop.dry.left());
            const float32x4_t gain = vdupq_n_f32(loop.gain.left());
            float32x4_t peakLeft = vdupq_n_f32(0.0f);
            float32x4_t peakRight = vdupq_n_f32(0.0f);
            for (; g + 4 <= steps; g += 4, n += 4 * GroupSize)
            {
                float32x4_t left[GroupSize], right[GroupSize];
                loadFrames<GroupSize>(l + n, left);
                if constexpr (twoChannels)
                    loadFrames<GroupSize>(r + n, right);
                else
                    for (int j = 0; j < GroupSize; ++j)
                        right[j] = left[j];
                // The wet pairs of steps g to g + 3 from before each step, and after it.
                const float32x4x2_t before = vld2q_f32(loop.batch.wet[g]);
                const float32x4x2_t after = vld2q_f32(loop.batch.wet[g + 1]);
                for (int j = 0; j < GroupSize; ++j)
                {
                    const bool last = j == GroupSize - 1;
                    left[j] = vmulq_f32(vaddq_f32(vmulq_f32(left[j], dry), last ? after.val[0] : before.val[0]), gain);
                    right[j] =
                        vmulq_f32(vaddq_f32(vmulq_f32(right[j], dry), last ? after.val[1] : before.val[1]), gain);
                    peakLeft = largestMagnitude(peakLeft, left[j]);
                    peakRight = largestMagnitude(peakRight, right[j]);
                }
                storeFrames<GroupSize>(l + n, left);
                if constexpr (twoChannels)
                    storeFrames<GroupSize>(r + n, right);
            }
            loop.meters.outputPeak = Stereo(foldedPeak(loop.meters.outputPeak.left(), peakLeft),
                                            foldedPeak(loop.meters.outputPeak.right(), peakRight));
            loop.wet = Stereo::load(loop.batch.wet[g]);
        }
        scalar::outputGroups<GroupSize>(loop, n, steps, g);
    }
}

} // namespace neon
} // namespace
} // namespace dovrasen::aaxdsp
