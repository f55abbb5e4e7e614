#pragma once

#include "PluginProcessor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A two-column segment meter (30 segments over 60 dB) of the processor's input or output peaks.
// It paints no background, so the window it sits in shows between the segments, and it lets all
// mouse events through to the editor.
class VelmorStereoMeter : public juce::Component,
                          public juce::Timer
{
public:
    VelmorStereoMeter (DovrasenAudioProcessor& processor, bool isInput);
    ~VelmorStereoMeter() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

private:
    DovrasenAudioProcessor& processorRef;
    bool isInput;
    float displayLeft = 0.0f;
    float displayRight = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorStereoMeter)
};
