#pragma once

#include "engine/Algorithm.h"
#include "engine/CoefficientDerivation.h"
#include "engine/Parameters.h"

namespace dovrasen {

// The engine's single heap block. Value-initialisation zeroes the algorithm; it becomes usable
// after algorithm.reset() and the first applied packet.
struct ReverbEngine
{
    double sampleRate = 48000.0;
    Parameters parameters;
    aaxdsp::AlgorithmT<2> algorithm;
};

// How long the output keeps sounding after the input stops, from the raw control values
// (decay in seconds, pre-delay in milliseconds). Infinite while frozen.
double tailLengthSeconds(float freezeRaw, float decayRaw, float predelayRaw) noexcept;

} // namespace dovrasen
