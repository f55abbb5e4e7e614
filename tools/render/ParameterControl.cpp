/*
 * Sets a processor's parameter from text given by ID or name, returning an empty string on success
 * or a message saying what was wrong. setParameter finds the parameter through findParameter,
 * which tries IDs, then names, then a table of the plug-in's own IDs. It then picks a parser by
 * the parameter's kind. Ranged parameters are read as a choice, a switch or a plain number checked
 * against their range. Other parameters are read through their normalised value, step count and
 * value texts. parameterIdentifier supplies the ID used both for matching and in the messages.
 */
#include "ParameterControl.h"

#include "PluginProcessor/PluginProcessor.h"
#include "PluginProcessor/ValueText.h"
#include "RenderOptions.h"

#include <cmath>

namespace kestrune::render
{
namespace
{
// The plug-in's own reading of a switch's text, but refusing what a host would read by its leading digits.
std::optional<bool> parseSwitch (const juce::String& text)
{
    const auto read = readSwitchText (text);
    // Only a reading flagged exact is accepted; anything else is treated as not a switch.
    return read.exact ? std::optional<bool> (read.on) : std::nullopt;
}

juce::String notASwitch (const juce::String& id, const juce::String& value)
{
    return id + ": '" + value + "' is not a switch value (on/off, yes/no, true/false, or a whole number: 0 is off)";
}

// A choice given by its index or by its name.
std::optional<int> parseChoice (const juce::String& text, const juce::StringArray& choices)
{
    // A whole number from 0 to size-1 is taken as an index first, so the text "1" picks index 1
    // even when another choice is named "1".
    if (const auto index = parseNumber (text); index && *index == std::floor (*index) && *index >= 0.0 && *index < choices.size())
        return (int) *index;

    // Otherwise the trimmed text must match a choice name exactly, case included.
    const auto byName = choices.indexOf (text.trim(), true);
    return byName >= 0 ? std::optional<int> (byName) : std::nullopt;
}

juce::String describeChoices (const juce::StringArray& choices)
{
    return "0 to " + juce::String (choices.size() - 1) + " or one of: " + choices.joinIntoString (", ");
}

juce::String setRanged (juce::RangedAudioParameter& parameter, const juce::String& value)
{
    const auto id = parameter.getParameterID();

    // Choice is tested before Bool. Each branch turns its value into the normalised 0..1 form
    // before setting it.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
    {
        const auto index = parseChoice (value, choice->choices);
        if (! index)
            return id + ": '" + value + "' is not a choice (" + describeChoices (choice->choices) + ")";
        parameter.setValueNotifyingHost (parameter.convertTo0to1 ((float) *index));
        return {};
    }

    if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        const auto on = parseSwitch (value);
        if (! on)
            return notASwitch (id, value);
        parameter.setValueNotifyingHost (*on ? 1.0f : 0.0f);
        return {};
    }

    const auto number = parseNumber (value);
    if (! number)
        return id + ": '" + value + "' is not a number";

    // Compared as the parameter holds it: the range's ends are floats, and 0.15 typed is not below 0.15f.
    const auto& range = parameter.getNormalisableRange();
    const auto number32 = (float) *number;
    // The message gives the range's ends and, when there is one, the parameter's unit label.
    if (number32 < range.start || number32 > range.end)
        return id + ": " + value + " is outside " + juce::String (range.start) + " to " + juce::String (range.end)
               + (parameter.getLabel().isNotEmpty() ? " " + parameter.getLabel() : juce::String());

    parameter.setValueNotifyingHost (parameter.convertTo0to1 (number32));
    return {};
}

// A hosted plug-in's parameter: only its normalised value, steps and texts are known.
juce::String setHosted (juce::AudioProcessorParameter& parameter, const juce::String& value)
{
    const auto id = parameterIdentifier (parameter);

    // Some formats carry switches as two-step parameters.
    if (parameter.isBoolean() || (parameter.isDiscrete() && parameter.getNumSteps() == 2 && parseSwitch (value)))
    {
        // For a two-step parameter reaching here, parseSwitch has already succeeded; only a
        // boolean one can still fail and get the switch message.
        const auto on = parseSwitch (value);
        if (! on)
            return notASwitch (id, value);
        parameter.setValueNotifyingHost (*on ? 1.0f : 0.0f);
        return {};
    }

    const auto steps = parameter.getNumSteps();
    // Discrete parameters with 2 to 1024 steps are set by index; anything else falls through to
    // the number path.
    if (parameter.isDiscrete() && steps > 1 && steps <= 1024)
    {
        // The parameter's own value texts serve as choice names only when there is exactly one per
        // step; otherwise the names are the indices 0 to steps-1.
        auto choices = parameter.getAllValueStrings();
        if (choices.size() != steps)
        {
            choices.clear();
            for (int i = 0; i < steps; ++i)
                choices.add (juce::String (i));
        }

        const auto index = parseChoice (value, choices);
        if (! index)
            return id + ": '" + value + "' is not a choice from 0 to " + juce::String (steps - 1);
        // Index i maps to i/(steps-1), so with 5 steps index 2 becomes 0.5.
        parameter.setValueNotifyingHost ((float) *index / (float) (steps - 1));
        return {};
    }

    // The text is only checked as a number here; the value comes from the parameter's own text
    // reading, clamped to 0..1.
    if (! parseNumber (value))
        return id + ": '" + value + "' is not a number";

    parameter.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, parameter.getValueForText (value)));
    return {};
}
}   // namespace

juce::String parameterIdentifier (juce::AudioProcessorParameter& parameter)
{
    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (&parameter))
        return withId->paramID;
    if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter))
        if (hosted->getParameterID().isNotEmpty())
            return hosted->getParameterID();
    // Without a usable ID, the name (up to 256 characters) serves as the identifier.
    return parameter.getName (256);
}

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& idOrName)
{
    const auto& parameters = processor.getParameters();

    // Returns the first parameter in the processor's order that matches, or null.
    auto find = [&parameters] (auto&& matches) -> juce::AudioProcessorParameter* {
        for (auto* parameter : parameters)
            if (matches (*parameter))
                return parameter;
        return nullptr;
    };

    // By ID; plug-in formats may qualify it (an LV2 parameter's ID is a URI ending in ":decay").
    if (auto* p = find ([&] (auto& parameter) {
            const auto id = parameterIdentifier (parameter);
            // A bare ID also matches one ending in "#" plus that ID; the first parameter that
            // matches wins.
            return id == idOrName || id.endsWith (":" + idOrName) || id.endsWith ("#" + idOrName);
        }))
        return p;

    // Second pass: display names, ignoring case.
    if (auto* p = find ([&] (auto& parameter) { return parameter.getName (256).equalsIgnoreCase (idOrName); }))
        return p;

    // A hosted Velmor whose format numbers its parameters: go through the display name.
    static const auto velmorNames = [] {
        // Built once, the first time both earlier passes fail, by constructing the plug-in's own
        // processor and mapping each of its IDs to its display name.
        juce::StringPairArray names;
        DovrasenAudioProcessor velmor;
        for (auto* parameter : velmor.getParameters())
            names.set (parameterIdentifier (*parameter), parameter->getName (256));
        return names;
    }();

    // Used only when the processor reports that plug-in's name; the display name must then match
    // exactly.
    if (velmorNames.containsKey (idOrName) && processor.getName() == "Velmor")
        return find ([&] (auto& parameter) { return parameter.getName (256) == velmorNames[idOrName]; });

    return nullptr;
}

juce::String setParameter (juce::AudioProcessor& processor, const juce::String& idOrName, const juce::String& value)
{
    auto* parameter = findParameter (processor, idOrName);

    if (parameter == nullptr)
    {
        // The error lists every identifier the processor offers, in order.
        juce::StringArray known;
        for (auto* p : processor.getParameters())
            known.add (parameterIdentifier (*p));
        return "unknown parameter '" + idOrName + "' (known: " + known.joinIntoString (", ") + ")";
    }

    // Ranged parameters have a real range and kind to check against; any other parameter falls
    // back to the normalised handling.
    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        return setRanged (*ranged, value);

    return setHosted (*parameter, value);
}
}   // namespace kestrune::render
