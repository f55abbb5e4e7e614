#pragma once

// The tank: the step of this compilation's instruction set (TankStep.h) and what every
// instruction set shares: what the diffused pair puts into the lines, and the line writes a batch
// held back.

#include "engine/kernel/Batch.h"
#include "engine/kernel/tank/TankStep.h"

namespace dovrasen::aaxdsp {
namespace {

// What the diffused pair puts into the lines: mid + spread × side into the even ones and
// mid − spread × side into the odd ones, times the injection gain.
struct LineInput
{
    float even;
    float odd;
};

// One step's.
LineInput lineInput(const CoefficientPacket& c, const StepConstants& k, float dL, float dR) noexcept
{
    const float mid = (dL + dR) * 0.5f;
    const float side = (dL - dR) * 0.5f;
    const float spreadSide = c.inputSpread * side;
    return {(mid + spreadSide) * k.injection, (mid - spreadSide) * k.injection};
}

// The same for every step of a batch.
void runLineInputs(const CoefficientPacket& c, const StepConstants& k, StepBatch& b, int count) noexcept
{
    const StepVector half = StepVector::all(0.5f);
    const StepVector spread = StepVector::all(c.inputSpread);
    const StepVector injection = StepVector::all(k.injection);
    for (int s = 0; s < wholeVectors(count); s += stepsPerVector)
    {
        const StepVector left = StepVector::load(b.left + s);
        const StepVector right = StepVector::load(b.right + s);
        const StepVector mid = (left + right) * half;
        const StepVector side = (left - right) * half;
        const StepVector spreadSide = spread * side;
        StepVector::storePairs(b.lineInput + s, (mid + spreadSide) * injection, (mid - spreadSide) * injection);
    }
}

// The values the tank held back, into each line from the slot it wrote first in the batch on.
// When the batch is whole vectors of steps and no line's writes reach its end, they go there
// straight from the turn from steps to lines.
void writeHeldLines(AlgorithmT<2>& a, const std::int32_t (&firstWrite)[lineCount], StepBatch& b, int count) noexcept
{
    bool straight = count % stepsPerVector == 0;
    float* destination[lineCount];
    for (int i = 0; i < lineCount; ++i)
    {
        destination[i] = a.lines + lineOffsets[i] + firstWrite[i];
        straight = straight && firstWrite[i] + count <= lineCapacities[i];
    }
    if (straight)
    {
        byLine(b.lineWritten, count, [&destination](int i) { return destination[i]; });
        return;
    }

    clearRows(b.lineWritten, count);
    byLine(b.lineWritten, wholeVectors(count), [&b](int i) { return b.lineWrittenByLine[i]; });
    for (int i = 0; i < lineCount; ++i)
    {
        float* const line = a.lines + lineOffsets[i];
        const int beforeEnd = std::min(count, static_cast<int>(lineCapacities[i] - firstWrite[i]));
        copyValues(line + firstWrite[i], b.lineWrittenByLine[i], beforeEnd);
        copyValues(line, b.lineWrittenByLine[i] + beforeEnd, count - beforeEnd);
    }
}

} // namespace
} // namespace dovrasen::aaxdsp
