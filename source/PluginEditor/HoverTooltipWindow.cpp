#include "PluginEditor/HoverTooltipWindow.h"

HoverTooltipWindow::HoverTooltipWindow (juce::Component& ownerToWatch, int millisecondsBeforeTipAppears)
    : owner (ownerToWatch),
      delay (millisecondsBeforeTipAppears)
{
    // Enter and exit events of the owner and of everything inside it.
    owner.addMouseListener (this, true);
}

HoverTooltipWindow::~HoverTooltipWindow()
{
    owner.removeMouseListener (this);
}

void HoverTooltipWindow::mouseEnter (const juce::MouseEvent&)
{
    if (window == nullptr)
        window = std::make_unique<juce::TooltipWindow> (&owner, delay);
}

void HoverTooltipWindow::mouseExit (const juce::MouseEvent&)
{
    // Moving from one child to another leaves one and enters the other; the mouse has left only
    // when nothing of the owner is under it any more.
    if (! owner.isMouseOver (true))
        window.reset();
}
