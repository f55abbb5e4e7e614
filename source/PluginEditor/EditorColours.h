#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's palette: warm brass and amber on near-black. Every editor part draws with these.
namespace kestrune::colours
{
inline const juce::Colour brass { 0xFFB9975Bu };
inline const juce::Colour amber { 0xFFF59E1Cu };
inline const juce::Colour dark { 0xFF0B0D0Cu };
}   // namespace kestrune::colours
