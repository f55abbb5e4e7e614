#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Setting a processor's parameters by ID or name, with values in the parameter's own unit. Works
// for the linked processor and for a hosted plug-in alike.
namespace kestrune::render
{
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& idOrName);

// Sets the value and returns an empty string, or returns a one-line reason and changes nothing.
juce::String setParameter (juce::AudioProcessor& processor, const juce::String& idOrName, const juce::String& value);

// The parameter's ID where it has one, else its name.
juce::String parameterIdentifier (juce::AudioProcessorParameter& parameter);
}   // namespace kestrune::render
