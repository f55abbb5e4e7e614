#include "PluginProcessor/PluginProcessor.h"

#include "PluginEditor/PluginEditor.h"
#include "PluginProcessor/ParameterIDs.h"
#include "PluginProcessor/ValueText.h"
#include "engine/ReverbEngine.h"

#include <cmath>
#include <cstring>
#include <string>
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

// This framework version's XML reader reads past the end of text that is not valid UTF-8, and
// loops for ever on a processing instruction followed by text inside an element. A saved state is
// valid UTF-8 with no processing instruction after the declaration, so such blobs are refused
// before they reach the reader, like any blob that does not parse.
bool isSafeToParse (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return true;   // the framework refuses these by itself

    const auto* bytes = static_cast<const char*> (data);
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return true;

    const auto textLength = juce::jmin (sizeInBytes - 8, length);
    const auto* text = bytes + 8;
    if (! juce::CharPointer_UTF8::isValidString (text, textLength))
        return false;

    // Skip a complete declaration at the very start; an unclosed one is refused with the rest.
    const std::string_view view (text, (size_t) textLength);
    std::size_t searchFrom = 0;
    if (view.rfind ("<?", 0) == 0)
        if (const auto declarationEnd = view.find ("?>"); declarationEnd != std::string_view::npos)
            searchFrom = declarationEnd + 2;

    return view.find ("<?", searchFrom) == std::string_view::npos;
}

// This framework version reads a number's exponent into an int, which overflows (undefined
// behaviour) from the tenth digit on. A saved value's exponent never has more than three digits,
// so a longer one is cut to 999, which the reader turns into infinity or zero, as it means to for
// the whole exponent.
juce::String withShortExponents (const juce::String& text)
{
    auto chars = text.toStdString();
    bool changed = false;
    for (std::size_t i = 0; i < chars.size(); ++i)
    {
        if (chars[i] != 'e' && chars[i] != 'E')
            continue;

        auto digits = i + 1;
        if (digits < chars.size() && (chars[digits] == '+' || chars[digits] == '-'))
            ++digits;
        auto end = digits;
        while (end < chars.size() && chars[end] == '0')
            ++end;
        const auto significant = end;
        while (end < chars.size() && chars[end] >= '0' && chars[end] <= '9')
            ++end;

        if (end - significant > 3)
        {
            chars.replace (digits, end - digits, "999");
            changed = true;
        }
    }
    return changed ? juce::String::fromUTF8 (chars.data(), (int) chars.size()) : text;
}
} // namespace

DovrasenAudioProcessor::DovrasenAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, stateType, createParameterLayout()),
      engine (new dovrasen::ReverbEngine()),   // value-initialised: every byte of the algorithm is zero
      raw { rawValueOf (valueTreeState, kestrune::paramid::predelay),  rawValueOf (valueTreeState, kestrune::paramid::decay),
            rawValueOf (valueTreeState, kestrune::paramid::size),      rawValueOf (valueTreeState, kestrune::paramid::damping),
            rawValueOf (valueTreeState, kestrune::paramid::lowcut),    rawValueOf (valueTreeState, kestrune::paramid::diffusion),
            rawValueOf (valueTreeState, kestrune::paramid::width),     rawValueOf (valueTreeState, kestrune::paramid::mix),
            rawValueOf (valueTreeState, kestrune::paramid::output),    rawValueOf (valueTreeState, kestrune::paramid::model),
            rawValueOf (valueTreeState, kestrune::paramid::intensity), rawValueOf (valueTreeState, kestrune::paramid::freeze),
            rawValueOf (valueTreeState, kestrune::paramid::bypass) },
      wetMeterParameter (valueTreeState.getParameter (kestrune::paramid::wetMeter))
{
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

DovrasenAudioProcessor::RecordSources DovrasenAudioProcessor::recordSources() const noexcept
{
    return { raw.predelay->load(), raw.decay->load(),     raw.size->load(),  raw.damping->load(),
             raw.lowcut->load(),   raw.diffusion->load(), raw.width->load(), raw.mix->load(),
             raw.output->load(),   raw.model->load(),     raw.intensity->load(), raw.freeze->load() };
}

dovrasen::Parameters DovrasenAudioProcessor::recordFrom (const RecordSources& values)
{
    const auto [predelay, decay, size, damping, lowcut, diffusion, width, mix, output, modelValue, intensity, freeze] = values;
    dovrasen::Parameters record;

    record.predelayMs = juce::jlimit (0.0f, 250.0f, predelay);
    record.decaySeconds = juce::jlimit (0.15f, 20.0f, decay);
    record.size = size * 0.01f;
    record.dampingHz = damping;
    record.lowCutHz = lowcut;
    record.diffusion = diffusion * 0.01f;
    record.width = width * 0.01f;
    record.mix = mix * 0.01f;
    record.outputGain = output > -100.0f ? std::pow (10.0f, output * 0.05f) : 0.0f;

    const auto model = kestrune::roundHalfEven (modelValue);
    record.model = (model >= 1 && model <= 4) ? model : 0;
    record.intensity = kestrune::roundHalfEven (intensity) + 1;
    record.freeze = freeze > 0.5f;
    return record;
}

dovrasen::Parameters DovrasenAudioProcessor::readParameters() const
{
    return recordFrom (recordSources());
}

void DovrasenAudioProcessor::prepareToPlay (double sampleRate, int)
{
    resetPeakMeters();

    engine->sampleRate = dovrasen::clampSampleRate (sampleRate);
    engine->algorithm.reset();
    engine->algorithm.apply (dovrasen::makeCoefficientPacket (engine->parameters, engine->sampleRate, false));

    engine->parameters = readParameters();
    engine->algorithm.apply (dovrasen::makeCoefficientPacket (engine->parameters, engine->sampleRate, false));
    recordInForce = false;
}

void DovrasenAudioProcessor::releaseResources() {}

void DovrasenAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const DenormalsFlushed denormalsFlushed;

    const auto numSamples = buffer.getNumSamples();

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    const auto sources = recordSources();
    if (! recordInForce || std::memcmp (sources.data(), recordReadFrom.data(), sizeof (sources)) != 0)
    {
        engine->parameters = recordFrom (sources);
        dovrasen::applyParameters (*engine);   // derives the packet, or reuses it when the record is the same
        recordReadFrom = sources;
        recordInForce = true;
    }
    const auto bypass = raw.bypass->load() > 0.5f;

    const auto numChannels = buffer.getNumChannels();
    dovrasen::BlockLevels levels;

    if (numChannels > 0)
        engine->algorithm.render (buffer.getWritePointer (0), numChannels > 1 ? buffer.getWritePointer (1) : nullptr,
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
    auto decayed = [] (std::atomic<float>& meter, float blockPeak)
    {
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
    return dovrasen::tailLengthSeconds (raw.freeze->load(), raw.decay->load(), raw.predelay->load());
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

std::unique_ptr<juce::XmlElement> DovrasenAudioProcessor::readSavedState (const void* data, int sizeInBytes)
{
    if (! isSafeToParse (data, sizeInBytes))
        return nullptr;

    auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType))
        return nullptr;

    return xml;
}

void DovrasenAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readSavedState (data, sizeInBytes);

    if (xml == nullptr)
        return;

    auto newState = juce::ValueTree::fromXml (*xml);

    for (auto child : newState)
        if (const auto* value = child.getPropertyPointer ("value"); value != nullptr && value->isString())
            child.setProperty ("value", withShortExponents (value->toString()), nullptr);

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
