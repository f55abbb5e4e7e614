#include "EditorTestSupport.h"

#include "PluginCore/ParameterTable.h"
#include "PluginProcessor/FactoryPrograms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace
{
using testsupport::OpenEditor;
using testsupport::rawValue;
using testsupport::setValue;

// Parameter values after a trip through the host's normalised form, compared in their units.
::testing::AssertionResult nearValue (float actual, float expected)
{
    if (std::abs (actual - expected) <= 1.0e-4f * std::max (1.0f, std::abs (expected)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << ", expected " << expected;
}

struct KnobCase
{
    const char* caption;
    const char* parameterID;
    float elsewhere;   // a value away from the default
    float defaultValue;
    const char* defaultText;
    int valueBoxWidth;
};

const KnobCase knobCases[] = {
    { "PRE DELAY", kestrune::paramid::predelay, 100.0f, 24.0f, "24 ms", 88 },
    { "DECAY", kestrune::paramid::decay, 8.0f, 2.4f, "2.40 s", 88 },
    { "SIZE", kestrune::paramid::size, 30.0f, 62.0f, "62 %", 88 },
    { "DAMPING", kestrune::paramid::damping, 3000.0f, 7200.0f, "7.2 kHz", 88 },
    { "LOW CUT", kestrune::paramid::lowcut, 400.0f, 120.0f, "120 Hz", 88 },
    { "DIFFUSION", kestrune::paramid::diffusion, 20.0f, 78.0f, "78 %", 88 },
    { "WIDTH", kestrune::paramid::width, 50.0f, 100.0f, "100 %", 80 },
    { "MIX", kestrune::paramid::mix, 30.0f, 100.0f, "100 %", 80 },
    { "OUTPUT", kestrune::paramid::output, -12.0f, 0.0f, "0.0 dB", 80 },
};

using EditorKnobs = OpenEditor;

// Each knob drives its own parameter: double-clicking its dial brings the default back, and the
// value box under it shows the parameter's text in a box that does not scale with the window.
TEST_F (EditorKnobs, DoubleClickRestoresEachParametersDefault)
{
    for (size_t i = 0; i < std::size (knobCases); ++i)
    {
        const auto& c = knobCases[i];
        SCOPED_TRACE (c.caption);
        auto& knob = *view.knobs[i];
        auto& caption = *view.captions[i];

        EXPECT_EQ (caption.getText(), c.caption);
        EXPECT_TRUE (knob.getTooltip().isNotEmpty());
        EXPECT_EQ (caption.getTooltip(), knob.getTooltip());
        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);

        setValue (processor, c.parameterID, c.elsewhere);
        EXPECT_NE (testsupport::valueBox (knob).getText(), c.defaultText);

        const auto dial = knob.getBounds().withHeight (knob.getWidth()).getCentre();
        EXPECT_EQ (testsupport::doubleClickAt (*editor, dial), &knob);

        EXPECT_TRUE (nearValue (rawValue (processor, c.parameterID), c.defaultValue));
        const auto& box = testsupport::valueBox (knob);
        EXPECT_EQ (box.getText(), c.defaultText);
        EXPECT_EQ (box.getWidth(), c.valueBoxWidth);
        EXPECT_EQ (box.getHeight(), 22);
    }
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1338, 753));
}

struct TypedCase
{
    int knob;
    const char* parameterID;
    float before;
    const char* typed;
    float expected;
    const char* shown;
};

// Typed text is read as a number in the parameter's unit and clamped to its range; text without a
// finite number changes nothing, and the box shows the value again. (Typing the text the box already
// shows changes nothing, so each case starts from another value.)
TEST_F (EditorKnobs, TypedValuesAreTakenInTheParameterUnitAndClamped)
{
    const TypedCase cases[] = {
        { 0, kestrune::paramid::predelay, 24.0f, "300", 250.0f, "250 ms" },
        { 0, kestrune::paramid::predelay, 24.0f, "150", 150.0f, "150 ms" },
        { 3, kestrune::paramid::damping, 3000.0f, "7.2 kHz", 800.0f, "800 Hz" },
        { 8, kestrune::paramid::output, 0.0f, "-40", -24.0f, "-24.0 dB" },
        { 6, kestrune::paramid::width, 40.0f, "nan", 40.0f, "40 %" },
        { 0, kestrune::paramid::predelay, 24.0f, "inf", 24.0f, "24 ms" },
        { 8, kestrune::paramid::output, -6.0f, "1e309", -6.0f, "-6.0 dB" },
        { 8, kestrune::paramid::output, -6.0f, "", -6.0f, "-6.0 dB" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.typed << " into " << c.parameterID);
        setValue (processor, c.parameterID, c.before);
        testsupport::typeIntoValueBox (*view.knobs[(size_t) c.knob], c.typed);
        EXPECT_TRUE (nearValue (rawValue (processor, c.parameterID), c.expected));
        EXPECT_EQ (testsupport::valueBox (*view.knobs[(size_t) c.knob]).getText(), c.shown);
    }
}

// Records what a host hears: parameter changes by ID, in order, and any change gestures.
struct HostRecorder : juce::AudioProcessorListener
{
    std::vector<juce::String> changes;
    int gestures = 0;

    void audioProcessorParameterChanged (juce::AudioProcessor* processor, int index, float) override
    {
        auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor->getParameters()[index]);
        changes.push_back (parameter != nullptr ? parameter->paramID : juce::String ("?"));
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }
};

void expectProgramLoaded (DovrasenAudioProcessor& processor, int programIndex)
{
    for (const auto& setting : kestrune::factoryProgramSettings (programIndex))
        EXPECT_TRUE (nearValue (rawValue (processor, setting.parameterID), setting.value)) << setting.parameterID;
}

struct FamilyCase
{
    int itemId;
    const char* program;
    const char* algorithm;
    const char* intensity;
};

using EditorPrograms = OpenEditor;

// Choosing a program writes its eleven values, one host change each and in the loader's order,
// moves the algorithm and intensity selectors and keeps the program's name shown, even though the
// algorithm selector changes during the load. Freeze and bypass are not the program's business.
TEST_F (EditorPrograms, ChoosingTheFirstProgramOfEachFamilyLoadsIt)
{
    const FamilyCase cases[] = {
        { 1, "SMALL HALL", "LIVE HALL", "02 COMPACT" },
        { 11, "VOCAL HALL", "SOFT HALL", "05 BALANCED" },
        { 21, "VOCAL PLATE", "BRIGHT PLATE", "04 NATURAL" },
        { 31, "RECITAL HALL", "VINTAGE CONCERT", "03 FOCUSED" },
        { 41, "GM-HALL", "STUDIO 5000 HALL", "08 LUSH" },
    };
    const std::vector<juce::String> writeOrder { "model", "intensity", "predelay", "decay", "size", "damping",
                                                 "lowcut", "diffusion", "width", "mix", "output" };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.program);
        // Start from another family, with every switch and level the program should or should not touch moved.
        setValue (processor, "model", (float) ((c.itemId / 10 + 2) % 5));
        setValue (processor, "freeze", 1.0f);
        setValue (processor, "bypass", 1.0f);
        setValue (processor, "mix", 40.0f);
        setValue (processor, "output", -6.0f);

        HostRecorder host;
        processor.addListener (&host);
        view.programBox->setSelectedId (c.itemId, juce::sendNotificationSync);
        processor.removeListener (&host);

        expectProgramLoaded (processor, c.itemId - 1);
        EXPECT_EQ (rawValue (processor, "freeze"), 1.0f);
        EXPECT_EQ (rawValue (processor, "bypass"), 1.0f);
        EXPECT_EQ (host.changes, writeOrder);
        EXPECT_EQ (host.gestures, 0);

        EXPECT_EQ (view.programBox->getSelectedId(), c.itemId);
        EXPECT_EQ (view.programBox->getText(), c.program);
        EXPECT_EQ (view.modelBox->getText(), c.algorithm);
        EXPECT_EQ (view.intensityBox->getText(), c.intensity);
    }
}

struct OutsideChange
{
    const char* name;
    std::function<void (OpenEditor&)> apply;
    bool clearsTheProgram;
};

// After a load, a change of algorithm from anywhere but the load itself means the program shown no
// longer describes the sound, so the selector goes back to showing none; nothing is loaded by it.
// Other changes leave the name shown.
TEST_F (EditorPrograms, AnAlgorithmChangeFromOutsideALoadClearsTheProgramShown)
{
    const OutsideChange cases[] = {
        { "host automation", [] (OpenEditor& e) { setValue (e.processor, "model", 3.0f); }, true },
        { "host automation from the audio thread",
          [] (OpenEditor& e) { std::thread ([&e] { setValue (e.processor, "model", 3.0f); }).join(); }, true },
        { "state restore",
          [] (OpenEditor& e) {
              DovrasenAudioProcessor saved;
              setValue (saved, "model", 4.0f);
              setValue (saved, "decay", 9.0f);
              juce::MemoryBlock blob;
              saved.getStateInformation (blob);
              e.processor.setStateInformation (blob.getData(), (int) blob.getSize());
          },
          true },
        { "user chooses an algorithm", [] (OpenEditor& e) { e.view.modelBox->setSelectedId (4, juce::sendNotificationSync); }, true },
        { "user turns a knob", [] (OpenEditor& e) { e.view.knobs[2]->setValue (30.0, juce::sendNotificationSync); }, false },
        { "user chooses an intensity", [] (OpenEditor& e) { e.view.intensityBox->setSelectedId (2, juce::sendNotificationSync); }, false },
        { "host writes the algorithm already in force", [] (OpenEditor& e) { setValue (e.processor, "model", 2.0f); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        view.programBox->setSelectedId (21, juce::sendNotificationSync);   // VOCAL PLATE, Bright Plate
        setValue (processor, "decay", 9.0f);

        c.apply (*this);
        testsupport::pumpMessagesFor (30);

        EXPECT_EQ (view.programBox->getSelectedId(), c.clearsTheProgram ? 0 : 21);
        EXPECT_EQ (view.programBox->getText(), c.clearsTheProgram ? "" : "VOCAL PLATE");
        EXPECT_EQ (view.programBox->getTextWhenNothingSelected(), "FACTORY PROGRAMS");
        // No load followed, and the algorithm selector shows the algorithm in force.
        EXPECT_TRUE (nearValue (rawValue (processor, "decay"), 9.0f));
        const auto model = (size_t) std::lround (rawValue (processor, "model"));
        EXPECT_EQ (view.modelBox->getText(), juce::String (kestrune::modelChoiceNames[model]).toUpperCase());
    }
}

// The selector reports no change when the program already shown is chosen again, so edits made
// since the load survive; choosing another one loads it.
TEST_F (EditorPrograms, ChoosingTheProgramShownDoesNotReloadIt)
{
    view.programBox->setSelectedId (21, juce::sendNotificationSync);
    setValue (processor, "decay", 9.0f);

    view.programBox->setSelectedId (21, juce::sendNotificationSync);
    EXPECT_TRUE (nearValue (rawValue (processor, "decay"), 9.0f));

    view.programBox->setSelectedId (22, juce::sendNotificationSync);
    expectProgramLoaded (processor, 21);
}

// Item IDs are 1 to 50; nothing selected loads nothing, and anything past the end loads the last.
TEST_F (EditorPrograms, ItemIdsOutsideTheListLoadNothingOrTheLastProgram)
{
    struct Case
    {
        int itemId;
        int loadsIndex;   // -1: nothing
    };
    const Case cases[] = { { 0, -1 }, { -3, -1 }, { 1, 0 }, { 50, 49 }, { 51, 49 }, { 1000, 49 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.itemId);
        setValue (processor, "decay", 9.0f);
        editor->applyFactoryPreset (c.itemId);
        if (c.loadsIndex < 0)
            EXPECT_TRUE (nearValue (rawValue (processor, "decay"), 9.0f));
        else
            expectProgramLoaded (processor, c.loadsIndex);
    }
}

struct ReadoutCase
{
    float model;
    float intensity;
    float decay;
    const char* readout;
    const char* algorithmShown;
};

using EditorReadout = OpenEditor;

// The readout follows the parameters on the editor's timer; the selectors show the capitalised
// choice names.
TEST_F (EditorReadout, ShowsAlgorithmSpaceAndDecay)
{
    EXPECT_EQ (view.libraryLabel->getText(), "VELMOR PROGRAM LIBRARY  /  5 ALGORITHMS  /  50 PROGRAMS");
    EXPECT_EQ (view.readoutLabel->getText(), "");   // until the first tick
    EXPECT_EQ (view.programBox->getSelectedId(), 0);

    const ReadoutCase cases[] = {
        { 0.0f, 4.0f, 2.4f, "LIVE HALL   /   SPACE 5     DECAY 2.40 s", "LIVE HALL" },
        { 4.0f, 9.0f, 20.0f, "STUDIO 5000 HALL   /   SPACE 10     DECAY 20.00 s", "STUDIO 5000 HALL" },
        { 2.0f, 0.0f, 0.15f, "BRIGHT PLATE   /   SPACE 1     DECAY 0.15 s", "BRIGHT PLATE" },
        { 3.0f, 6.0f, 5.8f, "VINTAGE CONCERT   /   SPACE 7     DECAY 5.80 s", "VINTAGE CONCERT" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.readout);
        setValue (processor, "model", c.model);
        setValue (processor, "intensity", c.intensity);
        setValue (processor, "decay", c.decay);

        EXPECT_TRUE (testsupport::pumpMessagesUntil ([this, &c] { return view.readoutLabel->getText() == c.readout; }))
            << view.readoutLabel->getText();
        EXPECT_EQ (view.modelBox->getText(), c.algorithmShown);
    }
}
}   // namespace
