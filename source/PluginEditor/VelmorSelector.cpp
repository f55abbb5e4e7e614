/*
 * A combo box that opens its list from Space as well as the framework's own keys, and reports to
 * screen readers as an expandable combo box. Its handler gives the chosen item, or the
 * nothing-selected text, as a read-only value, the tooltip as help, and expanded while the popup
 * is open, and opens the popup on press or show-menu.
 */
#include "PluginEditor/VelmorSelector.h"

namespace
{
class SelectorAccessibilityHandler final : public juce::AccessibilityHandler
{
public:
    explicit SelectorAccessibilityHandler (juce::ComboBox& selector)
        : juce::AccessibilityHandler (selector, juce::AccessibilityRole::comboBox, actionsOf (selector),
                                      { std::make_unique<ChosenName> (selector) }),
          box (selector)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        const auto state = juce::AccessibilityHandler::getCurrentState().withExpandable();
        return box.isPopupActive() ? state.withExpanded() : state.withCollapsed();
    }

    juce::String getHelp() const override { return box.getTooltip(); }

private:
    class ChosenName final : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit ChosenName (juce::ComboBox& selector) : box (selector) {}

        bool isReadOnly() const override { return true; }
        // What the box shows: the chosen name, or its text for no choice.
        juce::String getCurrentValueAsString() const override
        {
            // Id 0 means nothing is chosen.
            return box.getSelectedId() != 0 ? box.getText() : box.getTextWhenNothingSelected();
        }
        void setValueAsString (const juce::String&) override {}

    private:
        juce::ComboBox& box;
    };

    // Static because the base constructor needs the actions before box is set; the lambdas hold
    // the same component the handler belongs to.
    static juce::AccessibilityActions actionsOf (juce::ComboBox& selector)
    {
        return juce::AccessibilityActions()
            .addAction (juce::AccessibilityActionType::press, [&selector] { selector.showPopup(); })
            .addAction (juce::AccessibilityActionType::showMenu, [&selector] { selector.showPopup(); });
    }

    juce::ComboBox& box;
};
}   // namespace

VelmorSelector::VelmorSelector()
{
    setWantsKeyboardFocus (true);
}

std::unique_ptr<juce::AccessibilityHandler> VelmorSelector::createAccessibilityHandler()
{
    return std::make_unique<SelectorAccessibilityHandler> (*this);
}

bool VelmorSelector::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    // Keys held with Ctrl, Alt or Command go back unused so host shortcuts reach the host; Shift
    // does not count.
    if (modifiers.isCtrlDown() || modifiers.isAltDown() || modifiers.isCommandDown())
        return false;

    const auto used = key.isKeyCode (juce::KeyPress::spaceKey) ? (showPopup(), true) : juce::ComboBox::keyPressed (key);
    if (used)
        keyUsed();
    return used;
}
