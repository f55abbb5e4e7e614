#pragma once

#include <array>
#include <string_view>

// The fifty factory programs, ten per algorithm family, in selector order (item ID = index + 1).
// The editor offers them; every plug-in format, the tools and the tests read the same table.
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

// The index of the program with this name (compared without regard to case), or -1.
int findFactoryProgram (std::string_view name);
}   // namespace kestrune
