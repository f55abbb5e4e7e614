// The render compiled for AVX2: the build gives this file -mavx2, so the kernel takes the AVX2
// lanes, tank step and group passes, and its SSE2 operations come out as VEX-encoded instructions.
// The kernel has internal linkage throughout and calls no library function that could be emitted
// out of line (intrinsics are always inlined), so no AVX2 code runs unless render() picks this.

// In a macOS universal build the file is compiled for every slice, with AVX2 only for x86_64: the
// other slices get nothing from it.
#if defined(__x86_64__) || defined(_M_X64)

#include "engine/kernel/RenderPaths.h"
#include "engine/kernel/SampleLoop.h"

#if !VELMOR_ENGINE_LANES_AVX2
#error "RenderAvx2.cpp must be compiled with AVX2 enabled"
#endif

namespace dovrasen::aaxdsp {

void renderWithAvx2(AlgorithmT<2>& algorithm, float* left, float* right, int numSamples, bool bypass,
                    BlockLevels& levels) noexcept
{
    renderAnyLayout(algorithm, left, right, numSamples, bypass, levels);
}

} // namespace dovrasen::aaxdsp

#endif
