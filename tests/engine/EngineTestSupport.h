#pragma once

#include "engine/ReverbEngine.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace velmor::test {

using dovrasen::BlockLevels;
using dovrasen::Parameters;
using dovrasen::aaxdsp::AlgorithmT;
using dovrasen::aaxdsp::CoefficientPacket;
using Algorithm = AlgorithmT<2>;

// The engine's storage layout, in engine samples.
using dovrasen::aaxdsp::diffuserCapacities;
using dovrasen::aaxdsp::lineCapacities;
using dovrasen::aaxdsp::lineOffsets;

// Zeroed like the processor's heap block; far too large for the stack.
inline std::unique_ptr<Algorithm> makeAlgorithm()
{
    return std::make_unique<Algorithm>();
}

inline CoefficientPacket packetFor(const Parameters& parameters = {}, double hostRate = 48000.0)
{
    return dovrasen::makeCoefficientPacket(parameters, hostRate, false);
}

// The processor's prepare: reset, then the packet of the record at the rate.
inline void prepare(Algorithm& algorithm, const Parameters& parameters = {}, double hostRate = 48000.0)
{
    algorithm.reset();
    algorithm.apply(packetFor(parameters, dovrasen::clampSampleRate(hostRate)));
}

// The packet of the default record at 48 kHz, changed by edit and sealed again.
template <typename Edit>
CoefficientPacket editedPacket(Edit edit, const Parameters& parameters = {}, double hostRate = 48000.0)
{
    CoefficientPacket packet = packetFor(parameters, hostRate);
    edit(packet);
    dovrasen::aaxdsp::seal(packet);
    return packet;
}

inline bool sameBytes(const Algorithm& a, const Algorithm& b)
{
    return std::memcmp(&a, &b, sizeof(Algorithm)) == 0;
}

inline std::vector<float> noise(std::size_t count, unsigned seed, float amplitude = 0.5f)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(-amplitude, amplitude);
    std::vector<float> samples(count);
    for (float& sample : samples)
        sample = distribution(generator);
    return samples;
}

struct StereoFrame
{
    float left;
    float right;
};

// One host sample through the sample loop.
inline StereoFrame renderFrame(Algorithm& algorithm, float left, float right, bool bypass = false)
{
    BlockLevels levels;
    algorithm.render(&left, &right, 1, bypass, levels);
    return {left, right};
}

// With decimation 1 every host sample is one engine step.
inline void renderSteps(Algorithm& algorithm, int steps, float left = 0.0f, float right = 0.0f)
{
    for (int i = 0; i < steps; ++i)
        renderFrame(algorithm, left, right);
}

} // namespace velmor::test
