// libFuzzer target: arbitrary bytes as a VST3 component state, handed to the built Velmor.vst3 as a
// host hands back a session: the module is loaded through its entry points and the component's
// setState is called through both of the wrapper's stream paths (a stream that knows its size and
// one that does not), then the controller's component-state and state calls.
//
// Whatever the bytes, nothing may read outside them (the bundle is built with the sanitizers), and
// the component must still save a state that starts with the processor's own header.

#include "../hosts/raw/Vst3Host.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// libFuzzer's entry points.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace
{
struct Harness
{
    rawvst3::Plugin plugin { VELMOR_VST3_MODULE };
    std::vector<std::uint8_t> initialState = plugin.state();
};

Harness* harness = nullptr;
}   // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Released when the process ends, before the module is left.
    static Harness instance;
    harness = &instance;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& plugin = harness->plugin;

    rawvst3::Stream initial (harness->initialState.data(), harness->initialState.size(), true);
    plugin.component->setState (&initial);

    for (const bool knowsItsSize : { true, false })
    {
        rawvst3::Stream stream (data, size, knowsItsSize);
        plugin.component->setState (&stream);
        stream.seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
        plugin.controller->setComponentState (&stream);
        stream.seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
        plugin.controller->setState (&stream);
    }

    const auto saved = plugin.state();
    if (saved.size() < 4 || std::memcmp (saved.data(), "VC2!", 4) != 0)
    {
        std::fprintf (stderr, "fuzz_vst3_state: the state saved afterwards is not the processor's\n");
        std::abort();
    }
    return 0;
}
