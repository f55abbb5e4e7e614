// AlgorithmT<2>::render: the AVX2 compilation of the render where this library has it and the CPU
// supports it, this one otherwise.

#include "engine/RenderKernel.h"

namespace dovrasen::aaxdsp {

namespace {

// Whether this machine runs the AVX2 compilation of the render; settled when the library loads,
// never on the audio thread.
#if VELMOR_ENGINE_AVX2_VARIANT
const bool renderWithAvx2Available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

} // namespace

void AlgorithmT<2>::render(float* left, float* right, int numSamples, bool bypass, BlockLevels& levels) noexcept
{
#if VELMOR_ENGINE_AVX2_VARIANT
    if (renderWithAvx2Available)
    {
        renderWithAvx2(*this, left, right, numSamples, bypass, levels);
        return;
    }
#endif
    renderAnyLayout(*this, left, right, numSamples, bypass, levels);
}

} // namespace dovrasen::aaxdsp
