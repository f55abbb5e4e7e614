#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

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

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    static constexpr const char* stateType = "KestruneVelmorState";

    juce::AudioProcessorValueTreeState valueTreeState;

    // Peak meters the editor reads: pair 0 input, pair 1 output; each left then right.
    std::array<std::array<std::atomic<float>, 2>, 2> peakMeters;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DovrasenAudioProcessor)
};
