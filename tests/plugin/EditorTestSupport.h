#pragma once

#include "ParameterTestSupport.h"
#include "PluginEditor/PluginEditor.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);   // the framework's message pump
}

// An open editor as a user meets it: its children found by what they are and where they sit in
// the z-order, mouse and keyboard input dispatched to whatever is under the pointer, and the
// message loop pumped so that timers and asynchronous updates arrive.
namespace testsupport
{
// The editor's controls, back to front, as the editor stacks them.
struct EditorView
{
    VelmorStereoMeter* inputMeter = nullptr;
    VelmorStereoMeter* outputMeter = nullptr;
    std::array<juce::Slider*, 9> knobs {};
    std::array<juce::Label*, 9> captions {};
    juce::ComboBox* programBox = nullptr;
    juce::ComboBox* modelBox = nullptr;
    juce::ComboBox* intensityBox = nullptr;
    juce::Label* libraryLabel = nullptr;
    juce::Label* readoutLabel = nullptr;
};

// Throws when the children are not the expected ones in the expected order. The tooltip window
// and the corner resizer are the framework's and are skipped.
inline EditorView viewOf (juce::Component& editor)
{
    std::vector<juce::Component*> controls;
    for (auto* child : editor.getChildren())
        if (dynamic_cast<juce::TooltipWindow*> (child) == nullptr && dynamic_cast<juce::ResizableCornerComponent*> (child) == nullptr)
            controls.push_back (child);

    if (controls.size() != 25)
        throw std::runtime_error ("the editor has " + std::to_string (controls.size()) + " controls, not 25");

    size_t next = 0;
    auto take = [&controls, &next] (auto* typed, const char* what) {
        using Type = std::remove_pointer_t<decltype (typed)>;
        auto* found = dynamic_cast<Type*> (controls[next]);
        if (found == nullptr)
            throw std::runtime_error ("child " + std::to_string (next) + " is not the " + what);
        ++next;
        return found;
    };

    EditorView view;
    view.inputMeter = take ((VelmorStereoMeter*) nullptr, "input meter");
    view.outputMeter = take ((VelmorStereoMeter*) nullptr, "output meter");
    for (size_t i = 0; i < 9; ++i)
    {
        view.knobs[i] = take ((juce::Slider*) nullptr, "knob");
        view.captions[i] = take ((juce::Label*) nullptr, "knob caption");
    }
    view.programBox = take ((juce::ComboBox*) nullptr, "program selector");
    view.modelBox = take ((juce::ComboBox*) nullptr, "algorithm selector");
    view.intensityBox = take ((juce::ComboBox*) nullptr, "intensity selector");
    view.libraryLabel = take ((juce::Label*) nullptr, "caption line");
    view.readoutLabel = take ((juce::Label*) nullptr, "readout");
    return view;
}

// The value box under a knob.
inline juce::Label& valueBox (juce::Slider& knob)
{
    for (auto* child : knob.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return *label;
    throw std::runtime_error ("the knob has no value box");
}

// Runs the message loop until the condition holds or the time is up; true if it holds.
inline bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMilliseconds = 2000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

inline void pumpMessagesFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    pumpMessagesUntil ([end] { return juce::Time::getMillisecondCounter() > end; }, milliseconds + 1000);
}

// A double-click at a point of the editor, delivered where the framework would deliver it: to the
// front-most component under the point that takes mouse clicks. Returns that component.
inline juce::Component* doubleClickAt (juce::Component& editor, juce::Point<int> point)
{
    auto* target = editor.getComponentAt (point);
    if (target == nullptr)
        throw std::runtime_error ("nothing under the point");

    const auto local = target->getLocalPoint (&editor, point).toFloat();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), local, {},
                                  juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, target, target,
                                  now, local, now, 2, false);
    target->mouseDoubleClick (event);
    return target;
}

// Types into a knob's value box and presses return.
inline void typeIntoValueBox (juce::Slider& knob, const juce::String& text)
{
    knob.showTextBox();
    auto* editor = valueBox (knob).getCurrentTextEditor();
    if (editor == nullptr)
        throw std::runtime_error ("the value box did not open for typing");
    editor->setText (text, false);
    knob.hideTextBox (false);
}

// A processor with an editor open on it. The remembered size lives in a temporary settings file,
// never in the user's own.
struct OpenEditor : ::testing::Test
{
    juce::TemporaryFile settings { ".settings" };
    DovrasenAudioProcessor processor;
    std::unique_ptr<DovrasenAudioProcessorEditor> editor;
    EditorView view;

    void SetUp() override { open(); }

    void open()
    {
        close();
        editor = std::make_unique<DovrasenAudioProcessorEditor> (processor, settings.getFile());
        // As a host shows it; hit-testing skips invisible components.
        editor->setVisible (true);
        view = viewOf (*editor);
    }

    void close()
    {
        view = {};
        editor.reset();
    }

    // A point given in design units, scaled to the current window as the layout scales it.
    juce::Point<int> designPoint (int x, int y) const
    {
        return { juce::roundToInt ((float) x * (float) editor->getWidth() / 1672.0f),
                 juce::roundToInt ((float) y * (float) editor->getHeight() / 941.0f) };
    }
};
}   // namespace testsupport
