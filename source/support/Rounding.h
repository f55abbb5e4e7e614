#pragma once

#include <cmath>

namespace kestrune
{
// Nearest integer, ties to even: the rounding of choice indices and of the editor's geometry. A
// NaN, which a host can send through the framework, rounds to 0.
inline int roundHalfEven (float value) noexcept { return std::isnan (value) ? 0 : static_cast<int> (std::nearbyint (value)); }
inline int roundHalfEven (double value) noexcept { return std::isnan (value) ? 0 : static_cast<int> (std::nearbyint (value)); }
}   // namespace kestrune
