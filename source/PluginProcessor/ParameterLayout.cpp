#include "PluginProcessor/ParameterIDs.h"
#include "PluginProcessor/PluginProcessor.h"
#include "PluginProcessor/PrintedScale.h"
#include "PluginProcessor/ValueText.h"

#include <memory>

namespace
{
using Attributes = juce::AudioParameterFloatAttributes;
using ValueText = juce::String (*) (float, int);

juce::ParameterID idOf (const char* id) { return { id, kestrune::paramid::versionHint }; }

std::unique_ptr<juce::AudioParameterFloat> continuous (const char* id, const char* name, juce::NormalisableRange<float> range,
                                                       float defaultValue, const char* label, ValueText text)
{
    return std::make_unique<juce::AudioParameterFloat> (idOf (id), name, std::move (range), defaultValue,
                                                        Attributes().withLabel (label).withStringFromValueFunction (text).withValueFromStringFunction (kestrune::numberFromText));
}

juce::NormalisableRange<float> linear (float start, float end) { return { start, end, 0.1f, 1.0f, false }; }

template <typename Names>
juce::StringArray choiceNames (const Names& names)
{
    juce::StringArray result;
    for (const auto* name : names)
        result.add (name);
    return result;
}
}   // namespace

juce::AudioProcessorValueTreeState::ParameterLayout DovrasenAudioProcessor::createParameterLayout()
{
    namespace id = kestrune::paramid;
    using kestrune::positionedPrintedScaleRange;
    using kestrune::printedScaleRange;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (continuous (id::predelay, "Pre-delay",
                            positionedPrintedScaleRange<7> ({ 0.0f, 25.0f, 50.0f, 100.0f, 150.0f, 200.0f, 250.0f },
                                                            { 0.0f, 0.17602992f, 0.32771543f, 0.50093645f, 0.6722846f, 0.8253746f, 1.0f },
                                                            0.1f),
                            24.0f, "ms", kestrune::millisecondsText));
    layout.add (continuous (id::decay, "Decay",
                            positionedPrintedScaleRange<8> ({ 0.15f, 0.3f, 0.6f, 1.0f, 2.0f, 5.0f, 10.0f, 20.0f },
                                                            { 0.0f, 0.1580394f, 0.30462667f, 0.43976182f, 0.5785616f, 0.7260651f, 0.8841045f, 1.0f },
                                                            0.01f),
                            2.4f, "s", kestrune::secondsText));
    layout.add (continuous (id::size, "Size", linear (0.0f, 100.0f), 62.0f, "%", kestrune::percentText));
    layout.add (continuous (id::damping, "Damping",
                            printedScaleRange<5> ({ 800.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f }, 1.0f),
                            7200.0f, "Hz", kestrune::frequencyText));
    layout.add (continuous (id::lowcut, "Low cut",
                            printedScaleRange<6> ({ 20.0f, 50.0f, 100.0f, 250.0f, 500.0f, 1000.0f }, 1.0f),
                            120.0f, "Hz", kestrune::frequencyText));
    layout.add (continuous (id::diffusion, "Diffusion", linear (0.0f, 100.0f), 78.0f, "%", kestrune::percentText));
    layout.add (continuous (id::width, "Width", linear (0.0f, 150.0f), 100.0f, "%", kestrune::percentText));
    layout.add (continuous (id::mix, "Mix", linear (0.0f, 100.0f), 100.0f, "%", kestrune::percentText));
    layout.add (continuous (id::output, "Output",
                            printedScaleRange<5> ({ -24.0f, -12.0f, 0.0f, 6.0f, 12.0f }, 0.1f),
                            0.0f, "dB", kestrune::decibelText));

    layout.add (std::make_unique<juce::AudioParameterChoice> (idOf (id::model), "Character",
                                                              choiceNames (kestrune::modelChoiceNames), 0));
    layout.add (std::make_unique<juce::AudioParameterChoice> (idOf (id::intensity), "Macro",
                                                              choiceNames (kestrune::intensityChoiceNames), 4));
    const auto switchAttributes = juce::AudioParameterBoolAttributes().withValueFromStringFunction (kestrune::switchFromText);
    layout.add (std::make_unique<juce::AudioParameterBool> (idOf (id::freeze), "Freeze", false, switchAttributes));
    layout.add (std::make_unique<juce::AudioParameterBool> (idOf (id::bypass), "Bypass", false, switchAttributes));

    layout.add (std::make_unique<juce::AudioParameterFloat> (idOf (id::wetMeter), "Wet Meter",
                                                             juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f,
                                                             Attributes().withCategory (juce::AudioProcessorParameter::outputMeter).withValueFromStringFunction (kestrune::numberFromText)));
    return layout;
}
