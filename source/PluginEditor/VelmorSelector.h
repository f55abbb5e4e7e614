#pragma once

#include "PluginEditor/KeyboardFocusRing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// One of the editor's selectors. A screen reader announces it by its title (what it selects), with
// the chosen name as its value and its tooltip as help; this framework version would announce the
// chosen name alone. The keyboard steps it with the arrows, and Return or Space opens its list.
class VelmorSelector : public WithKeyboardFocusRing<juce::ComboBox>
{
public:
    VelmorSelector();

    bool keyPressed (const juce::KeyPress& key) override;

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};
