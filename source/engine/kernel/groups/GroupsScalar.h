#pragma once

// The host samples of a batch's whole groups, one sample at a time: measured and summed per group
// before the batch's steps, mixed and written out after them. Every lane set takes groups of an
// odd size this way; the scalar lanes take all of them this way.
//
// `loop` is the sample loop (SampleLoop.h): collect(n), endGroup(g), inputAt(n), output(n, in),
// wet and batch.

#include "engine/kernel/Batch.h"

namespace dovrasen::aaxdsp {
namespace {
namespace scalar {

// The inputs of the batch's whole groups from group `first` (at sample n) up to `steps`: measured
// and summed per group. (A lane set's pass leaves the groups after its last whole vector here.)
template <int GroupSize, typename Loop>
void collectGroups(Loop& loop, int n, int steps, int first = 0) noexcept
{
    for (int g = first; g < steps; ++g, n += GroupSize)
    {
        for (int j = 0; j < GroupSize; ++j)
            loop.collect(n + j);
        loop.endGroup(g);
    }
}

// The outputs of the same groups: each mixes the held pair from before its group's step, except
// the group's last sample, which mixes the step's new pair.
template <int GroupSize, typename Loop>
void outputGroups(Loop& loop, int n, int steps, int first = 0) noexcept
{
    for (int g = first; g < steps; ++g, n += GroupSize)
    {
        for (int j = 0; j < GroupSize - 1; ++j)
            loop.output(n + j, loop.inputAt(n + j));
        loop.wet = Stereo::load(loop.batch.wet[g + 1]);
        loop.output(n + GroupSize - 1, loop.inputAt(n + GroupSize - 1));
    }
}

} // namespace scalar
} // namespace
} // namespace dovrasen::aaxdsp
