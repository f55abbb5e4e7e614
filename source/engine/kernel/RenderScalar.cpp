// The render with scalar lanes on any target, for the tests and the benchmarks (the plug-in takes
// the target's own lanes).

#define VELMOR_ENGINE_PORTABLE 1

#include "engine/kernel/RenderPaths.h"
#include "engine/kernel/SampleLoop.h"

namespace dovrasen::aaxdsp {

void renderWithScalarLanes(AlgorithmT<2>& algorithm, float* left, float* right, int numSamples, bool bypass,
                           BlockLevels& levels) noexcept
{
    renderAnyLayout(algorithm, left, right, numSamples, bypass, levels);
}

} // namespace dovrasen::aaxdsp
