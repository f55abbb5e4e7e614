#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// The fifty factory programs, ten per algorithm family, in selector order (item ID = index + 1).
// The editor offers them; the tools and tests read the same table.
namespace kestrune
{
struct FactoryProgram
{
    const char* name;

    // model index, intensity index, predelay (ms), decay (s), size (%), damping (Hz), lowcut (Hz),
    // diffusion (%), width (%)
    std::array<float, 9> values;
};

extern const std::array<FactoryProgram, 50> factoryPrograms;

struct ProgramSetting
{
    const char* parameterID;
    float value;   // in the parameter's own unit
};

// What loading a program sets, in order: its nine values, then mix 100 % and output 0 dB.
std::array<ProgramSetting, 11> factoryProgramSettings (int programIndex);

// Writes a program's nine values, mix 100 % and output 0 dB into the parameters, one host-notified
// change each, in the order model, intensity, predelay, decay, size, damping, lowcut, diffusion,
// width, mix, output. Freeze and bypass are left alone. Index 0 to 49.
void writeFactoryProgram (juce::AudioProcessorValueTreeState& parameters, int programIndex);

// The index of the program with this name (compared without regard to case), or -1.
int findFactoryProgram (const juce::String& name);
}   // namespace kestrune
