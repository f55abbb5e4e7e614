// The render compiled for the target's baseline: SSE2 lanes on x86-64 (every x86-64 CPU has them),
// scalar lanes on other targets and where VELMOR_ENGINE_PORTABLE asks for them.

#include "engine/kernel/RenderPaths.h"
#include "engine/kernel/SampleLoop.h"

#if VELMOR_ENGINE_LANES_AVX2
#error "RenderBaseline.cpp must be compiled for the target's baseline, without -mavx2"
#endif

namespace dovrasen::aaxdsp {

void renderBaseline(AlgorithmT<2>& algorithm, float* left, float* right, int numSamples, bool bypass,
                    BlockLevels& levels) noexcept
{
    renderAnyLayout(algorithm, left, right, numSamples, bypass, levels);
}

} // namespace dovrasen::aaxdsp
