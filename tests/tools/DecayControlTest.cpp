#include "render/DecayAnalysis.h"
#include "render/Rendering.h"

#include "PluginCore/ParameterTable.h"
#include "PluginProcessor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>

// The decay knob promises a reverberation time: the measured T30 of the impulse response (the
// -5 to -35 dB fit of its energy decay, scaled to 60 dB) over the decay setting.
//
// The band. Measured on every case below (all other controls at their defaults, the impulse
// response as long as the tail the processor reports), the ratio runs from 0.976 (Soft Hall, 8 s,
// 48 and 96 kHz) to 1.031 (Live Hall, 1 s, 44.1 kHz). The render is deterministic, so no margin
// is needed for noise; the band is the smallest change in reverberation time a listener notices,
// about 5 %, so a ratio inside [0.95, 1.05] sounds as set. The extremes keep 0.019 of it to
// spare. Faults in the decay's path miss it by far: without the derivation's factor of 1.16 the
// ratios are 0.84 to 0.89; line lengths taken at twice the engine rate give up to 2.
//
// The settings. 1, 2.4 (the default) and 8 s span the decays of 45 of the 50 factory programs.
// Outside them the ratio leans further out: shorter decays ring longer than set (1.03 to 1.06 at
// 0.6 s, up to 1.08 at 0.2 s; there the -5 to -35 dB fit starts inside the pre-delay and the
// build-up of the diffusers), and the longest shorter (0.97 at 12 to 20 s, where the damping takes
// the highs away faster than the decay and bends the curve).
namespace
{
constexpr double lowestRatio = 0.95;
constexpr double highestRatio = 1.05;

constexpr double decaySettings[] = { 1.0, 2.4, 8.0 };
constexpr double sampleRates[] = { 44100.0, 48000.0, 96000.0 };

void setParameter (DovrasenAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.valueTreeState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// The stereo impulse response, as `velmor-render --ir` renders it.
juce::AudioBuffer<float> impulseResponse (int family, double decaySeconds, double sampleRate)
{
    DovrasenAudioProcessor processor;
    setParameter (processor, kestrune::paramid::model, (float) family);
    setParameter (processor, kestrune::paramid::decay, (float) decaySeconds);

    juce::AudioBuffer<float> impulse (2, 1);
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);
    const auto tailFrames = (int) std::ceil (processor.getTailLengthSeconds() * sampleRate);
    return kestrune::render::processThrough (processor, impulse, sampleRate, 512, tailFrames - 1);
}

TEST (DecayControl, MeasuredT30IsTheSetDecayInEveryFamilyAtEveryRate)
{
    auto lowest = 2.0, highest = 0.0;

    for (int family = 0; family < (int) kestrune::modelChoiceNames.size(); ++family)
        for (const auto decaySeconds : decaySettings)
            for (const auto sampleRate : sampleRates)
            {
                const auto decay = kestrune::render::measureEnergyDecay (impulseResponse (family, decaySeconds, sampleRate), sampleRate);
                const auto ratio = decay.t30Seconds / decaySeconds;
                lowest = std::min (lowest, ratio);
                highest = std::max (highest, ratio);

                EXPECT_TRUE (ratio >= lowestRatio && ratio <= highestRatio)
                    << kestrune::modelChoiceNames[(size_t) family] << ", decay " << decaySeconds << " s, " << sampleRate
                    << " Hz: T30 " << decay.t30Seconds << " s, " << ratio << " times the setting"
                    << (decay.t30Seconds == 0.0 ? " (no T30: the response fell less than 45 dB within the reported tail)" : "");
            }

    std::cout << "T30 / decay setting: " << lowest << " to " << highest << std::endl;
}
}   // namespace
