#pragma once

#include "engine/Algorithm.h"

namespace dovrasen::reference {

// The engine's sound, defined: the sample loop and the engine step written once, one host sample
// and one step at a time, in the order of the step (ReferenceRender.cpp explains the algorithm).
// The fast render (AlgorithmT<2>::render) must leave every output sample, every block level and
// every byte of the engine state exactly as this does. Linked by the tests, the fuzz targets and
// the benchmarks, never by the plug-in.
//
// Takes the same arguments as AlgorithmT<2>::render: with right == nullptr the buffer has one
// channel, the left input also feeds the right path and only left is written.
void render(aaxdsp::AlgorithmT<2>& algorithm, float* left, float* right, int numSamples, bool bypass,
            BlockLevels& levels) noexcept;

} // namespace dovrasen::reference
