#pragma once

#include "PluginCore/BlockFrame.h"
#include "PluginCore/ParameterTable.h"
#include "engine/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// The object the host talks to: parameters, buses and state, over the block frame that drives the
// reverb (PluginCore/BlockFrame.h).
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

    // The engine and the meters the editor reads.
    kestrune::BlockFrame frame;

private:
    // The parameters' raw values in the table's order, looked up once so that the audio thread
    // only loads atomics.
    std::array<std::atomic<float>*, kestrune::parameterCount> raw;
    juce::AudioProcessorParameter* wetMeterParameter;

    kestrune::RecordSources recordSources() const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DovrasenAudioProcessor)
};
