/*
 * Runs the reliability tests under GoogleTest with the JUCE framework initialised, and adds two
 * options of its own. InitGoogleTest first strips GoogleTest's own flags from argv, so any
 * argument left afterwards that is not one of these two options ends the program with status 2.
 * --full-grid sets the flag that renderGridScope reads. --write-state-fixtures saves each
 * fixture's processor state into a folder and exits without running any test.
 */
#include "RenderGrid.h"
#include "StateFixtures.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstring>

namespace
{
// Set only in main, before RUN_ALL_TESTS, so every test sees one fixed value.
bool fullGrid = false;

// Writes the saved-session fixtures with this build; see StateFixtures.h.
int writeStateFixtures (const char* folderPath)
{
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (folderPath));
    if (! folder.isDirectory())
    {
        std::fprintf (stderr, "velmor_reliability_tests: no such folder: %s\n", folderPath);
        return 1;
    }

    for (const auto& fixture : reliability::stateFixtures())
    {
        // A fresh processor for each fixture, so no state from one fixture carries into the next.
        DovrasenAudioProcessor processor;
        reliability::makeFixtureState (processor, fixture);
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);

        const auto file = folder.getChildFile (fixture.file);
        // The first file that cannot be written ends the run with status 1, and the files written
        // before it stay on disk.
        if (! file.replaceWithData (blob.getData(), blob.getSize()))
        {
            std::fprintf (stderr, "velmor_reliability_tests: cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
        std::printf ("%s\n", file.getFullPathName().toRawUTF8());
    }
    return 0;
}
}   // namespace

reliability::RenderGridScope reliability::renderGridScope()
{
    return fullGrid ? RenderGridScope { "full grid", true } : RenderGridScope { "CI sample", false };
}

// Besides the tests' own flags:
//   --full-grid                  render every program at every rate, layout and block size
//   --write-state-fixtures DIR   write the saved-session fixtures and exit
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // Kept alive until main returns, so the tests run with the message manager in place.
    juce::ScopedJuceInitialiser_GUI juce;

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--full-grid") == 0)
            fullGrid = true;
        else if (std::strcmp (argv[i], "--write-state-fixtures") == 0)
        {
            // A missing folder gives status 2, like an unknown option. Write failures give 1.
            if (i + 1 >= argc)
            {
                std::fprintf (stderr, "velmor_reliability_tests: --write-state-fixtures needs a folder\n");
                return 2;
            }
            // Returns at once, so any arguments after the folder are never read and --full-grid
            // has no effect here.
            return writeStateFixtures (argv[i + 1]);
        }
        else
        {
            std::fprintf (stderr, "velmor_reliability_tests: unknown option %s\n", argv[i]);
            return 2;
        }
    }

    return RUN_ALL_TESTS();
}
