#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

// Sessions as a host saves and restores them through the framework's hosting classes: the host's
// own blob around the plug-in's state, the plug-in's parameters and the host's bypass.
namespace hostedsessions
{
enum class Bundle
{
    vst3,
    lv2
};

// The built bundle, as a host is pointed at it.
juce::File bundleFile (Bundle bundle);

// Parameter changes by ID, with values in the parameter's own unit.
using ParameterValues = std::vector<std::pair<const char*, const char*>>;

// The host's bypass switch that the wrapper adds beside the plug-in's parameters.
juce::AudioProcessorParameter* hostBypass (juce::AudioProcessor& instance);

// Sets the parameters and the host's bypass, runs a block (an LV2 host hands parameter changes to
// the plug-in while it runs) and returns the session the host saves.
juce::MemoryBlock saveSession (juce::AudioProcessor& instance, const ParameterValues& values, bool hostBypassOn);

// Every parameter's normalised value as the host sees it, the host's bypass last.
std::vector<float> currentValues (juce::AudioProcessor& instance);

// Restores the session, runs a block, and returns currentValues.
std::vector<float> hostedValues (juce::AudioProcessor& instance, const juce::MemoryBlock& session);

// The component state inside a VST3 session, and a session around a given component state.
juce::MemoryBlock vst3ComponentState (const juce::MemoryBlock& session);
juce::MemoryBlock vst3SessionWithComponentState (const juce::MemoryBlock& component);

// Sessions kept in tests/hosts/fixtures/sessions, saved by `velmor_host_tests
// --write-session-fixtures DIR` with the build of their day and kept as written, so that a build
// that no longer loads them as before fails.
struct SessionFixture
{
    const char* file;
    Bundle bundle;
    ParameterValues values;
    bool hostBypass;
};

const std::vector<SessionFixture>& sessionFixtures();
}   // namespace hostedsessions
