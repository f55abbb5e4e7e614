/*
 * Builds the processor's parameter layout by turning each row of parameterTable, in table order,
 * into a framework parameter chosen by the row's text kind: choice rows into choice parameters,
 * toggle rows into booleans parsed by switchFromText, the plain row into a float marked as an
 * output meter, and every other kind into a float with the row's label and formatter. Float ranges
 * come from the row's bounds and interval or, where it has one, its printed scale.
 */
#include "PluginCore/ParameterTable.h"
#include "PluginProcessor/PluginProcessor.h"
#include "PluginProcessor/PrintedScale.h"
#include "PluginProcessor/ValueText.h"

#include <cmath>
#include <memory>

// The fourteen parameters, made from the table's rows (ParameterTable.h).
namespace
{
using Attributes = juce::AudioParameterFloatAttributes;

// A parameter whose value a host or a person may type. Text without a finite number (numberFromText)
// reads as no value, NaN, which the wrappers and the editor's value boxes refuse, where the range
// would have limited it to one of its ends.
class TypedValueParameter final : public juce::AudioParameterFloat
{
public:
    using juce::AudioParameterFloat::AudioParameterFloat;

private:
    float getValueForText (const juce::String& text) const override
    {
        const auto number = kestrune::numberFromText (text);
        return std::isnan (number) ? number : convertTo0to1 (number);
    }
};

// Every parameter carries the same version hint.
juce::ParameterID idOf (const kestrune::ParameterRow& row) { return { row.id, kestrune::paramid::versionHint }; }

// Returns a plain function pointer picked by the row's text kind. Choice, toggle and plain rows
// get nullptr, but parameterFor builds those itself and never asks for one.
juce::String (*valueTextFunction (kestrune::ValueText text)) (float, int)
{
    switch (text)
    {
        case kestrune::ValueText::milliseconds: return kestrune::millisecondsText;
        case kestrune::ValueText::seconds: return kestrune::secondsText;
        case kestrune::ValueText::percent: return kestrune::percentText;
        case kestrune::ValueText::frequency: return kestrune::frequencyText;
        case kestrune::ValueText::decibels: return kestrune::decibelText;
        case kestrune::ValueText::choice:
        case kestrune::ValueText::toggle:
        case kestrune::ValueText::plain: break;
    }
    return nullptr;
}

juce::NormalisableRange<float> rangeOf (const kestrune::ParameterRow& row)
{
    // A row with no printed scale is linear: skew 1, not symmetric, stepped by its interval.
    if (row.scale.size == 0)
        return { row.start, row.end, row.interval, 1.0f, false };

    // Which of the two printed-scale ranges is used follows the scale's evenlySpaced flag.
    return row.scale.evenlySpaced ? kestrune::printedScaleRange (row.scale) : kestrune::positionedPrintedScaleRange (row.scale);
}

std::unique_ptr<juce::RangedAudioParameter> parameterFor (const kestrune::ParameterRow& row)
{
    switch (row.text)
    {
        case kestrune::ValueText::choice:
        {
            juce::StringArray names;
            for (std::size_t i = 0; i < row.choiceCount; ++i)
                names.add (row.choices[i]);
            // The default value is read as the index of the default choice, truncated toward zero.
            return std::make_unique<juce::AudioParameterChoice> (idOf (row), row.name, names, static_cast<int> (row.defaultValue));
        }
        case kestrune::ValueText::toggle:
            // A default above 0.5 starts the switch on.
            return std::make_unique<juce::AudioParameterBool> (idOf (row), row.name, row.defaultValue > 0.5f,
                                                               juce::AudioParameterBoolAttributes().withValueFromStringFunction (kestrune::switchFromText));
        case kestrune::ValueText::plain:   // the meter
            return std::make_unique<TypedValueParameter> (idOf (row), row.name, rangeOf (row), row.defaultValue,
                                                          Attributes().withCategory (juce::AudioProcessorParameter::outputMeter));
        case kestrune::ValueText::milliseconds:
        case kestrune::ValueText::seconds:
        case kestrune::ValueText::percent:
        case kestrune::ValueText::frequency:
        case kestrune::ValueText::decibels:
            break;
    }
    return std::make_unique<TypedValueParameter> (idOf (row), row.name, rangeOf (row), row.defaultValue,
                                                  Attributes().withLabel (row.label).withStringFromValueFunction (valueTextFunction (row.text)));
}
}   // namespace

juce::AudioProcessorValueTreeState::ParameterLayout DovrasenAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& row : kestrune::parameterTable)
        layout.add (parameterFor (row));
    return layout;
}
