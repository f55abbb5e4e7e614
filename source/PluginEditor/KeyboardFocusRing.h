#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A control's keyboard focus, shown as a ring in the panel's amber around the control. It shows only
// while the control holds focus the keyboard gave it (Tab, or a key the control used), never after
// a click, so mouse users see the panel as designed. Drawn by the control itself, over its children,
// at a thickness in proportion to the control, so it scales with the window.
class KeyboardFocusRing
{
public:
    explicit KeyboardFocusRing (juce::Component& control) : owner (control) {}
    virtual ~KeyboardFocusRing() = default;

    void focusGainedBecause (juce::Component::FocusChangeType cause) { setShown (cause == juce::Component::focusChangedByTabKey); }
    void keyUsed() { setShown (true); }
    void hide() { setShown (false); }
    bool showsFocusRing() const noexcept { return shown; }

    void paintRing (juce::Graphics& g) const;

private:
    void setShown (bool shouldShow);

    juce::Component& owner;
    bool shown = false;
};

// A framework control with the ring: focus, clicks and painting tell the ring what it needs.
template <typename Control>
class WithKeyboardFocusRing : public Control, public KeyboardFocusRing
{
public:
    WithKeyboardFocusRing() : KeyboardFocusRing (static_cast<juce::Component&> (*this)) {}

    void focusGained (juce::Component::FocusChangeType cause) override
    {
        focusGainedBecause (cause);
        Control::focusGained (cause);
    }

    void focusLost (juce::Component::FocusChangeType cause) override
    {
        hide();
        Control::focusLost (cause);
    }

    void mouseDown (const juce::MouseEvent& event) override
    {
        hide();
        Control::mouseDown (event);
    }

    void paintOverChildren (juce::Graphics& g) override { paintRing (g); }
};
