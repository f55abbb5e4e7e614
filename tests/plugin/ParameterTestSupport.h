#pragma once

#include "PluginProcessor/PluginProcessor.h"

// Reaching parameters the way a host does: by ID, in their own units.
namespace testsupport
{
inline juce::RangedAudioParameter& parameter (DovrasenAudioProcessor& processor, const char* id)
{
    auto* p = processor.valueTreeState.getParameter (id);
    if (p == nullptr)
        throw std::runtime_error (std::string ("no parameter ") + id);
    return *p;
}

inline void setValue (DovrasenAudioProcessor& processor, const char* id, float valueInUnits)
{
    auto& p = parameter (processor, id);
    p.setValueNotifyingHost (p.convertTo0to1 (valueInUnits));
}

inline float rawValue (DovrasenAudioProcessor& processor, const char* id)
{
    return processor.valueTreeState.getRawParameterValue (id)->load();
}
}   // namespace testsupport
