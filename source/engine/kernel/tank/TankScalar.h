#pragma once

// The tank step in plain C++, as the SSE2 and AVX2 ones do it, one line at a time. A step is split
// in two: readLines (the modulated, interpolated, damped read of every line, which depends only
// on the tank's own state) and feedLines (matrix, input and write-back); TankStepByStep.h runs
// them for each step of a batch.

#include "engine/kernel/Batch.h"
#include "engine/kernel/tank/LineTables.h"

#include <cmath>

namespace dovrasen::aaxdsp {
namespace {

void readLines(AlgorithmT<2>& a, const StepConstants& k, float (&outputs)[lineCount]) noexcept
{
    const CoefficientPacket& c = a.coefficients;

    for (int i = 0; i < lineCount; ++i)
    {
        const float tri = std::abs(a.lfoPhase[i] - 0.5f) * 4.0f - 1.0f;
        float delay = tri * c.modDepth + k.lineDelay[i];
        if (delay < 1.0f)
            delay = 1.0f;
        else if (delay > longestModulatedDelay[i])
            delay = longestModulatedDelay[i];

        float position = static_cast<float>(a.lineWrite[i]) - delay;
        if (position < 0.0f)
            position = lineCapacitiesF[i] + position;
        // capacity + a tiny negative position rounds up to the capacity itself, which is slot 0.
        if (position >= lineCapacitiesF[i])
            position = 0.0f;

        const std::int32_t i0 = static_cast<std::int32_t>(position);
        const std::int32_t i1 = i0 + 1 >= lineCapacities[i] ? 0 : i0 + 1;
        const float fraction = position - static_cast<float>(i0);

        a.lfoPhase[i] += c.lfoIncrement[i];
        if (a.lfoPhase[i] >= 1.0f)
            a.lfoPhase[i] -= 1.0f;

        const float* line = a.lines + lineOffsets[i];
        const float sample = line[i0] + (line[i1] - line[i0]) * fraction;

        a.dampState[i] = k.oneMinusDamping * sample + c.dampingCoef * a.dampState[i];
        outputs[i] = a.dampState[i];
    }
}

void feedLines(AlgorithmT<2>& a, const float (&outputs)[lineCount], float even, float odd) noexcept
{
    const CoefficientPacket& c = a.coefficients;

    // 8x8 Hadamard matrix in Sylvester order as three butterfly stages; scaled by 1/sqrt(8) below.
    const float* o = outputs;
    const float s01 = o[0] + o[1], d01 = o[0] - o[1];
    const float s23 = o[2] + o[3], d23 = o[2] - o[3];
    const float s45 = o[4] + o[5], d45 = o[4] - o[5];
    const float s67 = o[6] + o[7], d67 = o[6] - o[7];
    const float left[4] = {s01 + s23, d01 + d23, s01 - s23, d01 - d23};
    const float right[4] = {s45 + s67, d45 + d67, s45 - s67, d45 - d67};
    float mixed[lineCount];
    for (int j = 0; j < 4; ++j)
    {
        mixed[j] = left[j] + right[j];
        mixed[j + 4] = left[j] - right[j];
    }

    for (int i = 0; i < lineCount; ++i)
    {
        a.lines[lineOffsets[i] + a.lineWrite[i]] =
            (i % 2 == 0 ? even : odd) + mixed[i] * 0.35355338f * c.feedbackGain[i];
        a.lineWrite[i] = a.lineWrite[i] + 1 >= lineCapacities[i] ? 0 : a.lineWrite[i] + 1;
    }
}

} // namespace
} // namespace dovrasen::aaxdsp

#include "engine/kernel/tank/TankStepByStep.h"
