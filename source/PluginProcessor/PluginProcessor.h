#pragma once

#include "PluginProcessor/ParameterTable.h"
#include "engine/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

namespace dovrasen
{
struct BlockLevels;
class ReverbEngine;
}   // namespace dovrasen

// The object the host talks to: parameters, buses, state, and the block-by-block drive of the reverb.
class DovrasenAudioProcessor : public juce::AudioProcessor
{
public:
    DovrasenAudioProcessor();
    ~DovrasenAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;

    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // The state tree a host saved, or an invalid tree when the blob is not a well-formed state of
    // ours. The framework's XML and number readers never see the blob.
    static juce::ValueTree readSavedState (const void* data, int sizeInBytes);

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // The engine's control record, from the current raw parameter values.
    dovrasen::Parameters readParameters() const;

    static constexpr const char* stateType = "KestruneVelmorState";

    juce::AudioProcessorValueTreeState valueTreeState;

    // Allocated once with all of the reverb's memory, never replaced.
    std::unique_ptr<dovrasen::ReverbEngine> engine;

    // Peak meters the editor reads: pair 0 input, pair 1 output; each left then right.
    std::array<std::array<std::atomic<float>, 2>, 2> peakMeters;

private:
    // The parameters' raw values in the table's order, looked up once so that the audio thread
    // only loads atomics.
    std::array<std::atomic<float>*, kestrune::parameterCount> raw;
    juce::AudioProcessorParameter* wetMeterParameter;

    // The raw values the record is read from: every row's but bypass's and the meter's, which the
    // record does not take (they read as 0 here).
    using RecordSources = std::array<float, kestrune::parameterCount>;
    RecordSources recordSources() const noexcept;
    static dovrasen::Parameters recordFrom (const RecordSources& values);

    // What the record in force was read from. The record is a pure function of these values, so a
    // block that finds them bit for bit unchanged keeps the record and the packet in force.
    RecordSources recordReadFrom {};
    bool recordInForce = false;

    void publishMeters (const dovrasen::BlockLevels& levels, int numSamples, int numChannels) noexcept;
    void resetPeakMeters() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DovrasenAudioProcessor)
};
