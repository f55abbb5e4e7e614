#pragma once

// Reading the tank lines' interpolation pairs with SSE2 loads, for the SSE2 and AVX2 tank steps.

#include "engine/kernel/lanes/Sse2.h"
#include "engine/kernel/tank/LineTables.h"

namespace dovrasen::aaxdsp {
namespace {
namespace sse2 {

// Reads one line's interpolation pair (slot, slot + 1) as the low two lanes; at the line's last
// slot the second value comes from its first slot instead.
inline __m128 readPair(const float* lines, std::uint32_t slot, std::int32_t lineStart, std::int32_t lineEnd) noexcept
{
    if (static_cast<std::int32_t>(slot) + 1 < lineEnd)
        return loadPair(lines + slot);
    return _mm_unpacklo_ps(_mm_load_ss(lines + slot), _mm_load_ss(lines + lineStart));
}

// Line i's and line j's interpolation pairs, at slots slotI and slotJ, as (first i, second i,
// first j, second j): the second pair is loaded straight into the upper half.
inline __m128 twoPairs(const float* lines, int i, std::uint32_t slotI, int j, std::uint32_t slotJ,
                       bool anyWraps) noexcept
{
    if (anyWraps)
        return _mm_movelh_ps(readPair(lines, slotI, lineOffsets[i], lineEnds[i]),
                             readPair(lines, slotJ, lineOffsets[j], lineEnds[j]));
    return _mm_loadh_pi(loadPair(lines + slotI), reinterpret_cast<const __m64*>(lines + slotJ));
}

} // namespace sse2
} // namespace
} // namespace dovrasen::aaxdsp
