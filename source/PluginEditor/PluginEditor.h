#pragma once

#include "PluginProcessor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The plug-in's window.
class DovrasenAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit DovrasenAudioProcessorEditor (DovrasenAudioProcessor& processor);
    ~DovrasenAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;

private:
    DovrasenAudioProcessor& processorRef;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DovrasenAudioProcessorEditor)
};
