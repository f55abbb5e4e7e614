#pragma once

// Values every engine step would work out the same way from the coefficients in force. The
// algorithm works them out when it installs a packet, so that a block of a few steps does not
// pay for them; each is computed with the very operation the step would use.

#include "engine/Layout.h"

#include <cstdint>

namespace dovrasen::aaxdsp {

struct StepConstants
{
    float groupScale;      // 1 / decimationFactor
    float allpassGain;     // the diffusers' g
    float oneMinusDamping; // 1 - dampingCoef
    float injection;       // tank input gain, 0 under freeze
    float lineDelay[lineCount];
    std::int32_t tapBack[earlyTapCount]; // how many slots before the step's write slot a tap reads
    // No line read lies fewer than this many steps back, so a batch of up to this many steps can
    // write its values to the lines after all of its reads (0: not even one step).
    std::int32_t lineWritesHeldBack;
};

// From the clamped coefficients and the tap distances they give.
StepConstants deriveStepConstants(const CoefficientPacket& c,
                                  const std::int32_t (&tapDistance)[earlyTapCount]) noexcept;

} // namespace dovrasen::aaxdsp
