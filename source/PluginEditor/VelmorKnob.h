#pragma once

#include "PluginEditor/KeyboardFocusRing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// One of the editor's knobs, which the keyboard can turn as well as the mouse. It takes focus in
// the editor's order; arrows step it, Shift with an arrow takes fine steps, Page Up and Page Down
// coarse ones, Home and End go to its ends. Steps are proportions of the knob's travel, so they are
// even along its printed scale. Each key edit is one change gesture, as a drag is, so a host
// recording automation sees it. Keys it does not use are left to the host.
class VelmorKnob : public WithKeyboardFocusRing<juce::Slider>
{
public:
    VelmorKnob();

    // The values the knob's parameter can take: the nearest to any value. Without it, any value.
    void setLegalValues (std::function<double (double)> nearestLegalValue);

    // Proportions of the travel. A step that would leave the value where it is (the parameter's
    // own resolution is coarser) goes on to the next value the parameter can take.
    static constexpr double step = 0.01;
    static constexpr double fineStep = 0.001;
    static constexpr double coarseStep = 0.1;

    bool keyPressed (const juce::KeyPress& key) override;

private:
    // The value `delta` of the travel away, or an end: the nearest the parameter can take that
    // differs from the current one, within the range.
    double valueAfterStep (double delta);

    std::function<double (double)> legalValue = [] (double value) { return value; };
};
