#pragma once

#include "PluginCore/ParameterTable.h"
#include "PluginProcessor/PluginProcessor.h"

#include <array>
#include <vector>

// Saved sessions kept in tests/reliability/fixtures: what each one was made from, and so what loading
// it must give. `velmor_reliability_tests --write-state-fixtures DIR` writes them with the current
// build; they are kept as written, so that a build that no longer loads them fails. The values are
// written out here rather than taken from the layout or the program table: an old session must load
// what it carries even after a default or a factory program changes.
namespace reliability
{
struct ParameterValue
{
    const char* id;
    float value;   // in the parameter's own unit
};

struct StateFixture
{
    const char* file;
    std::vector<ParameterValue> changes;   // made to a new instance, in order
    int editorWidth;   // 0: no editor size saved
    int editorHeight;

    // The values every parameter holds after the fixture was made.
    std::array<float, kestrune::paramid::all.size()> expectedValues() const
    {
        // The defaults when the fixtures were made, in the order of kestrune::paramid::all.
        std::array<float, kestrune::paramid::all.size()> values { 24.0f, 2.4f, 62.0f, 7200.0f, 120.0f, 78.0f, 100.0f,
                                                                  100.0f, 0.0f, 0.0f, 4.0f, 0.0f, 0.0f, 0.0f };
        auto set = [&values] (const char* id, float value) {
            for (size_t i = 0; i < kestrune::paramid::all.size(); ++i)
                if (juce::String (kestrune::paramid::all[i]) == id)
                    values[i] = value;
        };

        for (const auto& change : changes)
            set (change.id, change.value);
        return values;
    }
};

inline const std::vector<StateFixture>& stateFixtures()
{
    static const std::vector<StateFixture> fixtures {
        { "default.bin", {}, 0, 0 },
        // CATHEDRAL as the program selector loads it.
        { "program-cathedral.bin",
          { { "model", 3.0f }, { "intensity", 9.0f }, { "predelay", 95.0f }, { "decay", 13.0f }, { "size", 100.0f }, { "damping", 3400.0f }, { "lowcut", 60.0f }, { "diffusion", 90.0f }, { "width", 150.0f }, { "mix", 100.0f }, { "output", 0.0f } },
          0,
          0 },
        { "editor-size.bin",
          { { "model", 2.0f }, { "intensity", 3.0f }, { "predelay", 38.0f }, { "decay", 2.1f }, { "mix", 42.0f }, { "output", -6.5f }, { "width", 120.0f }, { "damping", 11000.0f }, { "lowcut", 190.0f } },
          1254,
          706 },
        { "frozen.bin",
          { { "model", 4.0f }, { "intensity", 5.0f }, { "freeze", 1.0f }, { "bypass", 1.0f }, { "decay", 20.0f }, { "predelay", 250.0f }, { "size", 12.3f }, { "diffusion", 0.0f }, { "wetMeter", 0.375f } },
          1672,
          941 },
    };
    return fixtures;
}

inline void makeFixtureState (DovrasenAudioProcessor& processor, const StateFixture& fixture)
{
    for (const auto& change : fixture.changes)
    {
        auto* p = processor.valueTreeState.getParameter (change.id);
        if (juce::String (change.id) == kestrune::paramid::wetMeter)
            p->setValue (p->convertTo0to1 (change.value));   // as the audio thread writes it
        else
            p->setValueNotifyingHost (p->convertTo0to1 (change.value));
    }

    if (fixture.editorWidth > 0)
    {
        processor.valueTreeState.state.setProperty ("editorWidth", fixture.editorWidth, nullptr);
        processor.valueTreeState.state.setProperty ("editorHeight", fixture.editorHeight, nullptr);
    }
}
}   // namespace reliability
