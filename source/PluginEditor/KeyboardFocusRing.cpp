/*
 * Shows or hides the ring, repainting the control only when that changes, and draws it as an amber
 * rounded outline.
 */
#include "PluginEditor/KeyboardFocusRing.h"

#include "PluginEditor/EditorColours.h"

#include <algorithm>

void KeyboardFocusRing::setShown (bool shouldShow)
{
    if (shown == shouldShow)
        return;
    shown = shouldShow;
    owner.repaint();
}

void KeyboardFocusRing::paintRing (juce::Graphics& g) const
{
    if (! shown)
        return;

    const auto bounds = owner.getLocalBounds().toFloat();
    // A 130-wide control gets 0.025 × 130 = 3.25; below 60 units across, the 1.5 floor holds.
    const auto thickness = std::max (1.5f, 0.025f * std::min (bounds.getWidth(), bounds.getHeight()));
    g.setColour (kestrune::colours::amber);
    g.drawRoundedRectangle (bounds.reduced (0.5f * thickness), 3.0f * thickness, thickness);
}
