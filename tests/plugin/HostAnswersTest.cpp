/*
 * Builds the processor and checks the fixed answers it gives a host. The checks cover which bus
 * layouts it accepts, its default buses, its name and MIDI flags, its single program, that it
 * creates its own editor, and that the framework's entry point creates it. Each test constructs
 * its own processor, so nothing carries over between tests.
 */
#include "PluginEditor/PluginEditor.h"
#include "PluginProcessor/PluginProcessor.h"

#include <gtest/gtest.h>

// createPluginFilter(), the plug-in's entry point for every format, is declared by the framework.

namespace
{
using Set = juce::AudioChannelSet;

struct LayoutCase
{
    const char* name;
    juce::Array<Set> inputs;
    juce::Array<Set> outputs;
    bool accepted;
};

// Across the ten cases, only mono to mono and stereo to stereo are accepted. Mismatched sides, a
// disabled or missing bus, and layouts with more than two channels are refused.
TEST (BusLayouts, OnlyMatchingMonoOrStereoPairsAreAccepted)
{
    const LayoutCase cases[] = {
        { "mono to mono", { Set::mono() }, { Set::mono() }, true },
        { "stereo to stereo", { Set::stereo() }, { Set::stereo() }, true },
        { "mono to stereo", { Set::mono() }, { Set::stereo() }, false },
        { "stereo to mono", { Set::stereo() }, { Set::mono() }, false },
        { "disabled input", { Set::disabled() }, { Set::stereo() }, false },
        { "no input bus", {}, { Set::stereo() }, false },
        { "no output bus", { Set::stereo() }, {}, false },
        { "both disabled", { Set::disabled() }, { Set::disabled() }, false },
        { "surround", { Set::create5point1() }, { Set::create5point1() }, false },
        { "quadraphonic", { Set::quadraphonic() }, { Set::quadraphonic() }, false },
    };

    // One processor answers all ten layouts in turn.
    DovrasenAudioProcessor processor;

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses = c.outputs;
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted) << c.name;
    }
}

TEST (BusLayouts, DefaultBusesAreNamedStereoAndEnabled)
{
    DovrasenAudioProcessor processor;
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabled());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabled());
}

TEST (HostAnswers, NameMidiProgramsAndEditor)
{
    DovrasenAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Velmor");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // 7 is past the only program, and the rename targets program 0. Afterwards the current program
    // is still 0 and its name is still empty, so neither call changes what the host sees.
    processor.setCurrentProgram (7);
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), juce::String());
    EXPECT_EQ (processor.getNumPrograms(), 1);

    // No host bypass parameter: the bypass switch is an ordinary parameter.
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
}

TEST (HostAnswers, EditorOpensAndCloses)
{
    DovrasenAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_NE (dynamic_cast<DovrasenAudioProcessorEditor*> (editor.get()), nullptr);
    EXPECT_GT (editor->getWidth(), 0);
    EXPECT_GT (editor->getHeight(), 0);
    // editorBeingDeleted is called while the editor still exists, before the unique_ptr deletes it
    // at the end of the test.
    processor.editorBeingDeleted (editor.get());
}

TEST (HostAnswers, PluginEntryCreatesTheProcessor)
{
    // createPluginFilter hands back an owning pointer, and the unique_ptr deletes the processor
    // when the test ends.
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    EXPECT_NE (dynamic_cast<DovrasenAudioProcessor*> (processor.get()), nullptr);
}
}   // namespace
