#pragma once

#include "PluginProcessor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

// A two-column segment meter (30 segments over 60 dB) of the processor's input or output peaks.
// It paints no background, so the window it sits in shows between the segments, and it lets all
// mouse events through to the editor. It asks for a repaint only of segments whose state changed,
// so a meter at rest costs nothing to draw.
class VelmorStereoMeter : public juce::Component,
                          public juce::Timer
{
public:
    VelmorStereoMeter (DovrasenAudioProcessor& processor, bool isInput);
    ~VelmorStereoMeter() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    static constexpr int segmentCount = 30;

    // Segments lit by a linear peak value, 0 to segmentCount.
    static int litSegments (float value) noexcept;

    // The area to repaint when the segments first to last - 1 of a column go on or off, in a meter
    // of this size.
    static juce::Rectangle<int> segmentArea (int width, int height, int column, int first, int last) noexcept;

    // What a screen reader reads as the meter's value: each column's level as it shows it.
    juce::String levelText() const;

private:
    // A screen reader finds the meter read-only, titled by what it measures, with the levels as its
    // value: whether signal flows, and how loud, is what the drawing tells a sighted user. Read when
    // asked, not announced at every change.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    DovrasenAudioProcessor& processorRef;
    bool isInput;
    float displayLeft = 0.0f;
    float displayRight = 0.0f;
    std::array<int, 2> shownSegments {};   // lit segments per column, as last asked to be painted

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorStereoMeter)
};
