#include "ReliabilitySupport.h"
#include "StateFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <unistd.h>

namespace
{
using namespace reliability;

void playNoise (DovrasenAudioProcessor& processor, int blocks)
{
    std::vector<std::vector<float>> audio (2, std::vector<float> (256));
    juce::MidiBuffer midi;
    for (int block = 0; block < blocks; ++block)
    {
        fillNoise (audio[0].data(), 256, (std::uint32_t) block);
        fillNoise (audio[1].data(), 256, (std::uint32_t) block + 1000u);
        BlockView view (audio, 0, 256);
        processor.processBlock (view.get(), midi);
    }
}

// For every program, plain, and frozen and bypassed with an editor size: save, restore into a new
// instance and into one that holds other values, save again: the same bytes every time.
TEST (StateReliability, EveryProgramSurvivesASaveRestoreSaveCycleByteForByte)
{
    long cycles = 0;
    for (int program = 0; program < (int) kestrune::factoryPrograms.size(); ++program)
        for (const bool extras : { false, true })
        {
            DovrasenAudioProcessor source;
            source.prepareToPlay (48000.0, 256);
            kestrune::writeFactoryProgram (source.valueTreeState, program);
            if (extras)
            {
                parameter (source, kestrune::paramid::freeze).setValueNotifyingHost (1.0f);
                parameter (source, kestrune::paramid::bypass).setValueNotifyingHost (1.0f);
                source.valueTreeState.state.setProperty ("editorWidth", 1000 + program, nullptr);
                source.valueTreeState.state.setProperty ("editorHeight", 563 + program, nullptr);
            }
            playNoise (source, 4);   // the meter parameter now holds a level too
            const auto saved = saveState (source);

            DovrasenAudioProcessor fresh;
            restoreState (fresh, saved);
            EXPECT_EQ (saveState (fresh), saved) << kestrune::factoryPrograms[(size_t) program].name;

            DovrasenAudioProcessor used;
            kestrune::writeFactoryProgram (used.valueTreeState, (program + 25) % 50);
            parameter (used, kestrune::paramid::freeze).setValueNotifyingHost (extras ? 0.0f : 1.0f);
            used.valueTreeState.state.setProperty ("editorWidth", 1400, nullptr);
            used.valueTreeState.state.setProperty ("editorHeight", 788, nullptr);
            restoreState (used, saved);
            EXPECT_EQ (saveState (used), saved) << kestrune::factoryPrograms[(size_t) program].name;
            cycles += 2;
        }

    std::printf ("[ state    ] %ld save-restore-save cycles\n", cycles);
}

// A host restores sessions on its own thread while the audio thread keeps processing.
TEST (StateReliability, RestoringWhileAnotherThreadProcessesIsSafe)
{
    std::vector<juce::MemoryBlock> blobs;
    for (const int program : { 2, 19, 23, 39, 44, 49 })
    {
        DovrasenAudioProcessor source;
        kestrune::writeFactoryProgram (source.valueTreeState, program);
        parameter (source, kestrune::paramid::freeze).setValueNotifyingHost (program == 39 ? 1.0f : 0.0f);
        blobs.push_back (saveState (source));
    }
    const char cutShort[] = "VC2!\x40\x00\x00\x00<?xml version=\"1.0\"?><KestruneVelm";
    const juce::MemoryBlock malformed (cutShort, sizeof (cutShort) - 1);

    DovrasenAudioProcessor processor;
    processor.prepareToPlay (44100.0, 256);

    std::atomic<bool> done { false };
    std::atomic<long> restores { 0 };
    std::thread host ([&] {
        for (size_t i = 0; ! done.load(); ++i)
        {
            restoreState (processor, blobs[i % blobs.size()]);
            restoreState (processor, malformed);
            saveState (processor);
            ++restores;
        }
    });

    std::vector<std::vector<float>> audio (2, std::vector<float> (256));
    juce::MidiBuffer midi;
    RealtimeTally realtime;
    PeakBound bound;
    SampleScan scan;
    float worstRatio = 0.0f;
    for (int block = 0; block < 2000 || restores.load() < 50; ++block)
    {
        fillNoise (audio[0].data(), 256, (std::uint32_t) block);
        fillNoise (audio[1].data(), 256, (std::uint32_t) block + 7u);
        BlockView view (audio, 0, 256);
        realtime.process (processor, view.get(), midi);
        bound.observe (processor.frame.engine->algorithm().coefficients);

        worstRatio = std::max (worstRatio, scan.addBlock (view.get(), bound));
    }
    done = true;
    host.join();

    EXPECT_TRUE (scan.clean());
    EXPECT_LE (worstRatio, 1.0f);
    EXPECT_TRUE (realtime.clean()) << realtime.allocations << " allocations, " << realtime.locks << " locks";

    // The tree came through intact: a last restore gives every parameter the value saved. (The
    // meter parameter is the audio thread's output; see RestoringSetsTheMeterParameterAsSaved.)
    DovrasenAudioProcessor reference;
    restoreState (reference, blobs.front());
    restoreState (processor, blobs.front());
    for (const auto* id : kestrune::paramid::all)
    {
        if (juce::String (id) == kestrune::paramid::wetMeter)
            continue;
        EXPECT_EQ (rawValue (processor, id), rawValue (reference, id)) << id;
    }
    std::printf ("[ state    ] %ld restores during %ld blocks\n", restores.load(), realtime.calls);
}

// The block frame writes the meter parameter without telling the tree, so the tree's copy of it goes
// stale; restoring a state must still give the meter the saved value, and saving then gives back the
// same bytes.
TEST (StateReliability, RestoringSetsTheMeterParameterAsSaved)
{
    DovrasenAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    const auto saved = saveState (processor);   // the meter at 0

    playNoise (processor, 2);
    auto& meter = parameter (processor, kestrune::paramid::wetMeter);
    ASSERT_GT (meter.getValue(), 0.0f);

    restoreState (processor, saved);
    EXPECT_EQ (meter.getValue(), 0.0f);
    EXPECT_EQ (saveState (processor), saved);
}

// A damaged session whose text is not valid UTF-8 is ignored like any blob that does not parse, and
// nothing reads past the end of the text on the way (AddressSanitizer watches the reading). The
// framework's UTF-8 reader stepped over the terminating zero after a stray lead byte such as 0xff.
TEST (StateReliability, TextThatIsNotUtf8IsIgnoredWithoutReadingPastIt)
{
    const char blobs[][16] = { "VC2!\x04\x00\x00\x00<a>\xff", "VC2!\x04\x00\x00\x00<a\xf7>", "VC2!\x01\x00\x00\x00\xfe" };
    const int sizes[] = { 13, 13, 10 };

    for (size_t i = 0; i < std::size (blobs); ++i)
    {
        DovrasenAudioProcessor processor;
        parameter (processor, kestrune::paramid::decay).setValueNotifyingHost (0.9f);
        const auto before = saveState (processor);
        processor.setStateInformation (blobs[i], sizes[i]);
        EXPECT_EQ (saveState (processor), before) << i;
    }
}

// An odd session must not hang the host. The framework's XML reader looped for ever, adding empty
// text elements, on a processing instruction followed by text inside an element (well-formed XML).
// The restore runs in a child process with an alarm set, so a hang fails this test instead of
// stalling the suite.
TEST (StateReliabilityDeathTest, ProcessingInstructionBeforeTextDoesNotHangTheRestore)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const char blob[] = "VC2!\x31\x00\x00\x00<KestruneVelmorState><?x?>x</KestruneVelmorState>";

    EXPECT_EXIT (
        {
            alarm (10);
            DovrasenAudioProcessor processor;
            processor.setStateInformation (blob, (int) sizeof (blob));
            std::_Exit (0);
        },
        ::testing::ExitedWithCode (0), "");
}

// Sessions saved by earlier builds load with the values they carry, into a new instance and into
// one that holds other values.
TEST (StateReliability, SessionsSavedByEarlierBuildsStillLoad)
{
    const juce::File folder (VELMOR_RELIABILITY_FIXTURES);

    for (const auto& fixture : stateFixtures())
    {
        juce::MemoryBlock blob;
        ASSERT_TRUE (folder.getChildFile (fixture.file).loadFileAsData (blob)) << fixture.file;
        const auto expected = fixture.expectedValues();

        DovrasenAudioProcessor fresh;
        DovrasenAudioProcessor used;
        kestrune::writeFactoryProgram (used.valueTreeState, 12);
        parameter (used, kestrune::paramid::bypass).setValueNotifyingHost (1.0f);

        for (auto* processor : { &fresh, &used })
        {
            restoreState (*processor, blob);
            for (size_t i = 0; i < kestrune::paramid::all.size(); ++i)
                EXPECT_FLOAT_EQ (rawValue (*processor, kestrune::paramid::all[i]), expected[i])
                    << fixture.file << ": " << kestrune::paramid::all[i];
        }

        const auto& state = fresh.valueTreeState.state;
        if (fixture.editorWidth > 0)
        {
            EXPECT_EQ ((int) state.getProperty ("editorWidth"), fixture.editorWidth) << fixture.file;
            EXPECT_EQ ((int) state.getProperty ("editorHeight"), fixture.editorHeight) << fixture.file;
        }
        else
        {
            EXPECT_FALSE (state.hasProperty ("editorWidth")) << fixture.file;
            EXPECT_FALSE (state.hasProperty ("editorHeight")) << fixture.file;
        }

        // And saves back as it was saved.
        EXPECT_EQ (saveState (fresh), blob) << fixture.file;

        // And it still plays.
        fresh.prepareToPlay (48000.0, 256);
        playNoise (fresh, 8);
    }
}
}   // namespace
