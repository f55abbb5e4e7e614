#include "ContractSignals.h"
#include "SavedState.h"
#include "Vst3Host.h"

#include "PluginCore/ParameterTable.h"
#if VELMOR_COUNTS_ALLOCATIONS
 #include "../../support/RealtimeCheck.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <ostream>
#include <string>

// The built VST3 bundle driven by a host of our own through the SDK's interfaces, with what a
// host may send in its setup, audio and parameter calls. ctest runs each test in a process of its
// own, and all of them again under valgrind.
namespace
{
using rawhost::StereoAudio;
using Steinberg::int32;
using Steinberg::kResultOk;

constexpr double sampleRate = 48000.0;

std::size_t indexOf (const char* id)
{
    const auto& all = kestrune::paramid::all;
    return (std::size_t) (std::find_if (all.begin(), all.end(), [id] (const char* p) { return std::string (p) == id; }) - all.begin());
}

struct Rendering
{
    StereoAudio output;
    long allocations = 0;
};

// `input` through a fresh instance set up with each of `maxima` in turn, processed in blocks of
// `block`; the first block carries the same parameter changes every time.
Rendering render (std::initializer_list<int32> maxima, int32 block, bool inPlace, const StereoAudio& input)
{
    rawvst3::Plugin plugin (VELMOR_VST3_MODULE);
    for (auto maximum : maxima)
        plugin.setup (sampleRate, maximum);
    plugin.activate();
    const auto ids = plugin.parameterIds();

    auto source = input;
    Rendering result { StereoAudio (input.size()) };
    for (std::size_t start = 0; start < input.size(); start += (std::size_t) block)
    {
        rawvst3::ParameterChanges changes;
        if (start == 0)
            for (const auto& [id, value] : { std::pair { "mix", 0.5 }, { "decay", 0.4 }, { "width", 0.3 }, { "model", 0.5 } })
                changes.add (ids[indexOf (id)], value);

        float* in[] = { source.left.data() + start, source.right.data() + start };
        float* out[] = { result.output.left.data() + start, result.output.right.data() + start };
        const auto length = (int32) std::min (input.size() - start, (std::size_t) block);

#if VELMOR_COUNTS_ALLOCATIONS
        testsupport::ScopedRealtimeCheck check;
        plugin.process (in, inPlace ? in : out, length, &changes);
        result.allocations += check.violations().allocations;
#else
        plugin.process (in, inPlace ? in : out, length, &changes);
#endif
    }
    if (inPlace)
        result.output = source;
    return result;
}

struct LongBlocks
{
    const char* name;
    int32 maximum;
    int32 block;
    bool inPlace;
};

void PrintTo (const LongBlocks& row, std::ostream* out) { *out << row.name; }

class BlocksAboveTheMaximum : public testing::TestWithParam<LongBlocks>
{
};

// The host declares `maximum` and sends blocks of `block`: the output is bit for bit that of blocks
// within the maximum, nothing is written outside the buffers (valgrind), and nothing is allocated.
TEST_P (BlocksAboveTheMaximum, AreProcessedAsTheSameAudioInBlocksWithinIt)
{
    const auto& row = GetParam();
    const auto input = rawhost::testSignal (std::max<std::size_t> (3 * (std::size_t) row.block, 8192) + 17);

    const auto expected = render ({ row.maximum }, row.maximum, false, input);
    const auto hosted = render ({ row.maximum }, row.block, row.inPlace, input);

    ASSERT_TRUE (rawhost::allFinite (expected.output));
    EXPECT_GT (*std::max_element (expected.output.right.begin(), expected.output.right.end()), 0.01f);
    EXPECT_TRUE (rawhost::sameBits (hosted.output, expected.output));
    EXPECT_EQ (hosted.allocations, 0);
}

INSTANTIATE_TEST_SUITE_P (Vst3, BlocksAboveTheMaximum,
                          testing::Values (LongBlocks { "TwiceTheMaximum", 512, 1024, false },
                                           LongBlocks { "SixteenTimesTheMaximum", 256, 4096, false },
                                           LongBlocks { "A65536SampleBlock", 256, 65536, false },
                                           LongBlocks { "OneSampleOver", 256, 257, false },
                                           LongBlocks { "FourSamplesOver", 256, 260, false },
                                           LongBlocks { "InPlace", 256, 1024, true }),
                          [] (const auto& row) { return std::string (row.param.name); });

class NonsensicalMaximum : public testing::TestWithParam<int32>
{
};

// A maximum block size of 0 or below leaves the host running: after a sane setup the plug-in goes
// on as set up before, and without one it still processes.
TEST_P (NonsensicalMaximum, LeavesTheHostRunningAndLaterCallsWork)
{
    const auto input = rawhost::testSignal (4 * 1024);

    const auto expected = render ({ 256 }, 1024, false, input);
    const auto afterASaneSetup = render ({ 256, GetParam() }, 1024, false, input);
    EXPECT_TRUE (rawhost::sameBits (afterASaneSetup.output, expected.output));

    const auto withoutOne = render ({ GetParam() }, 1024, false, input);
    EXPECT_TRUE (rawhost::allFinite (withoutOne.output));
}

INSTANTIATE_TEST_SUITE_P (Vst3, NonsensicalMaximum, testing::Values (0, -1, -65536),
                          [] (const auto& row) { return row.param == 0 ? std::string ("Zero") : "Minus" + std::to_string (-row.param); });

// A plug-in set up and running on silence, whose parameters a test sets through the host's queues.
struct RunningPlugin
{
    rawvst3::Plugin plugin { VELMOR_VST3_MODULE };
    std::vector<Steinberg::Vst::ParamID> ids;
    StereoAudio silence { 512 };

    RunningPlugin()
    {
        plugin.setup (sampleRate, 512);
        plugin.activate();
        ids = plugin.parameterIds();
    }

    // Every parameter but the read-only meter given `valueOf (its index)` in one block.
    template <typename Value>
    void setEach (Value valueOf)
    {
        rawvst3::ParameterChanges changes;
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (i != indexOf (kestrune::paramid::wetMeter))
                changes.add (ids[i], valueOf (i));
        float* io[] = { silence.left.data(), silence.right.data() };
        plugin.process (io, io, 512, &changes);
    }

    std::string saved() { return rawhost::stateText (plugin.state()); }
};

TEST (NonFiniteParameterValues, ANaNFromTheHostChangesNoParameterAndNoSavedValue)
{
    RunningPlugin running;
    ASSERT_EQ (running.ids.size(), kestrune::paramid::all.size() + 1);   // and the wrapper's bypass
    running.setEach ([] (std::size_t i) { return 0.2 + 0.04 * (double) i; });
    const auto before = running.saved();
    std::vector<double> controllerBefore;
    for (auto id : running.ids)
        controllerBefore.push_back (running.plugin.controller->getParamNormalized (id));

    running.setEach ([] (std::size_t) { return std::numeric_limits<double>::quiet_NaN(); });
    EXPECT_EQ (running.saved(), before);

    for (std::size_t i = 0; i < running.ids.size(); ++i)
    {
        running.plugin.controller->setParamNormalized (running.ids[i], std::numeric_limits<double>::quiet_NaN());
        EXPECT_EQ (running.plugin.controller->getParamNormalized (running.ids[i]), controllerBefore[i]) << i;
    }
    running.setEach ([] (std::size_t) { return std::numeric_limits<double>::quiet_NaN(); });
    EXPECT_EQ (running.saved(), before);

    ASSERT_EQ (rawhost::savedValues (before).size(), kestrune::paramid::all.size());
    for (const auto& [id, text] : rawhost::savedValues (before))
        EXPECT_TRUE (std::isfinite (rawhost::savedValue (before, id))) << id << " saved as " << text;
}

TEST (NonFiniteParameterValues, InfinitiesFromTheHostAreTheEndsOfTheRange)
{
    RunningPlugin running;
    running.setEach ([] (std::size_t) { return std::numeric_limits<double>::infinity(); });
    EXPECT_EQ (rawhost::savedValue (running.saved(), "output"), 12.0);
    EXPECT_EQ (rawhost::savedValue (running.saved(), "predelay"), 250.0);

    running.setEach ([] (std::size_t) { return -std::numeric_limits<double>::infinity(); });
    EXPECT_EQ (rawhost::savedValue (running.saved(), "output"), -24.0);
    EXPECT_EQ (rawhost::savedValue (running.saved(), "predelay"), 0.0);
}
}   // namespace
