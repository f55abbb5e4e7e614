#pragma once

#include "engine/Algorithm.h"
#include "engine/CoefficientDerivation.h"
#include "engine/Parameters.h"

namespace dovrasen {

// The packet applyParameters derived last, with the record and the rate it came from.
struct DerivedPacket
{
    bool valid = false;
    double sampleRate = 0.0;
    Parameters parameters;
    aaxdsp::CoefficientPacket packet {};
};

// The engine's single heap block. Value-initialisation zeroes the algorithm; it becomes usable
// after algorithm.reset() and the first applied packet.
struct ReverbEngine
{
    double sampleRate = 48000.0;
    Parameters parameters;
    aaxdsp::AlgorithmT<2> algorithm;
    DerivedPacket lastDerived;
};

// What the block frame does with the record in `parameters`: derive its packet at `sampleRate`
// and apply it. When the record and the rate are bit for bit those of the previous call, the
// packet derived then is applied again instead of deriving it anew: the derivation is a pure
// function of the two, so the result equals deriving and applying on every call.
void applyParameters(ReverbEngine& engine) noexcept;

// How long the output keeps sounding after the input stops, from the raw control values
// (decay in seconds, pre-delay in milliseconds). Infinite while frozen.
double tailLengthSeconds(float freezeRaw, float decayRaw, float predelayRaw) noexcept;

} // namespace dovrasen
