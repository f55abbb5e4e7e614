// AlgorithmT<2>::render as the reference render, for the engine library that runs the whole engine
// test suite on the reference (velmor_engine_reference_render).

#include "engine/reference/ReferenceRender.h"

namespace dovrasen::aaxdsp {

void AlgorithmT<2>::render(float* left, float* right, int numSamples, bool bypass, BlockLevels& levels) noexcept
{
    reference::render(*this, left, right, numSamples, bypass, levels);
}

} // namespace dovrasen::aaxdsp
