#pragma once

#include "engine/Algorithm.h"
#include "engine/CoefficientDerivation.h"
#include "engine/Parameters.h"

namespace dovrasen {

// The whole reverb as the plug-in drives it: the clamped host rate, the record in force and the
// algorithm with all of its memory, in one block that is allocated once and never grows. It is
// driven through prepare, setParameters and process, and what it holds can be read (tests check
// what it accepted through the coefficients and the hash in force); only the engine writes it.
// Value-initialisation zeroes the algorithm and puts the default record in force (a mix of 0.28,
// the engine's own default); prepare makes it usable.
class ReverbEngine
{
public:
    // Clamps and keeps the host rate, silences every ring and state, then applies the packet of the
    // record last put in force (the default record before the first), and then that of `record`:
    // the tail is cut, and the coefficients of `record` at the new rate are in force.
    void prepare(double hostRate, const Parameters& record) noexcept;

    // Derives the packet of `record` at the engine's rate and applies it: a packet that equals the
    // one in force (the same hash) changes nothing.
    void setParameters(const Parameters& record) noexcept;

    // Renders one block in place with the coefficients in force. With right == nullptr the buffer
    // has one channel: the left input also feeds the right path and only left is written.
    void process(float* left, float* right, int numSamples, bool bypass, BlockLevels& levels) noexcept;

    double sampleRate() const noexcept { return clampedRate; }
    const Parameters& parameters() const noexcept { return recordInForce; }
    const aaxdsp::AlgorithmT<2>& algorithm() const noexcept { return state; }

private:
    double clampedRate = 48000.0;
    Parameters recordInForce;
    aaxdsp::AlgorithmT<2> state;
};

// How long the output keeps sounding after the input stops, from the raw control values
// (decay in seconds, pre-delay in milliseconds). Infinite while frozen.
double tailLengthSeconds(float freezeRaw, float decayRaw, float predelayRaw) noexcept;

} // namespace dovrasen
