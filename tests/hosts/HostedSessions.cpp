/*
 * Helpers that drive a plug-in instance through the framework's hosting classes the way a host
 * would, so that the tests can save, restore and compare sessions. saveSession and hostedValues
 * both go through runOneBlock: saveSession makes its changes inside the prepared window and reads
 * the state afterwards, while hostedValues restores the state first and then runs a block. Both
 * end by reading values through currentValues, which puts the host's bypass last.
 * vst3ComponentState and vst3SessionWithComponentState take apart and rebuild the same XML wrapper
 * around a VST3 component state.
 */
#include "HostedSessions.h"

#include "render/ParameterControl.h"

#include <gtest/gtest.h>

#include <functional>

namespace hostedsessions
{
// A VST3 bundle resolves to the grandparent of its binary folder. An LV2 bundle is only known when
// LV2 hosting is compiled in.
juce::File bundleFile (Bundle bundle)
{
    // The VST3 binary sits two folders down in its bundle.
    if (bundle == Bundle::vst3)
        return juce::File (VELMOR_VST3_BINARY_FOLDER).getParentDirectory().getParentDirectory();
#if JUCE_PLUGINHOST_LV2
    return juce::File (VELMOR_LV2_BUNDLE);
#else
    // Without LV2 hosting, an LV2 bundle gives an empty File, which loadPlugin is then handed.
    return {};
#endif
}

juce::AudioProcessorParameter* hostBypass (juce::AudioProcessor& instance)
{
    return instance.getBypassParameter();
}

namespace
{
// An LV2 host starts a new instance of the plug-in when it prepares it, from the state it saves
// first: changes are made between the preparation and the block, as while a host plays.
void runOneBlock (juce::AudioProcessor& instance, const std::function<void()>& whilePrepared = {})
{
    instance.prepareToPlay (48000.0, 512);
    if (whilePrepared)
        whilePrepared();
    // The buffer has at least two channels even when the instance reports fewer outputs, and it is
    // cleared so that the block processes silence.
    juce::AudioBuffer<float> buffer (juce::jmax (2, instance.getTotalNumOutputChannels()), 512);
    buffer.clear();
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
    instance.releaseResources();
}
}   // namespace

juce::MemoryBlock saveSession (juce::AudioProcessor& instance, const ParameterValues& values, bool hostBypassOn)
{
    runOneBlock (instance, [&] {
        for (const auto& [id, value] : values)
        {
            // A failed change is reported with EXPECT rather than ASSERT, so the remaining values
            // and the bypass are still set.
            const auto error = kestrune::render::setParameter (instance, id, value);
            EXPECT_TRUE (error.isEmpty()) << id << ": " << error;
        }
        // Instances without a host bypass skip this step; the bypass is set after the parameters.
        if (auto* bypass = hostBypass (instance))
            bypass->setValueNotifyingHost (hostBypassOn ? 1.0f : 0.0f);
    });

    juce::MemoryBlock session;
    // The state is read after releaseResources, so it includes the changes made while the instance
    // was prepared.
    instance.getStateInformation (session);
    return session;
}

std::vector<float> currentValues (juce::AudioProcessor& instance)
{
    std::vector<float> values;
    auto* bypass = hostBypass (instance);
    for (auto* parameter : instance.getParameters())
        if (parameter != bypass)
            values.push_back (parameter->getValue());
    // The last slot is always present: -1 when there is no bypass. For example, three parameters
    // with the bypass on give {p1, p2, p3, 1.0}.
    values.push_back (bypass != nullptr ? bypass->getValue() : -1.0f);
    return values;
}

std::vector<float> hostedValues (juce::AudioProcessor& instance, const juce::MemoryBlock& session)
{
    // The restore comes before the block, so the values read are those that survive a run.
    instance.setStateInformation (session.getData(), (int) session.getSize());
    runOneBlock (instance);
    return currentValues (instance);
}

// The framework's VST3 host keeps the component's state as base64 text in an XML element.
juce::MemoryBlock vst3ComponentState (const juce::MemoryBlock& session)
{
    juce::MemoryBlock component;
    // The result is an empty block if the session is not framework XML or has no IComponent child.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (session.getData(), (int) session.getSize()))
        if (auto* element = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (element->getAllSubText());
    return component;
}

juce::MemoryBlock vst3SessionWithComponentState (const juce::MemoryBlock& component)
{
    juce::XmlElement xml ("VST3PluginState");
    // This mirrors vst3ComponentState: the component is stored as base64 text under an IComponent
    // child of a VST3PluginState root.
    xml.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock session;
    juce::AudioProcessor::copyXmlToBinary (xml, session);
    return session;
}

const std::vector<SessionFixture>& sessionFixtures()
{
    // The list is built once, on the first call. LV2 entries exist only when LV2 hosting is
    // compiled in.
    static const std::vector<SessionFixture> fixtures
    {
        { "vst3-host-bypass-off.bin", Bundle::vst3, { { "predelay", "120" }, { "decay", "7.5" }, { "mix", "40" }, { "intensity", "8" } }, false },
            { "vst3-host-bypass-on.bin", Bundle::vst3, { { "model", "3" }, { "size", "90" }, { "freeze", "on" }, { "output", "-4.5" } }, true },
#if JUCE_PLUGINHOST_LV2   // not on Windows
            { "lv2-host-bypass-off.ttl", Bundle::lv2, { { "damping", "3400" }, { "lowcut", "60" }, { "width", "150" }, { "bypass", "on" } }, false },
            { "lv2-host-bypass-on.ttl", Bundle::lv2, { { "model", "4" }, { "diffusion", "20" }, { "decay", "13" } }, true },
#endif
    };
    return fixtures;
}
}   // namespace hostedsessions
