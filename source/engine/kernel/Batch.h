#pragma once

// How the fast render runs engine steps in batches: the rules that keep a batch's results those of
// one step at a time, the batch's own arrays, and the moves between the batch and the rings that
// every stage uses.

#include "engine/Algorithm.h"
#include "engine/kernel/lanes/Lanes.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>

// The render's results are defined operation by operation in single precision.
static_assert(FLT_EVAL_METHOD == 0, "float arithmetic must not be carried out in wider precision");

namespace dovrasen::aaxdsp {
namespace {

// Engine steps run in batches: each part of the step goes through the whole batch before the next
// part starts. Every value comes out as running the steps one at a time gives it, because no part
// reads, inside a batch, a value another step of the batch has not written yet or has already
// overwritten:
// - the low cut and the tank feed back from each step into the next, so they go step by step; the
//   tank's line writes may wait for the end of the batch when every line is read further back
//   than the batch is long (lineWritesHeldBack);
// - the pre-delay read and the early taps read the rings the batch writes. A read reaching further
//   back than the batch is long is taken before the batch's writes, any other after them; the ring
//   is longer than any batch, so neither meets a slot the batch writes twice;
// - a diffuser stage reads each slot one cycle of its length after writing it, so a batch no
//   longer than the stage never reads a slot that the batch wrote (batchLimit).
// A batch of a few steps runs one step at a time instead (stepsOneByOne, EngineStep.h).

// The most engine steps that go through each part of the step together.
constexpr int maxBatchSteps = 64;

// The loops that only work on the batch's own arrays run over whole vectors of steps: lanes past
// the batch's last step hold zeros (or, for a tap read in place, the ring's next slots), and what
// comes out of them is never used.
static_assert(maxBatchSteps % stepsPerVector == 0);

inline int wholeVectors(int steps) noexcept
{
    return (steps + stepsPerVector - 1) / stepsPerVector * stepsPerVector;
}

// The two channels' rings of a kind always stand at the same position: the reset puts every
// position at 0, and each step advances the left and the right one against the same length. So one
// position is worked out for both: inside a render the steps keep it in the left field alone, and
// syncRightPositions copies it to the right one when the render ends, so that the state reads as
// the state describes it between blocks.
void syncRightPositions(AlgorithmT<2>& a) noexcept
{
    a.predelayWrite[1] = a.predelayWrite[0];
    for (int k = 0; k < diffuserStageCount; ++k)
        a.diffuserWrite[1][k] = a.diffuserWrite[0][k];
}

// The most steps one batch may hold: no longer than any diffuser stage in use.
int batchLimit(const CoefficientPacket& c) noexcept
{
    int limit = maxBatchSteps;
    for (int k = 0; k < c.diffusionStages; ++k)
        limit = std::min(limit, static_cast<int>(c.allpassDelay[k]));
    return limit;
}

// Per-step values of one batch. Values that loops over the steps work on are one array per channel.
struct StepBatch
{
    alignas(32) float groupSum[maxBatchSteps][2]; // left, right: each group's average
    alignas(32) float lowCut[maxBatchSteps][2];   // what the pre-delay rings take: left, right
    alignas(32) float lowCutLeft[maxBatchSteps];  // the same by channel, where the ring writes wrap
    alignas(32) float lowCutRight[maxBatchSteps];
    // (Room for a vector past the last step: see clearPadding.)
    alignas(32) float left[maxBatchSteps + stepsPerVector]; // the pre-delayed pair, then the diffused one
    alignas(32) float right[maxBatchSteps + stepsPerVector];
    const float* tap[earlyTapCount]; // each early tap's values: where they lie in its ring, or in tapCopy
    alignas(32) float tapCopy[earlyTapCount][maxBatchSteps + stepsPerVector];
    alignas(32) float lineInput[maxBatchSteps][2]; // what the diffused pair puts into the even and odd lines
    alignas(32) float lineOutput[maxBatchSteps][lineCount];
    alignas(32) float lineOutputByLine[lineCount][maxBatchSteps];
    alignas(32) float lineWritten[maxBatchSteps][lineCount];       // what each step writes to the lines,
    alignas(32) float lineWrittenByLine[lineCount][maxBatchSteps]; // when the batch holds the writes back
    // The held pairs times mix, as the samples mix them: wet[0] the one from before the batch,
    // wet[s + 1] step s's.
    alignas(32) float wet[maxBatchSteps + 1][2];
};

// Ring positions are never negative; as unsigned values they index without a sign extension.
inline std::uint32_t slotOf(std::int32_t position) noexcept
{
    return static_cast<std::uint32_t>(position);
}

// The slot `back` slots before `slot` in a ring of `size` (0 <= back < size).
inline std::int32_t slotBefore(std::int32_t slot, std::int32_t back, std::int32_t size) noexcept
{
    return slot - back < 0 ? slot - back + size : slot - back;
}

// `count` consecutive slots of a ring from `start` on, wrapping to slot 0 after its last one.
void readRing(const float* __restrict ring, std::int32_t size, std::int32_t start, int count,
              float* __restrict out) noexcept
{
    const int first = std::min(count, static_cast<int>(size - start));
    for (int s = 0; s < first; ++s)
        out[s] = ring[start + s];
    for (int s = first; s < count; ++s)
        out[s] = ring[s - first];
}

void writeRing(float* __restrict ring, std::int32_t size, std::int32_t start, int count,
               const float* __restrict in) noexcept
{
    const int first = std::min(count, static_cast<int>(size - start));
    for (int s = 0; s < first; ++s)
        ring[start + s] = in[s];
    for (int s = first; s < count; ++s)
        ring[s - first] = in[s];
}

// Zeros in the lanes past `steps` up to a whole vector, for an array with a vector's room past
// maxBatchSteps: one vector store from `steps` on.
inline void clearPadding(float* values, int steps) noexcept
{
    if (steps % stepsPerVector != 0)
        StepVector::all(0.0f).store(values + steps);
}

// `count` (left, right) pairs into one array per channel, as whole vectors where there are that
// many (the last one ends at `count`, so it may store some values a second time).
inline void splitPairs(float* left, float* right, const float (*pairs)[2], int count) noexcept
{
    if (count < stepsPerVector)
    {
        for (int s = 0; s < count; ++s)
        {
            left[s] = pairs[s][0];
            right[s] = pairs[s][1];
        }
        return;
    }
    StepVector first, second;
    for (int s = 0; s + stepsPerVector < count; s += stepsPerVector)
    {
        StepVector::loadPairs(pairs + s, first, second);
        first.store(left + s);
        second.store(right + s);
    }
    const int last = count - stepsPerVector;
    StepVector::loadPairs(pairs + last, first, second);
    first.store(left + last);
    second.store(right + last);
}

// `count` values, as whole vectors where there are that many (the last one ends at `count`, so it
// may store some values a second time).
inline void copyValues(float* to, const float* from, int count) noexcept
{
    if (count < stepsPerVector)
    {
        for (int s = 0; s < count; ++s)
            to[s] = from[s];
        return;
    }
    for (int s = 0; s + stepsPerVector < count; s += stepsPerVector)
        StepVector::load(from + s).store(to + s);
    StepVector::load(from + count - stepsPerVector).store(to + count - stepsPerVector);
}

// Where step s's value of line i lies in a batch's rows (lineOutput, lineWritten, eight values per
// step as the tank leaves them): in row s, or, where the lane set keeps the two halves of the rows
// apart (StepVector::halvedRows), lines 0 to 3 of every step first and lines 4 to 7 after them,
// four values per step.
inline float& rowValue(float (*steps)[lineCount], int s, int i) noexcept
{
    if constexpr (StepVector::halvedRows)
        return (&steps[0][0])[i / 4 * 4 * maxBatchSteps + 4 * s + i % 4];
    else
        return steps[s][i];
}

inline const float& rowValue(const float (*steps)[lineCount], int s, int i) noexcept
{
    return rowValue(const_cast<float(*)[lineCount]>(steps), s, i);
}

// The rows past `count`, up to a whole vector of steps.
void clearRows(float (*steps)[lineCount], int count) noexcept
{
    static_assert(lineCount == stepsPerVector, "a row is one vector");
    for (int s = count; s < wholeVectors(count); ++s)
    {
        if constexpr (StepVector::halvedRows)
        {
            for (int i = 0; i < lineCount; ++i)
                rowValue(steps, s, i) = 0.0f;
        }
        else
        {
            StepVector::all(0.0f).store(steps[s]);
        }
    }
}

// StepVector::transposedSteps steps of the rows from step s on into the runs, at index s.
template <typename Vector = StepVector>
inline void transposeRows(const float (*steps)[lineCount], float* const (&runs)[lineCount], int s) noexcept
{
    if constexpr (Vector::halvedRows)
        Vector::transposeHalves(&rowValue(steps, s, 0), &rowValue(steps, s, 4), runs, s);
    else
        Vector::transposeSteps(steps, runs, s);
}

// Eight values per step, step by step (as the tank leaves them), into one run of values per line.
// lineStart(i) gives where line i's run starts. `steps` is the start of a batch's rows.
template <typename LineStart>
void byLine(const float (*steps)[lineCount], int count, LineStart lineStart) noexcept
{
    float* const runs[lineCount] = {lineStart(0), lineStart(1), lineStart(2), lineStart(3),
                                    lineStart(4), lineStart(5), lineStart(6), lineStart(7)};
    int s = 0;
    for (; s + StepVector::transposedSteps <= count; s += StepVector::transposedSteps)
        transposeRows(steps, runs, s);
    for (; s < count; ++s)
    {
        for (int i = 0; i < lineCount; ++i)
            runs[i][s] = rowValue(steps, s, i);
    }
}

} // namespace
} // namespace dovrasen::aaxdsp
