#pragma once

// The compilations of the fast render. Each Render*.cpp file compiles the kernel (SampleLoop.h)
// for one lane set (InstructionSet.h); every one gives the reference render's bits.

#include "engine/Algorithm.h"

#include <cstddef>

namespace dovrasen::aaxdsp {

using RenderFunction = void (*)(AlgorithmT<2>& algorithm, float* left, float* right, int numSamples, bool bypass,
                                BlockLevels& levels) noexcept;

// AVX2 (RenderAvx2.cpp, compiled with -mavx2): present where the compiler can target it per file;
// AlgorithmT<2>::render runs it when the CPU has AVX2.
void renderWithAvx2(AlgorithmT<2>& algorithm, float* left, float* right, int numSamples, bool bypass,
                    BlockLevels& levels) noexcept;

// The target's baseline (RenderBaseline.cpp): SSE2 on x86-64, scalar lanes elsewhere and where
// VELMOR_ENGINE_PORTABLE asks for them. Runs on every CPU of the target.
void renderBaseline(AlgorithmT<2>& algorithm, float* left, float* right, int numSamples, bool bypass,
                    BlockLevels& levels) noexcept;

// Scalar lanes on any target (RenderScalar.cpp, in the velmor_engine_scalar_lanes library): for the
// tests and the benchmarks, never in the plug-in.
void renderWithScalarLanes(AlgorithmT<2>& algorithm, float* left, float* right, int numSamples, bool bypass,
                           BlockLevels& levels) noexcept;

struct RenderPath
{
    const char* name; // "avx2", "sse2" or "scalar"
    RenderFunction render;
};

// The compilations in this library that this machine can run, the one AlgorithmT<2>::render picks
// first. Returns how many it wrote.
std::size_t renderPaths(RenderPath (&paths)[2]) noexcept;

} // namespace dovrasen::aaxdsp
