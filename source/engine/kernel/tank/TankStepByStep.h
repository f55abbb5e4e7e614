#pragma once

// The batch's tank for an instruction set without a batch loop of its own (scalar lanes, SSE2):
// its one-step readLines and feedLines, one step after the other, each writing its lines at once.
// Included by such a tank file after it has defined the two.

#include "engine/kernel/Batch.h"

namespace dovrasen::aaxdsp {
namespace {

constexpr bool tankCanHoldWrites = false;

template <bool HoldWrites>
void runTank(AlgorithmT<2>& a, const StepConstants& k, StepBatch& b, int count) noexcept
{
    for (int s = 0; s < count; ++s)
    {
        readLines(a, k, b.lineOutput[s]);
        feedLines(a, b.lineOutput[s], b.lineInput[s][0], b.lineInput[s][1]);
    }
}

} // namespace
} // namespace dovrasen::aaxdsp
