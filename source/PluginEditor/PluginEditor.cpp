#include "PluginEditor/PluginEditor.h"

DovrasenAudioProcessorEditor::DovrasenAudioProcessorEditor (DovrasenAudioProcessor& processor)
    : juce::AudioProcessorEditor (processor),
      processorRef (processor)
{
    setSize (1338, 753);
}

DovrasenAudioProcessorEditor::~DovrasenAudioProcessorEditor() = default;

void DovrasenAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}
