#pragma once

// The tank lines' tables in the forms the tank steps compute with.

#include "engine/Layout.h"

namespace dovrasen::aaxdsp {
namespace {

// The capacities as floats, for the read-position arithmetic, and the longest modulated delay,
// which keeps two slots free for the interpolated read.
constexpr float lineCapacitiesF[lineCount] = {1800.0f, 2200.0f, 2420.0f, 2570.0f, 3090.0f, 3121.0f, 3121.0f, 3121.0f};
constexpr float longestModulatedDelay[lineCount] = {1798.0f, 2198.0f, 2418.0f, 2568.0f,
                                                    3088.0f, 3119.0f, 3119.0f, 3119.0f};
// One past each line's last slot in lines.
constexpr std::int32_t lineEnds[lineCount] = {1800, 4000, 6420, 8990, 12080, 15201, 18322, 21443};

constexpr bool lineTablesAgree()
{
    for (int i = 0; i < lineCount; ++i)
    {
        if (lineCapacitiesF[i] != static_cast<float>(lineCapacities[i])
            || longestModulatedDelay[i] != static_cast<float>(lineCapacities[i] - 2)
            || lineEnds[i] != lineOffsets[i] + lineCapacities[i])
            return false;
    }
    return true;
}
static_assert(lineTablesAgree());

} // namespace
} // namespace dovrasen::aaxdsp
