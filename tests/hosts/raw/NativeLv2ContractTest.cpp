#include "ContractSignals.h"
#include "NativeLv2Host.h"

#include "../../support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// The native LV2 plug-ins driven by a host of our own with no host features, as pedalboard hosts
// and lilv's lv2apply drive them: blocks of any length from 0, non-finite and out-of-range control
// values, ports re-connected between runs, activation cycles and odd rates. ctest runs each test
// in a process of its own, and all of them again under valgrind.
namespace
{
using nativelv2host::Plugin;
using rawhost::StereoAudio;

constexpr double sampleRate = 48000.0;

struct Variant
{
    const char* name;
    const char* uri;
};

void PrintTo (const Variant& variant, std::ostream* out) { *out << variant.name; }

const nativelv2host::Bundle& bundleOf (const Variant& variant)
{
    static std::map<std::string, std::unique_ptr<nativelv2host::Bundle>> bundles;
    auto& bundle = bundles[variant.uri];
    if (bundle == nullptr)
        bundle = std::make_unique<nativelv2host::Bundle> (VELMOR_PEDAL_BUNDLE, variant.uri);
    return *bundle;
}

// Values in each control's own unit, none of them its default.
void setEveryControl (Plugin& plugin)
{
    const std::pair<const char*, float> values[] = { { "predelay", 100.0f }, { "decay", 3.5f }, { "size", 40.0f }, { "damping", 5000.0f }, { "lowcut", 200.0f }, { "diffusion", 60.0f }, { "width", 80.0f }, { "mix", 50.0f }, { "output", -6.0f }, { "model", 2.0f }, { "intensity", 7.0f } };
    for (const auto& [symbol, value] : values)
        plugin.control (symbol) = value;
}

const char* const everyControl[] = { "predelay", "decay", "size", "damping", "lowcut", "diffusion", "width",
                                     "mix", "output", "model", "intensity", "freeze", "enabled" };

struct Rendering
{
    StereoAudio output;
    long allocations = 0;
};

// What the host does before a run: `run` is the index of the run, `start` its first frame.
using BeforeRun = std::function<void (Plugin&, std::size_t run, std::size_t start)>;

// `input` through a fresh instance with every control set, in runs whose lengths cycle through
// `blocks`, in place or not.
Rendering render (const Variant& variant, const std::vector<std::uint32_t>& blocks, const StereoAudio& input,
                  bool inPlace = false, const BeforeRun& beforeRun = {}, double rate = sampleRate)
{
    Plugin plugin (bundleOf (variant), rate);
    EXPECT_TRUE (plugin.instantiated());
    setEveryControl (plugin);

    auto source = input;
    Rendering result { StereoAudio (input.size()) };
    std::size_t run = 0;
    for (std::size_t start = 0; plugin.instantiated() && start < input.size(); ++run)
    {
        if (beforeRun)
            beforeRun (plugin, run, start);
        const auto length = (std::uint32_t) std::min<std::size_t> (input.size() - start, blocks[run % blocks.size()]);
        float* in[] = { source.left.data() + start, source.right.data() + start };
        float* out[] = { result.output.left.data() + start, result.output.right.data() + start };

        testsupport::ScopedRealtimeCheck check;
        plugin.run (in, inPlace ? in : out, length);
        result.allocations += check.violations().allocations + check.violations().locks;
        start += length;
    }
    if (inPlace)
        result.output = source;
    if (plugin.instantiated() && plugin.channels() == 1)
        std::fill (result.output.right.begin(), result.output.right.end(), 0.0f);
    return result;
}

const Variant variants[] = { { "Stereo", VELMOR_PEDAL_URI_STEREO }, { "Mono", VELMOR_PEDAL_URI_MONO } };

class NativeLv2 : public testing::TestWithParam<Variant>
{
};

struct Blocks
{
    const char* name;
    std::vector<std::uint32_t> lengths;
    bool inPlace;
};

// Runs of any length, 0 among them, give bit for bit the output of one run per 4096 frames, and
// allocate and lock nothing.
TEST_P (NativeLv2, RunsOfAnyLengthGiveTheSameAudioAndAllocateNothing)
{
    const auto input = rawhost::testSignal (9000);
    const auto expected = render (GetParam(), { 4096 }, input);
    ASSERT_TRUE (rawhost::allFinite (expected.output));
    EXPECT_GT (*std::max_element (expected.output.left.begin(), expected.output.left.end()), 0.01f);

    const Blocks cases[] = {
        { "one frame", { 1 }, false },
        { "0 and odd lengths", { 0, 7, 0, 1, 333, 0, 1023 }, false },
        { "longer than the plug-in's chunk", { 5000 }, false },
        { "in place", { 17, 1024, 3 }, true },
    };
    for (const auto& blocks : cases)
    {
        const auto hosted = render (GetParam(), blocks.lengths, input, blocks.inPlace);
        EXPECT_TRUE (rawhost::sameBits (hosted.output, expected.output)) << blocks.name;
        EXPECT_EQ (hosted.allocations, 0) << blocks.name;
    }
}

// Buffers the host moves between runs, and control values it sets in the middle of the signal.
TEST_P (NativeLv2, PortsReconnectedBetweenRunsAreFollowed)
{
    const auto input = rawhost::testSignal (6000);
    const auto expected = render (GetParam(), { 256 }, input);

    // The same audio through buffers of the host's own, other ones each run.
    StereoAudio moved (input.size());
    {
        Plugin plugin (bundleOf (GetParam()), sampleRate);
        setEveryControl (plugin);
        std::vector<StereoAudio> buffers (3, StereoAudio (256));
        for (std::size_t start = 0, run = 0; start < input.size(); start += 256, ++run)
        {
            auto& buffer = buffers[run % buffers.size()];
            const auto length = std::min<std::size_t> (256, input.size() - start);
            std::copy_n (input.left.begin() + (long) start, length, buffer.left.begin());
            std::copy_n (input.right.begin() + (long) start, length, buffer.right.begin());
            float* io[] = { buffer.left.data(), buffer.right.data() };
            plugin.run (io, io, (std::uint32_t) length);
            std::copy_n (buffer.left.begin(), length, moved.left.begin() + (long) start);
            std::copy_n (buffer.right.begin(), length, moved.right.begin() + (long) start);
        }
        if (plugin.channels() == 1)
            std::fill (moved.right.begin(), moved.right.end(), 0.0f);
    }
    EXPECT_TRUE (rawhost::sameBits (moved, expected.output));
}

// A non-finite value in any control port changes nothing: the last good value stays.
TEST_P (NativeLv2, NonFiniteControlValuesChangeNothing)
{
    const auto input = rawhost::testSignal (6000);
    const auto expected = render (GetParam(), { 256 }, input);

    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity() })
    {
        const auto hosted = render (GetParam(), { 256 }, input, false, [bad] (Plugin& plugin, std::size_t run, std::size_t) {
            if (run == 0)
                return;   // every control set as the expected rendering's in the first run
            for (const auto* symbol : everyControl)
                plugin.control (symbol) = bad;
        });
        EXPECT_TRUE (rawhost::sameBits (hosted.output, expected.output)) << bad;
        EXPECT_TRUE (rawhost::allFinite (hosted.output)) << bad;
    }
}

// Values out of a control's range act as the ends of its range.
TEST_P (NativeLv2, OutOfRangeValuesAreTheEndsOfTheRange)
{
    const auto input = rawhost::testSignal (6000);
    struct Case
    {
        const char* symbol;
        float outside, end;
    };
    const Case cases[] = { { "predelay", -50.0f, 0.0f }, { "decay", 1000.0f, 20.0f }, { "size", 150.0f, 100.0f }, { "output", 40.0f, 12.0f }, { "output", -90.0f, -24.0f }, { "model", 9.0f, 4.0f }, { "intensity", -3.0f, 0.0f }, { "freeze", 5.0f, 1.0f } };
    for (const auto& c : cases)
    {
        auto setTo = [&c] (float value) {
            return [&c, value] (Plugin& plugin, std::size_t, std::size_t) { plugin.control (c.symbol) = value; };
        };
        EXPECT_TRUE (rawhost::sameBits (render (GetParam(), { 512 }, input, false, setTo (c.outside)).output,
                                        render (GetParam(), { 512 }, input, false, setTo (c.end)).output))
            << c.symbol << " " << c.outside;
    }
}

// Deactivated and activated again, an instance starts afresh with the controls in force, as a
// processor prepared again does: its output is a fresh instance's.
TEST_P (NativeLv2, AnActivationCycleStartsAfresh)
{
    const auto input = rawhost::testSignal (4000);
    const auto fresh = render (GetParam(), { 500 }, input);

    Plugin plugin (bundleOf (GetParam()), sampleRate);
    setEveryControl (plugin);
    auto warmUp = rawhost::testSignal (3000);
    float* warm[] = { warmUp.left.data(), warmUp.right.data() };
    plugin.run (warm, warm, 3000);
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        plugin.deactivate();
        plugin.activate();
    }

    auto again = input;
    for (std::size_t start = 0; start < input.size(); start += 500)
    {
        float* io[] = { again.left.data() + start, again.right.data() + start };
        plugin.run (io, io, 500);
    }
    if (plugin.channels() == 1)
        std::fill (again.right.begin(), again.right.end(), 0.0f);
    EXPECT_TRUE (rawhost::sameBits (again, fresh.output));
}

// The bypass: with `enabled` at 0 the input passes through; the meter follows the output.
TEST_P (NativeLv2, EnabledOffPassesTheInputThrough)
{
    const auto input = rawhost::testSignal (3000);
    const auto bypassed = render (GetParam(), { 256 }, input, false,
                                  [] (Plugin& plugin, std::size_t, std::size_t) { plugin.control ("enabled") = 0.0f; });
    EXPECT_EQ (bypassed.output.left, input.left);

    Plugin plugin (bundleOf (GetParam()), sampleRate);
    auto signal = rawhost::testSignal (4096);
    for (std::size_t start = 0; start < signal.size(); start += 512)
    {
        float* io[] = { signal.left.data() + start, signal.right.data() + start };
        plugin.run (io, io, 512);
    }
    EXPECT_GT (plugin.meter(), 0.0f);
    EXPECT_LE (plugin.meter(), 1.0f);
}

// Any positive rate is taken (the engine limits it to the rates it renders at); 0, a negative rate
// and non-finite ones are refused.
TEST_P (NativeLv2, InstantiatesAtOddRatesAndRefusesNonsense)
{
    const auto input = rawhost::testSignal (3000);
    for (const auto rate : { 1.0, 8000.0, 11025.0, 44100.5, 192000.0, 384000.0, 1.0e7 })
    {
        const auto rendered = render (GetParam(), { 333 }, input, false, {}, rate);
        EXPECT_TRUE (rawhost::allFinite (rendered.output)) << rate;
    }
    // Above the engine's highest rate it renders as at that rate.
    EXPECT_TRUE (rawhost::sameBits (render (GetParam(), { 333 }, input, false, {}, 384000.0).output,
                                    render (GetParam(), { 333 }, input, false, {}, 192000.0).output));

    for (const auto rate : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        Plugin plugin (bundleOf (GetParam()), rate);
        EXPECT_FALSE (plugin.instantiated()) << rate;
    }
}

INSTANTIATE_TEST_SUITE_P (Pedal, NativeLv2, testing::ValuesIn (variants), [] (const auto& row) { return std::string (row.param.name); });
}   // namespace
