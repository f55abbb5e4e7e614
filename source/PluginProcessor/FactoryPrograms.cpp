/*
 * Converts each setting to the parameter's 0 to 1 value and sends it notifying the host; settings
 * naming no parameter are skipped.
 */
#include "PluginProcessor/FactoryPrograms.h"

namespace kestrune
{
void writeFactoryProgram (juce::AudioProcessorValueTreeState& parameters, int programIndex)
{
    for (const auto& setting : factoryProgramSettings (programIndex))
        if (auto* parameter = parameters.getParameter (setting.parameterID))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (setting.value));
}
}   // namespace kestrune
