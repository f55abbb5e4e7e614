#pragma once

// The sample loop of the fast render: every host sample's input measured and added to its group,
// a batch of engine steps for the groups a block completes (EngineStep.h), every sample's output
// mixed from its dry input and the held wet pair; bypass and pass-through. renderAnyLayout is the
// whole render of one block, which each compilation of the kernel (Render*.cpp) exports.

#include "engine/kernel/EngineStep.h"
#include "engine/kernel/groups/GroupPasses.h"

#include <type_traits>

namespace dovrasen::aaxdsp {
namespace {

// The block's measurements, kept in locals so that writing the audio (float stores that could
// alias them as far as the compiler knows) does not force them through memory.
struct Meters
{
    double energy;
    Stereo inputPeak;
    Stereo outputPeak;

    explicit Meters(const BlockLevels& levels) noexcept
        : energy(levels.energy),
          inputPeak(levels.inputPeak[0], levels.inputPeak[1]),
          outputPeak(levels.outputPeak[0], levels.outputPeak[1])
    {
    }

    void store(BlockLevels& levels) const noexcept
    {
        levels.energy = energy;
        levels.inputPeak[0] = inputPeak.left();
        levels.inputPeak[1] = inputPeak.right();
        levels.outputPeak[0] = outputPeak.left();
        levels.outputPeak[1] = outputPeak.right();
    }

    // Energy left then right (right only with two channels), then the peaks.
    template <bool TwoChannels>
    void input(Stereo in) noexcept
    {
        in.addSquaresTo<TwoChannels>(energy);
        inputPeak = maxMagnitude(inputPeak, in);
    }

    void output(Stereo out) noexcept { outputPeak = maxMagnitude(outputPeak, out); }
};

// One host sample's input; with one channel the left input also feeds the right path.
template <bool TwoChannels>
Stereo input(const float* left, const float* right, int n) noexcept
{
    return Stereo::gather(left + n, TwoChannels ? right + n : left + n);
}

// Bypass and pass-through: the output is the input, only the meters see it.
template <bool TwoChannels>
void measureUnchanged(const float* left, const float* right, int numSamples, Meters& meters) noexcept
{
    for (int n = 0; n < numSamples; ++n)
    {
        const Stereo in = input<TwoChannels>(left, right, n);
        meters.input<TwoChannels>(in);
        meters.output(in);
    }
}

// The sample loop with the engine running. Its state lives in locals for the whole block; the
// members are read at the start and written back at the end.
template <bool TwoChannels>
struct RunningLoop
{
    static constexpr bool twoChannels = TwoChannels;

    AlgorithmT<2>& a;
    const StepConstants& k;
    float* const left;
    float* const right;
    Meters& meters;
    const std::int32_t groupSize;
    const Stereo mix;
    const Stereo dry;
    const Stereo gain;
    Stereo sum;
    std::int32_t count;
    Stereo wet; // the held wet pair times mix, as every sample's mix forms it
    StepBatch batch;

    RunningLoop(AlgorithmT<2>& algorithm, float* l, float* r, Meters& m) noexcept
        : a(algorithm),
          k(algorithm.stepConstants),
          left(l),
          right(r),
          meters(m),
          groupSize(algorithm.coefficients.decimationFactor),
          mix(algorithm.coefficients.mix, algorithm.coefficients.mix),
          dry(1.0f - algorithm.coefficients.mix, 1.0f - algorithm.coefficients.mix),
          gain(algorithm.coefficients.outputGain, algorithm.coefficients.outputGain),
          sum(algorithm.decimationSum[0], algorithm.decimationSum[1]),
          count(algorithm.decimationCount),
          wet(Stereo::load(algorithm.heldWet) * mix)
    {
    }

    void finish() noexcept
    {
        sum.store(a.decimationSum);
        a.decimationCount = count;
        syncRightPositions(a);
    }

    // Sample n's input; with one channel the left input also feeds the right path.
    Stereo inputAt(int n) const noexcept { return input<TwoChannels>(left, right, n); }

    // Measures sample n and adds it to the group.
    Stereo collect(int n) noexcept
    {
        const Stereo in = input<TwoChannels>(left, right, n);
        meters.input<TwoChannels>(in);
        sum = sum + in;
        return in;
    }

    // A group's sum becomes its average, a non-finite one replaced by 0: the step's input. (Each
    // is stored as its group completes: a later vector load across several such stores would
    // wait for them to reach the cache.)
    Stereo averageOf(Stereo groupSum) const noexcept { return finiteOrZero(groupSum * k.groupScale); }

    // Hands the completed group to the batch as step g's average and starts the next group.
    void endGroup(int g) noexcept
    {
        averageOf(sum).store(batch.groupSum[g]);
        sum = Stereo(0.0f, 0.0f);
        count = 0;
    }

    void output(int n, Stereo in) noexcept
    {
        const Stereo out = (in * dry + wet) * gain;
        left[n] = out.left();
        if constexpr (TwoChannels)
            right[n] = out.right();
        meters.output(out);
    }

    // One sample as the per-sample description has it: the step fires on the sample that brings
    // the count to the group size or beyond, and that sample already uses the new pair.
    void sample(int n) noexcept
    {
        const Stereo in = collect(n);
        if (++count >= groupSize)
        {
            endGroup(0);
            runEngineSteps(a, k, batch, 1);
            wet = Stereo::load(batch.wet[1]);
        }
        output(n, in);
    }

    // Whole groups from a group boundary, in batches of steps, with the group size known here.
    template <int GroupSize>
    void groups(int n, int groupCount) noexcept
    {
        // Batches short enough for the tank to hold its line writes back, where that is worth it.
        int limit = batchLimit(a.coefficients);
        if (tankCanHoldWrites && k.lineWritesHeldBack >= stepsPerVector)
            limit = std::min(limit, static_cast<int>(k.lineWritesHeldBack));
        while (groupCount > 0)
        {
            // Whole vectors of steps where the batch cannot take all that are left.
            const int steps = groupCount <= limit ? groupCount : (limit >= 8 ? limit & ~7 : limit);
            lanes::collectGroups<GroupSize>(*this, n, steps);
            wet.store(batch.wet[0]);
            runEngineSteps(a, k, batch, steps);
            lanes::outputGroups<GroupSize>(*this, n, steps);
            wet = Stereo::load(batch.wet[steps]);
            n += steps * GroupSize;
            groupCount -= steps;
        }
    }
};

template <bool TwoChannels>
void renderRunning(AlgorithmT<2>& a, float* left, float* right, int numSamples, Meters& meters) noexcept
{
    RunningLoop<TwoChannels> loop(a, left, right, meters);

    // Complete a group begun in an earlier block (or fire at once if the group size shrank).
    int n = 0;
    for (; n < numSamples && loop.count != 0; ++n)
        loop.sample(n);

    // Whole groups. apply lets only these sizes through; any other goes sample by sample below.
    // (Each size divides as a constant: a division by a variable is slow.)
    const auto wholeGroups = [&](auto size) {
        constexpr int groupSize = decltype(size)::value;
        const int groupCount = (numSamples - n) / groupSize;
        loop.template groups<groupSize>(n, groupCount);
        n += groupCount * groupSize;
    };
    switch (loop.groupSize)
    {
        case 1: wholeGroups(std::integral_constant<int, 1>()); break;
        case 2: wholeGroups(std::integral_constant<int, 2>()); break;
        case 4: wholeGroups(std::integral_constant<int, 4>()); break;
        case 8: wholeGroups(std::integral_constant<int, 8>()); break;
        default: break;
    }

    // What is left is a partial group, collected for the next block.
    for (; n < numSamples; ++n)
        loop.sample(n);

    loop.finish();
}

template <bool TwoChannels>
void renderBlock(AlgorithmT<2>& a, float* left, float* right, int numSamples, bool bypass, BlockLevels& levels) noexcept
{
    Meters meters(levels);

    if (bypass)
    {
        // Bypass freezes the whole engine, including a half-collected group.
        measureUnchanged<TwoChannels>(left, right, numSamples, meters);
    }
    else if (a.coefficients.passThrough != 0u)
    {
        measureUnchanged<TwoChannels>(left, right, numSamples, meters);
        if (numSamples > 0)
        {
            a.decimationCount = 0;
            a.decimationSum[0] = 0.0f;
            a.decimationSum[1] = 0.0f;
        }
    }
    else
    {
        renderRunning<TwoChannels>(a, left, right, numSamples, meters);
    }

    meters.store(levels);
}

// The whole render of one block, for either channel layout.
void renderAnyLayout(AlgorithmT<2>& a, float* left, float* right, int numSamples, bool bypass,
                     BlockLevels& levels) noexcept
{
    if (right != nullptr)
        renderBlock<true>(a, left, right, numSamples, bypass, levels);
    else
        renderBlock<false>(a, left, nullptr, numSamples, bypass, levels);
}

} // namespace
} // namespace dovrasen::aaxdsp
