#pragma once

// Where the engine keeps its audio: the capacities and offsets of the tank lines, the diffuser
// stages and the pre-delay rings, and which ring each early tap reads. The algorithm's storage,
// both renders and the tests all read these tables.

#include "engine/CoefficientPacket.h"

#include <cstddef>
#include <cstdint>

namespace dovrasen::aaxdsp {

namespace {

// The eight tank lines, end to end in one array.
constexpr std::int32_t lineCapacities[lineCount] = {1800, 2200, 2420, 2570, 3090, 3121, 3121, 3121};
constexpr std::int32_t lineOffsets[lineCount] = {0, 1800, 4000, 6420, 8990, 12080, 15201, 18322};

// The four diffuser stages of one channel, end to end.
constexpr std::int32_t diffuserCapacities[diffuserStageCount] = {84, 124, 190, 265};
constexpr std::int32_t diffuserOffsets[diffuserStageCount] = {0, 84, 208, 398};

// Which pre-delay ring each early tap reads: 0 left, 1 right. Each output side mixes both rings.
constexpr int tapRing[earlyTapCount] = {0, 1, 0, 1, 1, 0, 1, 0};

constexpr std::int32_t lineStorageSize = 21443;
constexpr std::int32_t diffuserStorageSize = 663;
// One slot more than the longest pre-delay, so that the longest one reads the oldest slot.
constexpr std::int32_t predelayRingSize = maxPredelaySamples + 1;

// Each offset is the running sum of the capacities before it; the last ends the storage.
template <std::size_t Count>
constexpr bool runningSums(const std::int32_t (&capacities)[Count], const std::int32_t (&offsets)[Count],
                           std::int32_t total)
{
    std::int32_t sum = 0;
    for (std::size_t i = 0; i < Count; ++i)
    {
        if (offsets[i] != sum)
            return false;
        sum += capacities[i];
    }
    return sum == total;
}
static_assert(runningSums(lineCapacities, lineOffsets, lineStorageSize));
static_assert(runningSums(diffuserCapacities, diffuserOffsets, diffuserStorageSize));

} // namespace

} // namespace dovrasen::aaxdsp
