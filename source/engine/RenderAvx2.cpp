// The render compiled for AVX2: the build gives this file -mavx2, so the kernel's operations come
// out as VEX-encoded instructions (three operands, fewer register copies; a few percent faster,
// see bench/README.md). They are the same IEEE operations in the same order, so the results are
// identical. Algorithm.cpp calls it only when the CPU and the system support AVX2.

#include "engine/RenderKernel.h"

#if !defined(__AVX2__)
#error "RenderAvx2.cpp must be compiled with AVX2 enabled"
#endif

namespace dovrasen::aaxdsp {

void renderWithAvx2(AlgorithmT<2>& algorithm, float* left, float* right, int numSamples, bool bypass,
                    BlockLevels& levels) noexcept
{
    renderAnyLayout(algorithm, left, right, numSamples, bypass, levels);
}

} // namespace dovrasen::aaxdsp
