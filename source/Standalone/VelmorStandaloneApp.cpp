// The Standalone app: the framework's own app, except that its settings file (audio device set-up,
// window position, the plug-in's last state) is a kestrune::SettingsFile, so that a damaged file
// reaches neither the framework's XML reader nor its binary one, and that it opens on JACK when a
// JACK server runs and no audio set-up has been chosen yet.

#include "support/SettingsFile.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
// The framework's properties file for the app, where its own app keeps it.
juce::File settingsFileOfTheApp (const juce::String& applicationName)
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
    options.folderName = "~/.config";
#endif
    return options.getDefaultFile();
}

constexpr int millisecondsBeforeSaving = 3000;   // the framework's default for this file

// The holder reads the plug-in's saved state with MemoryBlock::fromBase64Encoding, which allocates
// the size written in front of the dot before it reads a character. A state is kept only when that
// size is a plain number the characters after the dot can fill; otherwise the app starts from the
// defaults, as after "Reset to default state".
void dropAStateThatCannotBeRead (juce::PropertySet& settings)
{
    constexpr const char* key = "filterState";
    if (! settings.containsKey (key))
        return;

    const auto text = settings.getValue (key);
    const auto size = text.upToFirstOccurrenceOf (".", false, false);
    const auto encoded = text.fromFirstOccurrenceOf (".", false, false);
    const auto bitsAvailable = 6 * (juce::int64) encoded.length();

    const auto readable = text.containsChar ('.') && size.isNotEmpty() && size.length() <= 10
                          && size.containsOnly ("0123456789") && 8 * size.getLargeIntValue() <= bitsAvailable + 7;
    if (! readable)
        settings.removeValue (key);
}

// The default device of a running JACK server (the client whose ports it offers first, "system" on
// most servers), or nothing when no server runs or libjack is not installed. The framework opens
// libjack when it is asked, and never starts a server.
juce::String defaultDeviceOfARunningJackServer()
{
    const std::unique_ptr<juce::AudioIODeviceType> jack (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    if (jack == nullptr)
        return {};

    jack->scanForDevices();
    const auto outputs = jack->getDeviceNames (false);
    return outputs.isEmpty() ? juce::String() : outputs[juce::jmax (0, jack->getDefaultDeviceIndex (false))];
}

class VelmorStandaloneApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        settings = std::make_unique<kestrune::SettingsFile> (settingsFileOfTheApp (getApplicationName()), millisecondsBeforeSaving);
        dropAStateThatCannotBeRead (*settings);

        // The framework's device list puts ALSA first. Until the user has chosen a set-up, which is
        // then kept, a running JACK server's default device is preferred: the framework finds it
        // by its name among every device type's.
        const auto preferredDevice = settings->containsKey (audioSetupKey) ? juce::String() : defaultDeviceOfARunningJackServer();

        const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(), background, settings.get(), false, preferredDevice);
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        mainWindow = nullptr;
        settings = nullptr;   // saves what changed
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    static constexpr const char* audioSetupKey = "audioSetup";   // where the framework keeps the set-up

    std::unique_ptr<kestrune::SettingsFile> settings;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};
}   // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new VelmorStandaloneApp(); }
