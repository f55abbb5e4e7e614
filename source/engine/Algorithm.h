#pragma once

#include "engine/CoefficientPacket.h"
#include "engine/Layout.h"
#include "engine/StepConstants.h"

#include <cstdint>
#include <type_traits>

namespace dovrasen {

// What the sample loop measured over one block: the input energy (for the level meter) and the
// input and output peaks per channel. The loop only adds to these, so a caller starts from zero.
struct BlockLevels
{
    double energy = 0.0;
    float inputPeak[2] = {0.0f, 0.0f};
    float outputPeak[2] = {0.0f, 0.0f};
};

} // namespace dovrasen

namespace dovrasen::aaxdsp {

template <int Channels>
struct AlgorithmT;

// All reverb state in one plain block: zero bytes are a valid (silent, not yet reset) state, and
// nothing is ever allocated after construction.
template <>
struct AlgorithmT<2>
{
    std::int32_t lineWrite[lineCount];
    std::int32_t diffuserWrite[2][diffuserStageCount];
    std::int32_t predelayWrite[2];
    float dampState[lineCount];
    float lfoPhase[lineCount];
    float lowCutIn[2];
    float lowCutOut[2];
    float decimationSum[2];
    float heldWet[2];
    std::int32_t tapDistance[earlyTapCount];
    std::int32_t decimationCount;
    CoefficientPacket coefficients;
    std::uint32_t appliedHash;
    float lines[lineStorageSize];
    float diffuserLines[2][diffuserStorageSize];
    float predelayLines[2][predelayRingSize];
    // Worked out from coefficients and tapDistance whenever they change (after the delay memory,
    // so that the fields the state is made of stay where they were).
    StepConstants stepConstants;

    // Silences every ring and state and installs the default coefficient set, with no packet in force.
    void reset() noexcept;

    // Takes a correctly sealed packet whose hash differs from the one in force, clamping every field.
    void apply(const CoefficientPacket& packet) noexcept;

    // Runs the sample loop over one block in place. With right == nullptr the buffer has one
    // channel: the left input also feeds the right path and only left is written.
    void render(float* left, float* right, int numSamples, bool bypass, BlockLevels& levels) noexcept;
};

static_assert(std::is_standard_layout_v<AlgorithmT<2>>);
static_assert(std::is_trivial_v<AlgorithmT<2>>, "the engine block is zeroed, not constructed");
static_assert(std::is_aggregate_v<AlgorithmT<2>>);

} // namespace dovrasen::aaxdsp
