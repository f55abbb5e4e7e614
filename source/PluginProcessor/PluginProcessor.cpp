#include "PluginProcessor/PluginProcessor.h"

#include "PluginEditor/PluginEditor.h"
#include "PluginProcessor/ParameterIDs.h"

namespace
{
juce::AudioChannelSet mainBusSet (const juce::Array<juce::AudioChannelSet>& buses)
{
    return buses.isEmpty() ? juce::AudioChannelSet() : buses.getReference (0);
}
} // namespace

DovrasenAudioProcessor::DovrasenAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, stateType, createParameterLayout())
{
    for (auto& pair : peakMeters)
        for (auto& meter : pair)
            meter.store (0.0f);
}

DovrasenAudioProcessor::~DovrasenAudioProcessor() = default;

const juce::String DovrasenAudioProcessor::getName() const { return "Velmor"; }

void DovrasenAudioProcessor::prepareToPlay (double, int)
{
    for (auto& pair : peakMeters)
        for (auto& meter : pair)
            meter.store (0.0f);
}

void DovrasenAudioProcessor::releaseResources() {}

void DovrasenAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

double DovrasenAudioProcessor::getTailLengthSeconds() const { return 0.0; }

bool DovrasenAudioProcessor::acceptsMidi() const { return false; }
bool DovrasenAudioProcessor::producesMidi() const { return false; }
bool DovrasenAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* DovrasenAudioProcessor::createEditor() { return new DovrasenAudioProcessorEditor (*this); }
bool DovrasenAudioProcessor::hasEditor() const { return true; }

// The factory programs live in the editor; the host sees one unnamed program.
int DovrasenAudioProcessor::getNumPrograms() { return 1; }
int DovrasenAudioProcessor::getCurrentProgram() { return 0; }
void DovrasenAudioProcessor::setCurrentProgram (int) {}
const juce::String DovrasenAudioProcessor::getProgramName (int) { return {}; }
void DovrasenAudioProcessor::changeProgramName (int, const juce::String&) {}

void DovrasenAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = valueTreeState.copyState();

    if (! state.isValid())
        return;

    // The meter is written on the audio thread without notifying the tree's listeners, so the
    // tree's copy of it is stale: store the value the parameter holds now.
    if (auto* meter = valueTreeState.getParameter (kestrune::paramid::wetMeter))
    {
        auto child = state.getChildWithProperty ("id", kestrune::paramid::wetMeter);
        if (child.isValid())
            child.setProperty ("value", static_cast<double> (meter->convertFrom0to1 (meter->getValue())), nullptr);
    }

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void DovrasenAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType))
        return;

    auto newState = juce::ValueTree::fromXml (*xml);

    // A parameter the saved state does not mention keeps its current value. This framework
    // version would reset it to its default when it adds the missing child, so add it here.
    for (auto* parameter : getParameters())
    {
        const auto& id = static_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();

        if (! newState.getChildWithProperty ("id", id).isValid())
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", id, nullptr);
            child.setProperty ("value", static_cast<double> (*valueTreeState.getRawParameterValue (id)), nullptr);
            newState.appendChild (child, nullptr);
        }
    }

    valueTreeState.replaceState (newState);
}

bool DovrasenAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = mainBusSet (layouts.outputBuses);

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return mainBusSet (layouts.inputBuses) == output;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new DovrasenAudioProcessor();
}
