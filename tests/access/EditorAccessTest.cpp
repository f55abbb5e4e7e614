#include "PluginCore/ParameterTable.h"
#include "PluginEditor/PluginEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The editor as a screen reader and a keyboard meet it, in-process and without a display: the
// editor sits on a minimal window peer of our own, which is all the framework needs to build its
// accessibility handlers and to route keys as a window would.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);   // the framework's message pump
}

namespace
{
// A window that is always focused and draws nowhere.
class MinimalPeer final : public juce::ComponentPeer
{
public:
    MinimalPeer (juce::Component& owner, int flags) : juce::ComponentPeer (owner, flags) {}

    void* getNativeHandle() const override { return const_cast<MinimalPeer*> (this); }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override { return true; }
    void grabFocus() override {}
    void repaint (const juce::Rectangle<int>&) override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

private:
    juce::Rectangle<int> bounds;
};

struct PeerHost final : juce::Component
{
    juce::ComponentPeer* createNewPeer (int styleFlags, void*) override { return new MinimalPeer (*this, styleFlags); }
};

// What a host hears of the change gestures.
struct GestureCount final : juce::AudioProcessorListener
{
    int begun = 0, ended = 0;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begun; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ended; }
};

// The popup list of a selector opens inside the host window rather than as a window of its own.
struct ListInTheWindow final : VelmorLookAndFeel
{
    explicit ListInTheWindow (juce::Component& window) : parent (window) {}
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override { return &parent; }
    juce::Component& parent;
};

// Without a display server the framework knows no screen, and a popup list has nowhere to go:
// give it one, as a desktop of 1920 x 1080 would be.
void ensureAScreen()
{
    auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    if (! displays.displays.isEmpty())
        return;
    juce::Displays::Display screen;
    screen.isMain = true;
    screen.totalArea = screen.userArea = { 0, 0, 1920, 1080 };
    screen.scale = 1.0;
    screen.dpi = 96.0;
    displays.displays.add (screen);
}

struct EditorOnAPeer : ::testing::Test
{
    juce::TemporaryFile settings { ".settings" };
    DovrasenAudioProcessor processor;
    PeerHost host;
    std::unique_ptr<DovrasenAudioProcessorEditor> editor;
    GestureCount gestures;

    void SetUp() override
    {
        ensureAScreen();
        editor = std::make_unique<DovrasenAudioProcessorEditor> (processor, settings.getFile());
        host.setBounds (editor->getLocalBounds());
        host.addToDesktop (0);
        host.addAndMakeVisible (*editor);
        host.setVisible (true);
        processor.addListener (&gestures);
    }

    void TearDown() override
    {
        processor.removeListener (&gestures);
        host.removeAllChildren();
        editor.reset();
        host.removeFromDesktop();
    }

    bool press (const juce::KeyPress& key) { return host.getPeer()->handleKeyPress (key); }

    juce::Component* focused() const { return juce::Component::getCurrentlyFocusedComponent(); }

    template <typename Control>
    Control& control (const juce::String& title)
    {
        for (auto* c : editor->focusOrder())
            if (c->getTitle() == title)
                return dynamic_cast<Control&> (*c);
        throw std::runtime_error (("no control titled " + title).toStdString());
    }

    void setRaw (const char* id, float value)
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
};

void pumpMessages()
{
    for (int i = 0; i < 100 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

void walk (juce::AccessibilityHandler& handler, const std::function<void (juce::AccessibilityHandler&)>& visit)
{
    visit (handler);
    for (auto* child : handler.getChildren())
        walk (*child, visit);
}

bool isInteractive (juce::AccessibilityRole role)
{
    return role == juce::AccessibilityRole::slider || role == juce::AccessibilityRole::comboBox || role == juce::AccessibilityRole::button;
}

// Every element a screen reader reaches is named; every control has a role, a title of its own, a
// value and its tooltip as help; a knob's value is its parameter's text with the unit.
TEST_F (EditorOnAPeer, EveryElementIsNamedAndEveryControlTitledWithAValue)
{
    auto* root = editor->getAccessibilityHandler();
    ASSERT_NE (root, nullptr);

    std::vector<juce::String> controlTitles;
    std::set<juce::String> everyTitle;
    int sliders = 0, selectors = 0, meters = 0;
    walk (*root, [&] (juce::AccessibilityHandler& h) {
        const auto title = h.getTitle();
        EXPECT_TRUE (title.isNotEmpty()) << "an unnamed element of role " << (int) h.getRole();
        everyTitle.insert (title);
        if (isInteractive (h.getRole()))
        {
            controlTitles.push_back (title);
            EXPECT_TRUE (h.getHelp().isNotEmpty()) << title;
            ASSERT_NE (h.getValueInterface(), nullptr) << title;
            const auto value = h.getValueInterface()->getCurrentValueAsString();
            EXPECT_TRUE (value.isNotEmpty()) << title;
            if (h.getRole() == juce::AccessibilityRole::slider)
            {
                ++sliders;
                const auto withUnit = value.endsWith (" ms") || value.endsWith (" s") || value.endsWith (" %")
                                      || value.endsWith (" Hz") || value.endsWith (" kHz") || value.endsWith (" dB");
                EXPECT_TRUE (withUnit) << title << ": " << value;
                const auto range = h.getValueInterface()->getRange();
                EXPECT_LT (range.getMinimumValue(), range.getMaximumValue()) << title;
            }
            else
            {
                ++selectors;
            }
        }
        if (h.getRole() == juce::AccessibilityRole::progressBar)
        {
            ++meters;
            ASSERT_NE (h.getValueInterface(), nullptr) << title;
            EXPECT_TRUE (h.getValueInterface()->isReadOnly()) << title;
            EXPECT_TRUE (h.getValueInterface()->getCurrentValueAsString().isNotEmpty()) << title;
        }
    });

    EXPECT_EQ (sliders, 9);
    EXPECT_EQ (selectors, 3);
    EXPECT_EQ (meters, 2);
    std::set<juce::String> unique (controlTitles.begin(), controlTitles.end());
    EXPECT_EQ (unique.size(), controlTitles.size());

    // The titles are the panel's captions; the readout, which repeats the selectors and the decay
    // knob, the captions under the knobs and the resize corner are not read out.
    for (const auto& knob : kestrune::editorKnobs)
        EXPECT_EQ (unique.count (knob.caption), 1u) << knob.caption;
    for (const auto* title : { "Program", "Character", "Macro", "Input level", "Output level" })
        EXPECT_EQ (everyTitle.count (title), 1u) << title;
    EXPECT_EQ (std::count_if (everyTitle.begin(), everyTitle.end(), [] (const juce::String& t) { return t.contains ("SPACE"); }), 0);
}

TEST_F (EditorOnAPeer, TabVisitsTheControlsInReadingOrderAndWraps)
{
    const auto order = editor->focusOrder();
    ASSERT_EQ (order.size(), 12u);

    // From the panel itself, Tab enters at the first control and Shift+Tab at the last.
    editor->grabKeyboardFocus();
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::tabKey)));
    EXPECT_EQ (focused(), order.front());
    editor->grabKeyboardFocus();
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (focused(), order.back());

    order.front()->grabKeyboardFocus();
    for (std::size_t i = 1; i <= order.size(); ++i)
    {
        EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::tabKey)));
        EXPECT_EQ (focused(), order[i % order.size()]) << "Tab number " << i;
    }
    for (std::size_t i = order.size(); i-- > 0;)
    {
        EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0)));
        EXPECT_EQ (focused(), order[i]) << "Shift+Tab back to " << i;
    }
}

struct KeyCase
{
    const char* control;   // its title
    const char* parameterID;
    float start;
    juce::KeyPress key;
    const char* expected;   // the value text afterwards
    int gestures;   // begun, and as many ended
};

void PrintTo (const KeyCase& c, std::ostream* out) { *out << c.control << " from " << c.start << ": " << c.key.getTextDescription(); }

const auto shift = juce::ModifierKeys::shiftModifier;
using K = juce::KeyPress;

// A linear knob (mix, 0 to 100 %), a knob on a printed scale (decay, 0.15 s to 20 s in bends: a
// step of its travel is 0.2 s around 2.4 s) and a selector.
const KeyCase keyCases[] = {
    { "MIX", kestrune::paramid::mix, 50.0f, K (K::upKey), "51 %", 1 },
    { "MIX", kestrune::paramid::mix, 50.0f, K (K::rightKey), "51 %", 1 },
    { "MIX", kestrune::paramid::mix, 50.0f, K (K::downKey), "49 %", 1 },
    { "MIX", kestrune::paramid::mix, 50.0f, K (K::leftKey), "49 %", 1 },
    { "MIX", kestrune::paramid::mix, 50.0f, K (K::upKey, shift, 0), "50 %", 1 },   // 50.1 %
    { "MIX", kestrune::paramid::mix, 50.0f, K (K::pageUpKey), "60 %", 1 },
    { "MIX", kestrune::paramid::mix, 50.0f, K (K::pageDownKey), "40 %", 1 },
    { "MIX", kestrune::paramid::mix, 50.0f, K (K::homeKey), "0 %", 1 },
    { "MIX", kestrune::paramid::mix, 50.0f, K (K::endKey), "100 %", 1 },
    { "MIX", kestrune::paramid::mix, 100.0f, K (K::endKey), "100 %", 0 },   // already there: no gesture
    { "MIX", kestrune::paramid::mix, 100.0f, K (K::upKey), "100 %", 0 },
    { "DECAY", kestrune::paramid::decay, 2.4f, K (K::upKey), "2.60 s", 1 },
    { "DECAY", kestrune::paramid::decay, 2.4f, K (K::downKey), "2.20 s", 1 },
    { "DECAY", kestrune::paramid::decay, 2.4f, K (K::upKey, shift, 0), "2.42 s", 1 },
    { "DECAY", kestrune::paramid::decay, 2.4f, K (K::pageUpKey), "4.43 s", 1 },   // across a bend of the scale
    { "DECAY", kestrune::paramid::decay, 2.4f, K (K::pageDownKey), "1.42 s", 1 },
    { "DECAY", kestrune::paramid::decay, 2.4f, K (K::homeKey), "0.15 s", 1 },
    { "DECAY", kestrune::paramid::decay, 2.4f, K (K::endKey), "20.0 s", 1 },
    { "Character", kestrune::paramid::model, 2.0f, K (K::downKey), "VINTAGE CONCERT", 1 },
    { "Character", kestrune::paramid::model, 2.0f, K (K::rightKey), "VINTAGE CONCERT", 1 },
    { "Character", kestrune::paramid::model, 2.0f, K (K::upKey), "SOFT HALL", 1 },
    { "Character", kestrune::paramid::model, 2.0f, K (K::leftKey), "SOFT HALL", 1 },
    { "Character", kestrune::paramid::model, 0.0f, K (K::upKey), "LIVE HALL", 0 },
};

class KeyTable : public EditorOnAPeer, public ::testing::WithParamInterface<KeyCase>
{
};

// Each key edit is one gesture, begun and ended, as a drag is.
TEST_P (KeyTable, KeysStepTheControlAsOneGesture)
{
    const auto& c = GetParam();
    setRaw (c.parameterID, c.start);
    auto& target = control<juce::Component> (c.control);
    target.grabKeyboardFocus();
    gestures = {};

    EXPECT_TRUE (press (c.key));
    pumpMessages();   // a selector tells its parameter asynchronously

    juce::String shown;
    if (auto* knob = dynamic_cast<juce::Slider*> (&target))
        shown = knob->getTextFromValue (knob->getValue());
    else
        shown = dynamic_cast<juce::ComboBox&> (target).getText();
    EXPECT_EQ (shown, c.expected);
    EXPECT_EQ (target.getAccessibilityHandler()->getValueInterface()->getCurrentValueAsString(), shown);   // what a reader hears
    EXPECT_EQ (gestures.begun, c.gestures);
    EXPECT_EQ (gestures.ended, c.gestures);
}

INSTANTIATE_TEST_SUITE_P (Editor, KeyTable, ::testing::ValuesIn (keyCases));

// Return or Space opens a selector's list; neither starts a gesture.
TEST_F (EditorOnAPeer, ReturnOrSpaceOpensASelectorsList)
{
    for (const auto* title : { "Program", "Character", "Macro" })
        for (const auto key : { K (K::returnKey), K (K::spaceKey) })
        {
            auto& selector = control<VelmorSelector> (title);
            ListInTheWindow lookAndFeel (host);
            selector.setLookAndFeel (&lookAndFeel);
            selector.grabKeyboardFocus();
            gestures = {};

            EXPECT_TRUE (press (key)) << title;
            EXPECT_TRUE (selector.isPopupActive()) << title << " " << key.getTextDescription();
            EXPECT_EQ (gestures.begun, 0);
            selector.hidePopup();
            juce::PopupMenu::dismissAllActiveMenus();
            selector.setLookAndFeel (nullptr);
        }
}

// Keys the editor has no use for reach the host; so does every key with Ctrl, Alt or Command.
TEST_F (EditorOnAPeer, KeysItDoesNotUseAreLeftToTheHost)
{
    const auto before = processor.valueTreeState.getParameter (kestrune::paramid::mix)->getValue();
    for (auto* target : { (juce::Component*) editor.get(), editor->focusOrder().front(), editor->focusOrder().back() })
        for (const auto& key : { K ('a', {}, 'a'), K (K::F1Key), K (K::escapeKey), K (K::upKey, juce::ModifierKeys::ctrlModifier, 0),
                                 K (K::homeKey, juce::ModifierKeys::altModifier, 0), K ('z', juce::ModifierKeys::commandModifier, 'z') })
        {
            target->grabKeyboardFocus();
            EXPECT_FALSE (press (key)) << key.getTextDescription();
        }
    EXPECT_EQ (processor.valueTreeState.getParameter (kestrune::paramid::mix)->getValue(), before);
}

// The ring shows for focus the keyboard gave, never after a click.
TEST_F (EditorOnAPeer, TheFocusRingShowsForKeyboardFocusOnly)
{
    auto& width = control<VelmorKnob> ("MIX");
    auto& program = control<VelmorSelector> ("Program");

    width.grabKeyboardFocus();   // as a click gives it
    EXPECT_FALSE (width.showsFocusRing());
    press (K (K::upKey));
    EXPECT_TRUE (width.showsFocusRing());

    press (K (K::tabKey));
    EXPECT_FALSE (width.showsFocusRing());
    EXPECT_TRUE (dynamic_cast<VelmorKnob&> (*focused()).showsFocusRing());

    program.grabKeyboardFocus();
    EXPECT_FALSE (program.showsFocusRing());
    editor->grabKeyboardFocus();
    press (K (K::tabKey));
    EXPECT_TRUE (program.showsFocusRing());

    const auto centre = program.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    program.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                         &program, &program, now, centre, now, 1, false));
    EXPECT_FALSE (program.showsFocusRing());
    program.hidePopup();
    juce::PopupMenu::dismissAllActiveMenus();
}
}   // namespace
