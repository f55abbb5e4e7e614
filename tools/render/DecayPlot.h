#pragma once

#include "DecayAnalysis.h"

#include <juce_graphics/juce_graphics.h>

// A picture of an impulse response: the energy decay curve with the measured T30 and the nominal
// decay marked, over a spectrogram.
namespace kestrune::render
{
struct DecayPlotInfo
{
    juce::String title;   // e.g. the program or the settings
    double nominalDecaySeconds = 0.0;   // the decay control's value; 0 hides its marker
    double predelaySeconds = 0.0;
};

// Where the figure's parts go for a given image size. The decay area runs from 0 dB at its top
// to decayPlotBottomDecibels at its bottom; both data areas span time 0 to the impulse response's length.
struct DecayPlotLayout
{
    juce::Rectangle<int> title;
    juce::Rectangle<int> decayArea;
    juce::Rectangle<int> spectrogramArea;   // log frequency from spectrogramLowestHertz up to Nyquist
    juce::Rectangle<int> scaleBar;
};

DecayPlotLayout decayPlotLayout (int width, int height);

inline constexpr double decayPlotBottomDecibels = -90.0;
inline constexpr double spectrogramLowestHertz = 50.0;
inline constexpr double spectrogramRangeDecibels = 100.0;   // the colour map's span below the loudest bin

namespace plotcolours
{
inline const juce::Colour background { 0xff111419 };
inline const juce::Colour decayCurve { 0xff5cc8f5 };
inline const juce::Colour fittedLine { 0xffffb347 };
inline const juce::Colour nominalLine { 0xffc4b5ff };
}   // namespace plotcolours

// An RGB image; empty when either size is not positive.
juce::Image drawDecayPlot (const EnergyDecay& decay, const Spectrogram& spectrogram, const DecayPlotInfo& info,
                           int width = 1200, int height = 800);
}   // namespace kestrune::render
