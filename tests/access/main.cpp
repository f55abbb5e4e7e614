#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

// The editor needs the framework's message machinery, and remembers its size in a per-user
// settings file: the user's home is a private folder, so no run touches the real one.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    const auto home = juce::File::createTempFile ("velmor-access-home");
    home.createDirectory();
#if defined(_WIN32)
    _putenv_s ("APPDATA", home.getFullPathName().toRawUTF8());
#else
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
#endif

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return result;
}
