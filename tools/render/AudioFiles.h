#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// Reading and writing WAV and AIFF files whole. Writing goes to a temporary file beside the target,
// renamed over it only when complete, so a failed write never leaves a partial file behind.
namespace kestrune::render
{
struct AudioFile
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int bitsPerSample = 32;
    bool isFloat = true;
};

// Returns an empty string, or a one-line reason.
juce::String readAudioFile (const juce::File& file, AudioFile& result);
juce::String writeAudioFile (const juce::File& file, const AudioFile& audio);
}   // namespace kestrune::render
