#pragma once

// The diffusers: a chain of up to four allpass stages per channel, both channels side by side
// with the same lengths, g and position, each with its own storage; for a batch of steps and for
// one step.

#include "engine/kernel/Batch.h"

namespace dovrasen::aaxdsp {
namespace {

// The last steps of a run, fewer than a vector: as one vector whose lanes past `count` neither
// load nor store where the lanes can mask them, else one step at a time.
template <typename Vector>
inline void diffuseRest(float* ringLeft, float* ringRight, float g, float* left, float* right, int count) noexcept
{
    if constexpr (Vector::maskedAccess)
    {
        const auto active = Vector::firstLanes(count);
        const Vector gain = Vector::all(g);
        const Vector xLeft = Vector::load(left, active);
        const Vector xRight = Vector::load(right, active);
        const Vector yLeft = Vector::load(ringLeft, active) - gain * xLeft;
        const Vector yRight = Vector::load(ringRight, active) - gain * xRight;
        (yLeft * gain + xLeft).store(ringLeft, active);
        (yRight * gain + xRight).store(ringRight, active);
        yLeft.store(left, active);
        yRight.store(right, active);
    }
    else
    {
        for (int s = 0; s < count; ++s)
        {
            const float yLeft = ringLeft[s] - g * left[s];
            const float yRight = ringRight[s] - g * right[s];
            ringLeft[s] = yLeft * g + left[s];
            ringRight[s] = yRight * g + right[s];
            left[s] = yLeft;
            right[s] = yRight;
        }
    }
}

// One stage over consecutive slots of its rings: the input x becomes the stage's output in place.
inline void diffuseRun(float* ringLeft, float* ringRight, float g, float* left, float* right, int count) noexcept
{
    const StepVector gain = StepVector::all(g);
    int s = 0;
    for (; s + stepsPerVector <= count; s += stepsPerVector)
    {
        const StepVector xLeft = StepVector::load(left + s);
        const StepVector xRight = StepVector::load(right + s);
        const StepVector yLeft = StepVector::load(ringLeft + s) - gain * xLeft;
        const StepVector yRight = StepVector::load(ringRight + s) - gain * xRight;
        (yLeft * gain + xLeft).store(ringLeft + s);
        (yRight * gain + xRight).store(ringRight + s);
        yLeft.store(left + s);
        yRight.store(right + s);
    }
    if (s < count)
        diffuseRest<StepVector>(ringLeft + s, ringRight + s, g, left + s, right + s, count - s);
}

// Both channels' chains side by side: the same lengths, g and position, each with its own storage.
void runDiffusers(AlgorithmT<2>& a, float g, StepBatch& b, int count) noexcept
{
    const CoefficientPacket& c = a.coefficients;
    for (int k = 0; k < c.diffusionStages; ++k)
    {
        const std::int32_t length = c.allpassDelay[k];
        const std::int32_t position = a.diffuserWrite[0][k];
        float* const left = a.diffuserLines[0] + diffuserOffsets[k];
        float* const right = a.diffuserLines[1] + diffuserOffsets[k];

        // The position goes to 0 after the last slot; a stage shortened below its position goes
        // there after one more step (the shortening takes effect at the next wrap test).
        const int first = position < length ? std::min(count, static_cast<int>(length - position)) : 1;
        diffuseRun(left + position, right + position, g, b.left, b.right, first);
        if (first < count)
            diffuseRun(left, right, g, b.left + first, b.right + first, count - first);

        const std::int32_t last = count > first ? count - first - 1 : position + first - 1;
        a.diffuserWrite[0][k] = last + 1 >= length ? 0 : last + 1;
    }
}

// Both channels' chains side by side: the same lengths, g and position, each with its own storage.
// The stage count is a template argument so that each stage's offsets are constants.
template <int Stages>
Stereo diffuse(AlgorithmT<2>& a, float g, Stereo x) noexcept
{
    const CoefficientPacket& c = a.coefficients;

    for (int k = 0; k < Stages; ++k)
    {
        const std::int32_t position = a.diffuserWrite[0][k];
        float* left = a.diffuserLines[0] + diffuserOffsets[k] + slotOf(position);
        float* right = a.diffuserLines[1] + diffuserOffsets[k] + slotOf(position);

        const Stereo v = Stereo::gather(left, right);
        const Stereo y = v - g * x;
        const Stereo stored = y * g + x;
        *left = stored.left();
        *right = stored.right();

        // A shortened stage takes effect here, at its next wrap test.
        a.diffuserWrite[0][k] = position + 1 >= c.allpassDelay[k] ? 0 : position + 1;
        x = y;
    }
    return x;
}

Stereo diffuseStep(AlgorithmT<2>& a, float g, Stereo x) noexcept
{
    switch (a.coefficients.diffusionStages)
    {
        case 1: return diffuse<1>(a, g, x);
        case 2: return diffuse<2>(a, g, x);
        case 3: return diffuse<3>(a, g, x);
        case 4: return diffuse<4>(a, g, x);
        default: return x;
    }
}

} // namespace
} // namespace dovrasen::aaxdsp
