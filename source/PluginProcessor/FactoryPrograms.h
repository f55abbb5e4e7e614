#pragma once

#include "PluginCore/FactoryProgramTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace kestrune
{
// Writes a program's nine values, mix 100 % and output 0 dB into the parameters, one host-notified
// change each, in the order model, intensity, predelay, decay, size, damping, lowcut, diffusion,
// width, mix, output. Freeze and bypass are left alone. Index 0 to 49.
void writeFactoryProgram (juce::AudioProcessorValueTreeState& parameters, int programIndex);
}   // namespace kestrune
