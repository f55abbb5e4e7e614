#include "EditorTestSupport.h"

#include "PluginEditor/HoverTooltipWindow.h"

#include <gtest/gtest.h>

namespace
{
int tooltipWindowsIn (juce::Component& parent)
{
    int count = 0;
    for (auto* child : parent.getChildren())
        count += dynamic_cast<juce::TooltipWindow*> (child) != nullptr ? 1 : 0;
    return count;
}

juce::MouseEvent mouseEventOn (juce::Component& component)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), {}, {}, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, {}, now, 0, false };
}

// The framework's tooltip window polls the mouse position for as long as it exists, so it exists
// only while the mouse is over its owner: created when the mouse enters the owner or anything in
// it, gone when the mouse has left.
TEST (HoverTooltipWindow, ExistsOnlyWhileTheMouseIsOverItsOwner)
{
    juce::Component owner;
    owner.setSize (300, 200);
    owner.setVisible (true);
    juce::Label child;
    child.setBounds (10, 10, 100, 30);
    owner.addAndMakeVisible (child);

    HoverTooltipWindow tooltips (owner, 650);
    EXPECT_EQ (tooltipWindowsIn (owner), 0);

    tooltips.mouseEnter (mouseEventOn (child));
    ASSERT_NE (tooltips.getWindow(), nullptr);
    EXPECT_EQ (tooltipWindowsIn (owner), 1);
    EXPECT_EQ (tooltips.getWindow()->getParentComponent(), &owner);

    tooltips.mouseEnter (mouseEventOn (owner));
    EXPECT_EQ (tooltipWindowsIn (owner), 1) << "one window however often the mouse enters";

    // Nothing of the owner is under the mouse here (there is no mouse), as after leaving it.
    tooltips.mouseExit (mouseEventOn (child));
    EXPECT_EQ (tooltips.getWindow(), nullptr);
    EXPECT_EQ (tooltipWindowsIn (owner), 0);
}

using EditorTooltips = testsupport::OpenEditor;

TEST_F (EditorTooltips, NoTooltipWindowWhileTheMouseIsElsewhere)
{
    EXPECT_EQ (tooltipWindowsIn (*editor), 0);
}
}   // namespace
