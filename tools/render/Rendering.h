#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// Running audio through a processor the way a host does: layout, prepare, fixed-size blocks.
namespace kestrune::render
{
// Puts the processor into the mono or stereo layout matching `channels`; returns a reason on failure.
juce::String useChannelLayout (juce::AudioProcessor& processor, int channels);

// Processes `input` followed by `extraFrames` of silence in blocks of `blockSize`, and returns the
// output (same channel count as the input). `progress` receives the done fraction now and then.
juce::AudioBuffer<float> processThrough (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                         double sampleRate, int blockSize, int extraFrames,
                                         const std::function<void (double)>& progress = {});
}   // namespace kestrune::render
