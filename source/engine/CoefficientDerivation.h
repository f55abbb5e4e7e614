#pragma once

#include "engine/CoefficientPacket.h"
#include "engine/Parameters.h"

namespace dovrasen {

// Host rate limited to [8000, 192000] in double precision; a NaN rate counts as the lower limit.
double clampSampleRate(double hostRate) noexcept;

// Turns a control record and the host rate into a sealed packet. Pure: no state, no allocation.
// The flag is accepted for the caller's convenience and does not affect the result.
aaxdsp::CoefficientPacket makeCoefficientPacket(const Parameters& parameters, double sampleRate, bool) noexcept;

} // namespace dovrasen
