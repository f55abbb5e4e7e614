#include "PluginProcessor/PluginProcessor.h"

#include "PluginEditor/PluginEditor.h"
#include "PluginProcessor/ParameterTable.h"
#include "PluginProcessor/ValueText.h"
#include "engine/ReverbEngine.h"

#include "support/NumberText.h"
#include "support/RememberedEditorSize.h"
#include "support/Rounding.h"
#include "support/XmlTreeReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#if JUCE_USE_SSE_INTRINSICS
 #include <xmmintrin.h>
#endif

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

constexpr float meterDecayPerBlock = 0.86f;

// Denormals flushed for the block, as juce::ScopedNoDenormals does, except that on x86 the control
// register is left alone when the host already flushes them (the usual case): writing it costs a
// small block more than a frame's worth of reverb.
class DenormalsFlushed
{
public:
#if JUCE_USE_SSE_INTRINSICS
    DenormalsFlushed() noexcept : previous (_mm_getcsr())
    {
        if ((previous & flushBits) != flushBits)
            _mm_setcsr (previous | flushBits);
    }

    ~DenormalsFlushed() noexcept
    {
        if ((previous & flushBits) != flushBits)
            _mm_setcsr (previous);
    }

private:
    static constexpr unsigned int flushBits = 0x8040;   // flush to zero, denormals are zero
    const unsigned int previous;
#else
private:
    juce::ScopedNoDenormals flushed;
#endif
};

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
      engine (new dovrasen::ReverbEngine()),   // value-initialised: every byte of the algorithm is zero
      wetMeterParameter (valueTreeState.getParameter (kestrune::paramid::wetMeter))
{
    for (std::size_t i = 0; i < kestrune::parameterCount; ++i)
        raw[i] = rawValueOf (valueTreeState, kestrune::parameterTable[i].id);

    resetPeakMeters();
}

DovrasenAudioProcessor::~DovrasenAudioProcessor()
{
    engine.reset();   // before the parameter tree goes
}

void DovrasenAudioProcessor::resetPeakMeters() noexcept
{
    for (auto& pair : peakMeters)
        for (auto& meter : pair)
            meter.store (0.0f);
}

const juce::String DovrasenAudioProcessor::getName() const { return "Velmor"; }

namespace
{
namespace paramid = kestrune::paramid;
using kestrune::parameterIndex;

// The rows the engine's record is read from, by their place in the table.
constexpr auto predelayRow = parameterIndex (paramid::predelay), decayRow = parameterIndex (paramid::decay),
               sizeRow = parameterIndex (paramid::size), dampingRow = parameterIndex (paramid::damping),
               lowcutRow = parameterIndex (paramid::lowcut), diffusionRow = parameterIndex (paramid::diffusion),
               widthRow = parameterIndex (paramid::width), mixRow = parameterIndex (paramid::mix),
               outputRow = parameterIndex (paramid::output), modelRow = parameterIndex (paramid::model),
               intensityRow = parameterIndex (paramid::intensity), freezeRow = parameterIndex (paramid::freeze),
               bypassRow = parameterIndex (paramid::bypass), wetMeterRow = parameterIndex (paramid::wetMeter);

// A row's value in the record's unit, limited to the row's range, which for these rows is the engine's.
float limitedToRow (std::size_t row, float value)
{
    const auto& r = kestrune::parameterTable[row];
    return juce::jlimit (r.start, r.end, value) * r.toRecord;
}

// A row's value in the record's unit.
float inRecordUnit (std::size_t row, float value) { return value * kestrune::parameterTable[row].toRecord; }

// Below this the output is silent, as the knob shows it.
constexpr float silentBelowDecibels = -100.0f;
}   // namespace

DovrasenAudioProcessor::RecordSources DovrasenAudioProcessor::recordSources() const noexcept
{
    RecordSources values {};
    for (std::size_t i = 0; i < kestrune::parameterCount; ++i)
        if (i != bypassRow && i != wetMeterRow)
            values[i] = raw[i]->load();
    return values;
}

dovrasen::Parameters DovrasenAudioProcessor::recordFrom (const RecordSources& values)
{
    dovrasen::Parameters record;

    record.predelayMs = limitedToRow (predelayRow, values[predelayRow]);
    record.decaySeconds = limitedToRow (decayRow, values[decayRow]);
    record.size = inRecordUnit (sizeRow, values[sizeRow]);
    record.dampingHz = inRecordUnit (dampingRow, values[dampingRow]);
    record.lowCutHz = inRecordUnit (lowcutRow, values[lowcutRow]);
    record.diffusion = inRecordUnit (diffusionRow, values[diffusionRow]);
    record.width = inRecordUnit (widthRow, values[widthRow]);
    record.mix = inRecordUnit (mixRow, values[mixRow]);
    const auto output = values[outputRow];
    record.outputGain = output > silentBelowDecibels ? std::pow (10.0f, output * 0.05f) : 0.0f;

    const auto model = kestrune::roundHalfEven (values[modelRow]);
    record.model = (model >= 1 && model < dovrasen::familyCount) ? model : 0;
    record.intensity = kestrune::roundHalfEven (values[intensityRow]) + 1;
    record.freeze = values[freezeRow] > 0.5f;
    return record;
}

dovrasen::Parameters DovrasenAudioProcessor::readParameters() const
{
    return recordFrom (recordSources());
}

void DovrasenAudioProcessor::prepareToPlay (double sampleRate, int)
{
    resetPeakMeters();

    const auto sources = recordSources();
    engine->prepare (sampleRate, recordFrom (sources));
    recordReadFrom = sources;
    recordInForce = true;
}

void DovrasenAudioProcessor::releaseResources() {}

void DovrasenAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const DenormalsFlushed denormalsFlushed;

    const auto numSamples = buffer.getNumSamples();

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    // The one test of whether anything changed: the record is a pure function of these values.
    const auto sources = recordSources();
    if (! recordInForce || std::memcmp (sources.data(), recordReadFrom.data(), sizeof (sources)) != 0)
    {
        engine->setParameters (recordFrom (sources));
        recordReadFrom = sources;
        recordInForce = true;
    }
    const auto bypass = raw[bypassRow]->load() > 0.5f;

    const auto numChannels = buffer.getNumChannels();
    dovrasen::BlockLevels levels;

    if (numChannels > 0)
        engine->process (buffer.getWritePointer (0), numChannels > 1 ? buffer.getWritePointer (1) : nullptr,
                         numSamples, bypass, levels);

    publishMeters (levels, numSamples, numChannels);
}

void DovrasenAudioProcessor::publishMeters (const dovrasen::BlockLevels& levels, int numSamples, int numChannels) noexcept
{
    const auto count = static_cast<double> (numSamples) * (numChannels > 1 ? 2.0 : 1.0);
    const auto rms = static_cast<float> (std::sqrt (levels.energy / std::max (1.0, count)));
    wetMeterParameter->setValue (std::min (1.0f, rms));

    // The audio thread is the meters' only writer and the editor reads each value on its own, so a
    // plain store will do (an exchange is a locked instruction, four of them in every block).
    auto decayed = [] (std::atomic<float>& meter, float blockPeak) {
        meter.store (std::max (meter.load (std::memory_order_relaxed) * meterDecayPerBlock, blockPeak),
                     std::memory_order_relaxed);
    };

    decayed (peakMeters[0][0], levels.inputPeak[0]);
    decayed (peakMeters[1][0], levels.outputPeak[0]);
    decayed (peakMeters[0][1], levels.inputPeak[1]);
    decayed (peakMeters[1][1], levels.outputPeak[1]);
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
