#include "PluginProcessor/PluginProcessor.h"

#include "PluginCore/ParameterTable.h"
#include "PluginEditor/PluginEditor.h"
#include "PluginProcessor/ValueText.h"

#include "engine/ReverbEngine.h"

#include "support/NumberText.h"
#include "support/RememberedEditorSize.h"
#include "support/XmlTreeReader.h"

#include <cmath>
#include <string_view>

namespace
{
juce::AudioChannelSet mainBusSet (const juce::Array<juce::AudioChannelSet>& buses)
{
    return buses.isEmpty() ? juce::AudioChannelSet() : buses.getReference (0);
}

std::atomic<float>* rawValueOf (juce::AudioProcessorValueTreeState& tree, const char* id)
{
    auto* value = tree.getRawParameterValue (id);
    jassert (value != nullptr);
    return value;
}

// A saved state is two levels deep: the root and one child per parameter. Allow some room for
// what a later version may add, and refuse what only a damaged or hostile blob holds.
constexpr int maxSavedStateDepth = 8;

// The framework's binary wrapper (AudioProcessor::copyXmlToBinary): this magic, the text's length,
// the UTF-8 text and a zero byte.
constexpr juce::uint32 xmlBinaryMagic = 0x21324356;

std::string_view utf8 (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

bool isParameterId (const juce::String& id) { return kestrune::parameterIndex (utf8 (id)) < kestrune::parameterCount; }

// The saved numbers the plug-in reads, turned from text into numbers here, so that the framework's
// number reader never sees text from outside: each parameter's value (the tree holds it as a
// double, as the tree the plug-in builds itself does) and the editor's size.
void readSavedNumbers (juce::ValueTree& state)
{
    for (auto child : state)
        if (const auto* value = child.getPropertyPointer ("value");
            value != nullptr && value->isString() && isParameterId (child.getProperty ("id").toString()))
        {
            const auto text = value->toString();
            child.setProperty ("value", kestrune::leadingNumber (utf8 (text)), nullptr);
        }

    for (const auto* key : { kestrune::RememberedEditorSize::widthKey, kestrune::RememberedEditorSize::heightKey })
        if (const auto* value = state.getPropertyPointer (key); value != nullptr && value->isString())
        {
            const auto text = value->toString();
            state.setProperty (key, kestrune::leadingInteger (utf8 (text)), nullptr);
        }
}
}   // namespace

DovrasenAudioProcessor::DovrasenAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, stateType, createParameterLayout()),
      wetMeterParameter (valueTreeState.getParameter (kestrune::paramid::wetMeter))
{
    for (std::size_t i = 0; i < kestrune::parameterCount; ++i)
        raw[i] = rawValueOf (valueTreeState, kestrune::parameterTable[i].id);
}

DovrasenAudioProcessor::~DovrasenAudioProcessor() = default;

const juce::String DovrasenAudioProcessor::getName() const { return "Velmor"; }

namespace
{
constexpr auto bypassRow = kestrune::bypassRow, freezeRow = kestrune::parameterIndex (kestrune::paramid::freeze),
               decayRow = kestrune::parameterIndex (kestrune::paramid::decay),
               predelayRow = kestrune::parameterIndex (kestrune::paramid::predelay);
}   // namespace

kestrune::RecordSources DovrasenAudioProcessor::recordSources() const noexcept
{
    kestrune::RecordSources values {};
    for (std::size_t i = 0; i < kestrune::parameterCount; ++i)
        if (kestrune::isRecordSource (i))
            values[i] = raw[i]->load();
    return values;
}

dovrasen::Parameters DovrasenAudioProcessor::readParameters() const
{
    return kestrune::recordFrom (recordSources());
}

void DovrasenAudioProcessor::prepareToPlay (double sampleRate, int)
{
    frame.prepare (sampleRate, recordSources());
}

void DovrasenAudioProcessor::releaseResources() {}

void DovrasenAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numSamples = buffer.getNumSamples();

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    const auto numChannels = buffer.getNumChannels();
    const auto wetMeter = frame.process (numChannels > 0 ? buffer.getWritePointer (0) : nullptr,
                                         numChannels > 1 ? buffer.getWritePointer (1) : nullptr, numSamples,
                                         recordSources(), raw[bypassRow]->load() > 0.5f);
    wetMeterParameter->setValue (wetMeter);
}

double DovrasenAudioProcessor::getTailLengthSeconds() const
{
    return dovrasen::tailLengthSeconds (raw[freezeRow]->load(), raw[decayRow]->load(), raw[predelayRow]->load());
}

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

juce::ValueTree DovrasenAudioProcessor::readSavedState (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (juce::ByteOrder::littleEndianInt (bytes) != xmlBinaryMagic || length <= 0)
        return {};

    auto state = kestrune::readXmlTree (bytes + 8, (std::size_t) juce::jmin (length, sizeInBytes - 8), maxSavedStateDepth);
    if (! state.isValid() || ! state.getType().toString().equalsIgnoreCase (stateType))
        return {};

    readSavedNumbers (state);
    return state;
}

void DovrasenAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto newState = readSavedState (data, sizeInBytes);

    if (! newState.isValid())
        return;

    // A parameter the saved state does not mention keeps its current value. This framework
    // version would reset it to its default when it adds the missing child, so add it here. A NaN
    // (which an earlier build could save) is no value either: the parameter keeps its own.
    for (auto* parameter : getParameters())
    {
        const auto& id = static_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        const auto current = static_cast<double> (*valueTreeState.getRawParameterValue (id));
        auto child = newState.getChildWithProperty ("id", id);

        if (! child.isValid())
        {
            child = juce::ValueTree ("PARAM");
            child.setProperty ("id", id, nullptr);
            child.setProperty ("value", current, nullptr);
            newState.appendChild (child, nullptr);
        }
        else if (const auto* value = child.getPropertyPointer ("value"); value != nullptr && value->isDouble() && std::isnan (static_cast<double> (*value)))
        {
            child.setProperty ("value", current, nullptr);
        }
    }

    valueTreeState.replaceState (newState);

    // The tree skips a value equal to its own (stale, see getStateInformation) copy of the meter,
    // so the meter is set from the installed state directly.
    const auto meterState = valueTreeState.state.getChildWithProperty ("id", kestrune::paramid::wetMeter);
    if (auto* meter = dynamic_cast<juce::RangedAudioParameter*> (wetMeterParameter); meter != nullptr && meterState.isValid())
        meter->setValue (meter->convertTo0to1 ((float) static_cast<double> (meterState.getProperty ("value", 0.0))));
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
