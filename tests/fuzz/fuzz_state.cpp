// libFuzzer target: arbitrary bytes handed to setStateInformation, as a host hands back a session.
//
// A blob the processor does not read as a state with the right root tag must change nothing: the
// state saved before and after is the same, byte for byte. Whatever the blob, the processor then
// processes a block with a finite result, and its tail length is a number.

#include "PluginCore/ParameterTable.h"
#include "PluginProcessor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// libFuzzer's entry points.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace
{
[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "fuzz_state: %s\n", what);
    std::abort();
}

struct Harness
{
    juce::ScopedJuceInitialiser_GUI juce;
    DovrasenAudioProcessor processor;
    juce::MemoryBlock start;
    juce::AudioBuffer<float> buffer { 2, 64 };
    juce::MidiBuffer midi;

    Harness()
    {
        processor.prepareToPlay (48000.0, 64);

        // Not the defaults, so that a blob that resets something shows.
        for (const auto* id : kestrune::paramid::all)
            if (auto* p = processor.valueTreeState.getParameter (id))
                p->setValueNotifyingHost (0.37f);
        processor.valueTreeState.state.setProperty ("editorWidth", 1300, nullptr);
        processor.valueTreeState.state.setProperty ("editorHeight", 732, nullptr);
        processor.getStateInformation (start);
    }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void processNoise()
    {
        auto random = juce::Random (1);
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < buffer.getNumSamples(); ++s)
                buffer.setSample (c, s, random.nextFloat() * 2.0f - 1.0f);

        processor.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < buffer.getNumSamples(); ++s)
                if (! std::isfinite (buffer.getSample (c, s)))
                    fail ("output not finite");
    }
};

Harness* harness = nullptr;
}   // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    harness = new Harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& h = *harness;

    // Every input starts from the same state.
    h.processor.setStateInformation (h.start.getData(), (int) h.start.getSize());
    const auto before = h.save();

    h.processor.setStateInformation (data, (int) size);

    const auto readable = DovrasenAudioProcessor::readSavedState (data, (int) size).isValid();
    if (! readable && h.save() != before)
        fail ("a rejected blob changed the state");

    h.processNoise();

    if (std::isnan (h.processor.getTailLengthSeconds()))
        fail ("tail length not a number");

    return 0;
}
