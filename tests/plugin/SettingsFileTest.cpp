#include "support/SettingsFile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

namespace
{
// The Standalone app keeps its audio device set-up as an XML value, which the framework's
// properties file stores as a child element: it reads back as the same XML and is written back as
// an element, next to plain values, without the framework's reader seeing the file.
TEST (SettingsFile, XmlValuesReadAndWriteAsTheFrameworksPropertiesFileDoes)
{
    juce::TemporaryFile settings (".settings");
    juce::PropertiesFile::Options options;
    {
        juce::PropertiesFile written (settings.getFile(), options);
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "ALSA");
        setup.createNewChildElement ("MIDIINPUT")->setAttribute ("name", "a & <b>");
        written.setValue ("audioSetup", &setup);
        written.setValue ("windowX", 120);
        written.setValue ("lastStateFile", "/home/someone/<odd> & state");
    }

    {
        kestrune::SettingsFile file (settings.getFile(), 0);
        const auto setup = file.getXmlValue ("audioSetup");
        ASSERT_NE (setup, nullptr);
        EXPECT_EQ (setup->getStringAttribute ("deviceType"), "ALSA");
        EXPECT_EQ (setup->getChildByName ("MIDIINPUT")->getStringAttribute ("name"), "a & <b>");
        EXPECT_EQ (file.wholeNumber ("windowX", 0), 120);
        EXPECT_EQ (file.getValue ("lastStateFile"), "/home/someone/<odd> & state");
        file.setValue ("windowY", 80);   // written at once: no delay given
    }

    juce::PropertiesFile reread (settings.getFile(), options);
    EXPECT_EQ (reread.getIntValue ("windowY"), 80);
    EXPECT_EQ (reread.getValue ("lastStateFile"), "/home/someone/<odd> & state");
    const auto setup = reread.getXmlValue ("audioSetup");
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getChildByName ("MIDIINPUT")->getStringAttribute ("name"), "a & <b>");
}
}   // namespace
