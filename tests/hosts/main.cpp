#include "HostedSessions.h"

#include "render/PluginLoader.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Writes the saved-session fixtures with this build; see HostedSessions.h.
int writeSessionFixtures (const char* folderPath)
{
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (folderPath);
    if (! folder.isDirectory())
    {
        std::fprintf (stderr, "velmor_host_tests: no such folder: %s\n", folderPath);
        return 1;
    }

    for (const auto& fixture : hostedsessions::sessionFixtures())
    {
        auto loaded = kestrune::render::loadPlugin (hostedsessions::bundleFile (fixture.bundle), 48000.0, 512);
        if (loaded.instance == nullptr)
        {
            std::fprintf (stderr, "velmor_host_tests: %s\n", loaded.error.toRawUTF8());
            return 1;
        }

        const auto session = hostedsessions::saveSession (*loaded.instance, fixture.values, fixture.hostBypass);
        const auto file = folder.getChildFile (fixture.file);
        if (! file.replaceWithData (session.getData(), session.getSize()))
        {
            std::fprintf (stderr, "velmor_host_tests: cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
        std::printf ("%s\n", file.getFullPathName().toRawUTF8());
    }
    return 0;
}
}   // namespace

// The hosted bundles' tests. Every editor remembers its size in a per-user settings file: the
// user's home is a private folder, so no test run touches the real one.
//   --write-session-fixtures DIR   write the saved-session fixtures and exit
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    const auto home = juce::File::createTempFile ("velmor-test-home");
    home.createDirectory();
#if ! JUCE_WINDOWS   // where the user's settings come from the registry: the tests' Wine prefix is their own
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
#endif

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        if (argc == 3 && std::strcmp (argv[1], "--write-session-fixtures") == 0)
            result = writeSessionFixtures (argv[2]);
        else if (argc > 1)
        {
            std::fprintf (stderr, "velmor_host_tests: unknown option %s\n", argv[1]);
            result = 2;
        }
        else
            result = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return result;
}
