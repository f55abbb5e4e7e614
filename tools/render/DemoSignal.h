#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A short dry stereo signal for demonstrating the reverb, made without any sample files:
// drum-like hits, a plucked chord and a spoken-like noise burst, then silence. Deterministic.
namespace kestrune::render
{
struct DemoSection
{
    const char* name;
    double startSeconds;
    double endSeconds;
};

// Where each part sits; after the last one the signal is silent so the reverb tail is heard on its own.
inline constexpr DemoSection demoSections[] = {
    { "drums", 0.0, 2.5 },
    { "plucked chord", 2.5, 4.5 },
    { "voice", 4.5, 6.0 },
};
inline constexpr double demoLengthSeconds = 7.0;

// Two channels at any rate from 8 kHz to 384 kHz, peaking at -3 dBFS.
juce::AudioBuffer<float> makeDemoSignal (double sampleRate);
}   // namespace kestrune::render
