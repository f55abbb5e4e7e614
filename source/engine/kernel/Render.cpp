// AlgorithmT<2>::render: the AVX2 compilation of the kernel where this library has it and the CPU
// supports it, the baseline one otherwise.

#include "engine/kernel/InstructionSet.h"
#include "engine/kernel/RenderPaths.h"

// The AVX2 compilation exists in the x86-64 builds that have it (and in the x86_64 slice of a
// macOS universal build, not in its arm64 slice).
#if VELMOR_ENGINE_AVX2_VARIANT && (defined(__x86_64__) || defined(_M_X64))
#define VELMOR_ENGINE_RENDER_WITH_AVX2 1
#else
#define VELMOR_ENGINE_RENDER_WITH_AVX2 0
#endif

namespace dovrasen::aaxdsp {

namespace {

// Settled when the library loads, never on the audio thread.
#if VELMOR_ENGINE_RENDER_WITH_AVX2
const bool renderWithAvx2Available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

constexpr const char* baselineName =
#if VELMOR_ENGINE_LANES_SSE2
    "sse2";
#elif VELMOR_ENGINE_LANES_NEON
    "neon";
#else
    "scalar";
#endif

} // namespace

std::size_t renderPaths(RenderPath (&paths)[2]) noexcept
{
    std::size_t count = 0;
#if VELMOR_ENGINE_RENDER_WITH_AVX2
    if (renderWithAvx2Available)
        paths[count++] = {"avx2", renderWithAvx2};
#endif
    paths[count++] = {baselineName, renderBaseline};
    return count;
}

void AlgorithmT<2>::render(float* left, float* right, int numSamples, bool bypass, BlockLevels& levels) noexcept
{
#if VELMOR_ENGINE_RENDER_WITH_AVX2
    if (renderWithAvx2Available)
    {
        renderWithAvx2(*this, left, right, numSamples, bypass, levels);
        return;
    }
#endif
    renderBaseline(*this, left, right, numSamples, bypass, levels);
}

} // namespace dovrasen::aaxdsp
