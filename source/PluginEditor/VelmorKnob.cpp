/*
 * Lets the knob be moved from the keyboard: arrows, Page keys and Home/End each pick a target,
 * step keys moving by a proportion of the knob's travel, with Shift choosing the fine step. Each
 * trial position goes through the function given to setLegalValues.
 */
#include "PluginEditor/VelmorKnob.h"

#include <algorithm>
#include <optional>
#include <utility>

VelmorKnob::VelmorKnob()
{
    setWantsKeyboardFocus (true);
    // Its value box is the mouse's way of typing a value: Tab passes from knob to knob, not through
    // the boxes.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
}

void VelmorKnob::setLegalValues (std::function<double (double)> nearestLegalValue)
{
    legalValue = std::move (nearestLegalValue);
}

double VelmorKnob::valueAfterStep (double delta)
{
    const auto current = getValue();
    const auto start = valueToProportionOfLength (current);

    // Steps further out until snapping gives a different value, so a step smaller than the
    // parameter's spacing still moves it; reaching either end of travel, or 1000 tries, ends the
    // search.
    for (int n = 1; n <= 1000; ++n)
    {
        const auto position = std::clamp (start + delta * n, 0.0, 1.0);
        const auto value = legalValue (proportionOfLengthToValue (position));
        if (value != current || position <= 0.0 || position >= 1.0)
            return value;
    }
    return current;
}

bool VelmorKnob::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    // Returning false passes these combinations on to the parent components.
    if (modifiers.isCtrlDown() || modifiers.isAltDown() || modifiers.isCommandDown())
        return false;

    const auto code = key.getKeyCode();
    const auto arrowStep = modifiers.isShiftDown() ? fineStep : step;
    std::optional<double> target;

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        target = valueAfterStep (arrowStep);
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        target = valueAfterStep (-arrowStep);
    else if (code == juce::KeyPress::pageUpKey)
        target = valueAfterStep (coarseStep);
    else if (code == juce::KeyPress::pageDownKey)
        target = valueAfterStep (-coarseStep);
    else if (code == juce::KeyPress::homeKey)
        target = getMinimum();
    else if (code == juce::KeyPress::endKey)
        target = getMaximum();

    if (! target)
        return false;

    // Any handled key shows the ring, even when the value is already at its end.
    keyUsed();
    if (*target != getValue())
    {
        // Wrapped as a drag so the change reaches the attachment as one begin-to-end gesture, as a
        // mouse drag would.
        const ScopedDragNotification gesture (*this);
        setValue (*target, juce::sendNotificationSync);
    }
    return true;
}
