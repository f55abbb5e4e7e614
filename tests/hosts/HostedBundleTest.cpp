#include "render/ParameterControl.h"
#include "render/PluginLoader.h"
#include "render/Rendering.h"

#include "PluginProcessor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <limits>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);   // the framework's message pump
}

// The built bundles, loaded through the framework's hosting classes as a host would load them.
namespace
{
using kestrune::render::loadPlugin;

struct Bundle
{
    const char* format;
    const char* path;
};

// The VST3 binary sits two folders down in its bundle.
const Bundle bundles[] = {
    { "VST3", VELMOR_VST3_BINARY_FOLDER },
#if JUCE_PLUGINHOST_LV2   // not on Windows
    { "LV2", VELMOR_LV2_BUNDLE },
#endif
};

juce::File bundleFolder (const Bundle& bundle)
{
    const juce::File folder (bundle.path);
    return juce::String (bundle.format) == "VST3" ? folder.getParentDirectory().getParentDirectory() : folder;
}

// With VELMOR_HOSTED_BUNDLES=installed every test runs on the copies installed in the system's
// plug-in folders (the package's install check), found where hosts look for them.
bool testsInstalledCopies()
{
    return juce::SystemStats::getEnvironmentVariable ("VELMOR_HOSTED_BUNDLES", {}) == "installed";
}

// The VST3 bundles a host finds in its default folders (the test's home is a private one).
juce::StringArray installedVst3Bundles()
{
    juce::VST3PluginFormat vst3;
    juce::StringArray found;
    for (const auto& path : vst3.searchPathsForPlugins (vst3.getDefaultLocationsToSearch(), true, false))
        if (juce::File (path).getFileName() == "Velmor.vst3")
            found.add (path);
    return found;
}

kestrune::render::LoadedPlugin load (const Bundle& bundle)
{
    const bool vst3 = juce::String (bundle.format) == "VST3";
    auto loaded = ! testsInstalledCopies() ? loadPlugin (bundleFolder (bundle), 48000.0, 512)
                  : vst3                   ? loadPlugin (juce::File (installedVst3Bundles()[0]), 48000.0, 512)
#if JUCE_PLUGINHOST_LV2
                         : kestrune::render::loadInstalledLv2Plugin (JucePlugin_LV2URI, 48000.0, 512);
#else
                         : kestrune::render::LoadedPlugin { {}, {}, "no LV2 host here" };
#endif
    EXPECT_NE (loaded.instance, nullptr) << bundle.format << ": " << loaded.error;
    return loaded;
}

juce::AudioBuffer<float> impulseResponse (juce::AudioProcessor& processor, int frames)
{
    juce::AudioBuffer<float> impulse (2, 1);
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);
    EXPECT_EQ (kestrune::render::useChannelLayout (processor, 2), juce::String());
    return kestrune::render::processThrough (processor, impulse, 48000.0, 512, frames - 1);
}

struct ExpectedParameter
{
    const char* id;
    const char* name;
    const char* vst3Text;   // the plug-in's own value text
    const char* lv2Text;   // LV2 carries plain numbers; its host writes them itself
};

const ExpectedParameter expectedParameters[] = {
    { "predelay", "Pre-delay", "24 ms", "24" },
    { "decay", "Decay", "2.40 s", "2.4" },
    { "size", "Size", "62 %", "62" },
    { "damping", "Damping", "7.2 kHz", "7200" },
    { "lowcut", "Low cut", "120 Hz", "120" },
    { "diffusion", "Diffusion", "78 %", "78" },
    { "width", "Width", "100 %", "100" },
    { "mix", "Mix", "100 %", "100" },
    { "output", "Output", "0.0 dB", "0" },
    { "model", "Character", "Live Hall", nullptr },
    { "intensity", "Macro", "05 Balanced", nullptr },
    { "freeze", "Freeze", "Off", "Off" },
    { "bypass", "Bypass", "Off", "Off" },
    { "wetMeter", "Wet Meter", "0.0000000", "0" },
};

int countDifferingSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return std::numeric_limits<int>::max();

    int differing = 0;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int s = 0; s < a.getNumSamples(); ++s)
            differing += a.getSample (c, s) != b.getSample (c, s) ? 1 : 0;
    return differing;
}

TEST (HostedBundles, InstalledCopiesAreWhereHostsLook)
{
    if (! testsInstalledCopies())
    {
        GTEST_SKIP() << "checks the installed copies only (VELMOR_HOSTED_BUNDLES=installed)";
    }

#if JUCE_WINDOWS
    // On Windows the framework's scan names the module inside the bundle.
    EXPECT_EQ (installedVst3Bundles().joinIntoString (";"),
               "C:\\Program Files\\Common Files\\VST3\\Velmor.vst3\\Contents\\x86_64-win\\Velmor.vst3");
#else
    EXPECT_EQ (installedVst3Bundles().joinIntoString (";"), "/usr/lib/vst3/Velmor.vst3");

    juce::LV2PluginFormat lv2;
    EXPECT_TRUE (lv2.searchPathsForPlugins (lv2.getDefaultLocationsToSearch(), true, false).contains (JucePlugin_LV2URI));
#endif
}

TEST (HostedBundles, Vst3ShowsTheFourteenParametersInOrderWithTheirTexts)
{
    auto loaded = load (bundles[0]);
    ASSERT_NE (loaded.instance, nullptr);
    EXPECT_EQ (loaded.instance->getName(), "Velmor");

    // The wrapper adds a host bypass of its own after the plug-in's parameters, because the
    // processor does not hand its bypass switch to the host.
    const auto& parameters = loaded.instance->getParameters();
    ASSERT_EQ (parameters.size(), 15);
    EXPECT_EQ (parameters[14]->getName (64), "Bypass");

    for (int i = 0; i < 14; ++i)
    {
        EXPECT_EQ (parameters[i]->getName (64), expectedParameters[i].name) << i;
        EXPECT_EQ (parameters[i]->getCurrentValueAsText(), expectedParameters[i].vst3Text) << expectedParameters[i].id;
        // The meter travels as a read-only parameter, which a host cannot automate.
        EXPECT_EQ (parameters[i]->isAutomatable(), i != 13) << expectedParameters[i].id;
    }
}

#if JUCE_PLUGINHOST_LV2
TEST (HostedBundles, Lv2ShowsTheFourteenParametersWithTheirDefaults)
{
    auto loaded = load (bundles[1]);   // LV2
    ASSERT_NE (loaded.instance, nullptr);
    EXPECT_EQ (loaded.instance->getName(), "Velmor");

    // The fourteen parameters, plus the port the wrapper adds for the host's own bypass.
    EXPECT_EQ (loaded.instance->getParameters().size(), 15);

    for (const auto& expected : expectedParameters)
    {
        auto* parameter = kestrune::render::findParameter (*loaded.instance, expected.id);
        ASSERT_NE (parameter, nullptr) << expected.id;
        EXPECT_EQ (parameter->getName (64), expected.name) << expected.id;
        if (expected.lv2Text != nullptr)
        {
            EXPECT_EQ (parameter->getCurrentValueAsText(), expected.lv2Text) << expected.id;
        }
    }
    EXPECT_FLOAT_EQ (kestrune::render::findParameter (*loaded.instance, "model")->getValue(), 0.0f);
    EXPECT_FLOAT_EQ (kestrune::render::findParameter (*loaded.instance, "intensity")->getValue(), 4.0f / 9.0f);
}
#endif

TEST (HostedBundles, AnImpulseRendersSampleForSampleLikeTheLinkedProcessor)
{
    constexpr int frames = 48000;
    DovrasenAudioProcessor linked;
    ASSERT_EQ (kestrune::render::setParameter (linked, "decay", "3.5"), juce::String());
    ASSERT_EQ (kestrune::render::setParameter (linked, "model", "2"), juce::String());
    const auto expected = impulseResponse (linked, frames);

    for (const auto& bundle : bundles)
    {
        auto loaded = load (bundle);
        ASSERT_NE (loaded.instance, nullptr);
        ASSERT_EQ (kestrune::render::setParameter (*loaded.instance, "decay", "3.5"), juce::String()) << bundle.format;
        ASSERT_EQ (kestrune::render::setParameter (*loaded.instance, "model", "2"), juce::String()) << bundle.format;

        const auto hosted = impulseResponse (*loaded.instance, frames);
        EXPECT_EQ (countDifferingSamples (hosted, expected), 0) << bundle.format;
        EXPECT_GT (hosted.getMagnitude (0, 24000, 24000), 1.0e-4f) << bundle.format << ": no tail";
    }
}

TEST (HostedBundles, StateSavedThroughTheHostRestoresIntoAFreshInstance)
{
    for (const auto& bundle : bundles)
    {
        auto source = load (bundle);
        ASSERT_NE (source.instance, nullptr);
        for (const auto& [id, value] : { std::pair { "predelay", "120" }, { "decay", "7.5" }, { "intensity", "8" }, { "freeze", "on" } })
            ASSERT_EQ (kestrune::render::setParameter (*source.instance, id, value), juce::String()) << bundle.format;

        // An LV2 host hands parameter changes to the plug-in while it runs; run it once.
        impulseResponse (*source.instance, 512);

        juce::MemoryBlock saved;
        source.instance->getStateInformation (saved);
        ASSERT_GT (saved.getSize(), 0u) << bundle.format;

        auto target = load (bundle);
        ASSERT_NE (target.instance, nullptr);
        target.instance->setStateInformation (saved.getData(), (int) saved.getSize());

        juce::MemoryBlock resaved;
        target.instance->getStateInformation (resaved);
        EXPECT_EQ (resaved, saved) << bundle.format;
        // The restored instance sounds like the one that saved.
        EXPECT_EQ (countDifferingSamples (impulseResponse (*target.instance, 24000), impulseResponse (*source.instance, 24000)), 0)
            << bundle.format;
    }
}

TEST (HostedBundles, EditorOpensFromTheHostedInstance)
{
    for (const auto& bundle : bundles)
    {
        auto loaded = load (bundle);
        ASSERT_NE (loaded.instance, nullptr);
        ASSERT_TRUE (loaded.instance->hasEditor()) << bundle.format;

        // Shown in a window on the desktop, as a host shows it.
        juce::DocumentWindow window ("Velmor", juce::Colours::black, 0);
        window.addToDesktop();
        auto* editor = loaded.instance->createEditorIfNeeded();
        ASSERT_NE (editor, nullptr) << bundle.format;
        window.setContentOwned (editor, true);
        window.setVisible (true);
        EXPECT_GT (editor->getWidth(), 0) << bundle.format;
        EXPECT_GT (editor->getHeight(), 0) << bundle.format;

        for (int i = 0; i < 50; ++i)
            juce::dispatchNextMessageOnSystemQueue (true);
        window.clearContentComponent();
    }
}
}   // namespace
