#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Loads a plug-in bundle (VST3, or LV2) through the framework's hosting classes.
namespace kestrune::render
{
struct LoadedPlugin
{
    std::unique_ptr<juce::AudioPluginFormatManager> formats;   // must outlive the instance
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;   // one line, when loading failed
};

LoadedPlugin loadPlugin (const juce::File& bundle, double sampleRate, int blockSize);

#if JUCE_PLUGINHOST_LV2
// An LV2 plug-in installed in the system's or the user's LV2 folders, by its URI.
LoadedPlugin loadInstalledLv2Plugin (const juce::String& uri, double sampleRate, int blockSize);
#endif
}   // namespace kestrune::render
