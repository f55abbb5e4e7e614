#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The framework's tooltip window for a component, in existence only while the mouse is over the
// component or any of its children. The framework's window asks the X server where the mouse is
// several times a second for as long as it exists; an editor left open for hours with the mouse
// elsewhere should cost nothing.
class HoverTooltipWindow : public juce::MouseListener
{
public:
    HoverTooltipWindow (juce::Component& owner, int millisecondsBeforeTipAppears);
    ~HoverTooltipWindow() override;

    // The window while the mouse is over the owner, else null.
    juce::TooltipWindow* getWindow() const noexcept { return window.get(); }

    // Called for the owner and everything inside it.
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    juce::Component& owner;
    const int delay;
    std::unique_ptr<juce::TooltipWindow> window;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HoverTooltipWindow)
};
