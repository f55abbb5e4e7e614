#pragma once

// The order of the engine step in the fast render: one step at a time, and a batch of steps part
// by part (Batch.h says why both give the same bits). The reference render defines the step:
// average, low cut, pre-delay, early taps, diffusers, tank, output stage.

#include "engine/kernel/Batch.h"
#include "engine/kernel/Diffusers.h"
#include "engine/kernel/InputStage.h"
#include "engine/kernel/OutputStage.h"
#include "engine/kernel/tank/Tank.h"

namespace dovrasen::aaxdsp {
namespace {

// Batches of up to this many steps run one step at a time (a block of 16 frames holds four at
// 96 kHz, two at 192 kHz): faster this way than set up as a batch (measured: up to four steps; at
// eight the batch is faster).
constexpr int stepsOneByOne = 4;

// One engine step on a group's average x. Returns the new held wet pair (also left in heldWet).
Stereo runEngineStep(AlgorithmT<2>& a, const StepConstants& k, Stereo x) noexcept
{
    // The line reads use nothing of this step's input, so they go first: their long chain of
    // dependent operations then overlaps the input stage's. The two touch disjoint state.
    float lineOutputs[lineCount];
    readLines(a, k, lineOutputs);

    const Stereo y = lowCutStep(a, x);
    const std::int32_t written = a.predelayWrite[0];
    const Stereo delayed = runPredelays(a, y);

    const Stereo early = earlySums(a, k, written);
    const Stereo diffused = diffuseStep(a, k.allpassGain, delayed);

    const LineInput in = lineInput(a.coefficients, k, diffused.left(), diffused.right());
    feedLines(a, lineOutputs, in.even, in.odd);

    return outputStep(a, early, lineOutputs);
}

// `count` engine steps (count >= 1) on the group averages in the batch, a few of them one at a
// time, more of them part by part across the batch; leaves the held wet pairs times mix in the
// batch.
void runEngineSteps(AlgorithmT<2>& a, const StepConstants& k, StepBatch& b, int count) noexcept
{
    if (count <= stepsOneByOne)
    {
        const Stereo mix(a.coefficients.mix, a.coefficients.mix);
        for (int s = 0; s < count; ++s)
            (runEngineStep(a, k, Stereo::load(b.groupSum[s])) * mix).store(b.wet[s + 1]);
        return;
    }
    runInputStage(a, k, b, count);
    runDiffusers(a, k.allpassGain, b, count);
    clearPadding(b.left, count);
    clearPadding(b.right, count);
    runLineInputs(a.coefficients, k, b, count);
    // Holding the writes back pays from a whole vector of steps on: the scattered stores of
    // writing as it goes cost more time than their count says.
    if (tankCanHoldWrites && count >= stepsPerVector && count <= k.lineWritesHeldBack)
    {
        const std::int32_t firstWrite[lineCount] = {a.lineWrite[0], a.lineWrite[1], a.lineWrite[2], a.lineWrite[3],
                                                    a.lineWrite[4], a.lineWrite[5], a.lineWrite[6], a.lineWrite[7]};
        runTank<true>(a, k, b, count);
        writeHeldLines(a, firstWrite, b, count);
    }
    else
    {
        runTank<false>(a, k, b, count);
    }
    runOutputStage(a, b, count);
}

} // namespace
} // namespace dovrasen::aaxdsp
