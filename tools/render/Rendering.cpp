/*
 * Drives a processor the way a host does: set a mono or stereo bus layout, prepare it, feed
 * fixed-size blocks, then release it. useChannelLayout must run before processThrough, so that the
 * processor's channel counts fit the buffer. processThrough appends silence after the input so a
 * tail can ring out, and reports progress to an optional callback.
 */
#include "Rendering.h"

namespace kestrune::render
{
juce::String useChannelLayout (juce::AudioProcessor& processor, int channels)
{
    // Any count other than 1 is treated as stereo.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();

    // If the processor already has exactly this many inputs and outputs, its layout is left
    // untouched.
    if (processor.getTotalNumInputChannels() == channels && processor.getTotalNumOutputChannels() == channels)
        return {};

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    if (! processor.setBusesLayout (layout))
        return "the plug-in does not take a " + juce::String (channels == 1 ? "mono" : "stereo") + " layout";
    return {};
}

juce::AudioBuffer<float> processThrough (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                         double sampleRate, int blockSize, int extraFrames,
                                         const std::function<void (double)>& progress)
{
    const auto channels = input.getNumChannels();
    const auto inputFrames = input.getNumSamples();
    const auto totalFrames = inputFrames + extraFrames;
    // The work buffer has as many channels as the widest of input, processor inputs and processor
    // outputs. Extra channels start silent.
    const auto bufferChannels = juce::jmax (channels, processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> output (channels, totalFrames);
    juce::AudioBuffer<float> block (bufferChannels, blockSize);
    juce::MidiBuffer midi;
    auto lastReport = juce::Time::getMillisecondCounter();

    for (int start = 0; start < totalFrames; start += blockSize)
    {
        const auto frames = juce::jmin (blockSize, totalFrames - start);
        // Keeps the allocation while shrinking the last block. clear() then zeroes every channel,
        // including the padding.
        block.setSize (bufferChannels, frames, false, false, true);
        block.clear();

        // Example: 1000 input frames in blocks of 512 give 512 input frames, then 488 plus 24 of
        // silence. After that the value is clamped to 0, so the block holds only silence.
        const auto fromInput = juce::jlimit (0, frames, inputFrames - start);
        for (int c = 0; c < channels; ++c)
            if (fromInput > 0)
                block.copyFrom (c, 0, input, c, start, fromInput);

        midi.clear();
        processor.processBlock (block, midi);

        for (int c = 0; c < channels; ++c)
            output.copyFrom (c, start, block, c, 0, frames);

        // Reports at most about every 100 ms. The final 1.0 below always follows, after the
        // resources are released.
        if (progress && juce::Time::getMillisecondCounter() - lastReport > 100)
        {
            lastReport = juce::Time::getMillisecondCounter();
            progress ((double) (start + frames) / (double) totalFrames);
        }
    }

    processor.releaseResources();
    if (progress)
        progress (1.0);
    return output;
}
}   // namespace kestrune::render
