#include "ContractSignals.h"
#include "Lv2Host.h"
#include "SavedState.h"

#include "../../support/RealtimeCheck.h"
#include "PluginCore/ParameterTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <ostream>
#include <string>

// The built LV2 bundle driven by a host of our own (on lilv), with what a host may send in its
// instantiation, runs, parameter messages and state calls, and read as a host reads its
// description. ctest runs each test in a process of its own, and all of them again under valgrind.
namespace
{
using rawhost::StereoAudio;

constexpr double sampleRate = 48000.0;

const rawlv2::Bundle& bundle()
{
    static const rawlv2::Bundle velmor (VELMOR_LV2_BUNDLE, VELMOR_LV2_URI);
    return velmor;
}

std::string savedText (rawlv2::Plugin& plugin) { return rawhost::stateText (plugin.savedState()); }

struct Rendering
{
    StereoAudio output;
    long allocations = 0;
};

// `input` through a fresh instance given `maximum` as its maximum block length, run in runs of
// `block`; the first run carries the same parameter changes every time.
Rendering render (std::int64_t maximum, std::uint32_t block, bool inPlace, const StereoAudio& input)
{
    rawlv2::Plugin plugin (bundle(), sampleRate, maximum);
    EXPECT_TRUE (plugin.instantiated());
    plugin.queue ({ { "mix", 50.0f }, { "decay", 3.5f }, { "width", 40.0f }, { "model", 2.0f } });

    auto source = input;
    Rendering result { StereoAudio (input.size()) };
    for (std::size_t start = 0; plugin.instantiated() && start < input.size(); start += block)
    {
        float* in[] = { source.left.data() + start, source.right.data() + start };
        float* out[] = { result.output.left.data() + start, result.output.right.data() + start };
        const auto length = (std::uint32_t) std::min (input.size() - start, (std::size_t) block);

        testsupport::ScopedRealtimeCheck check;
        plugin.run (in, inPlace ? in : out, length);
        result.allocations += check.violations().allocations;
    }
    if (inPlace)
        result.output = source;
    return result;
}

struct LongRuns
{
    const char* name;
    std::int64_t maximum;
    std::uint32_t block;
    bool inPlace;
};

void PrintTo (const LongRuns& row, std::ostream* out) { *out << row.name; }

class RunsAboveTheMaximum : public testing::TestWithParam<LongRuns>
{
};

// The host gives `maximum` as its maximum block length and runs `block` samples at a time: the
// output is bit for bit that of runs within the maximum, and nothing is allocated.
TEST_P (RunsAboveTheMaximum, AreProcessedAsTheSameAudioInRunsWithinIt)
{
    const auto& row = GetParam();
    const auto input = rawhost::testSignal (std::max<std::size_t> (3 * (std::size_t) row.block, 8192) + 17);

    const auto expected = render (row.maximum, (std::uint32_t) row.maximum, false, input);
    const auto hosted = render (row.maximum, row.block, row.inPlace, input);

    ASSERT_TRUE (rawhost::allFinite (expected.output));
    EXPECT_GT (*std::max_element (expected.output.right.begin(), expected.output.right.end()), 0.01f);
    EXPECT_TRUE (rawhost::sameBits (hosted.output, expected.output));
    EXPECT_EQ (hosted.allocations, 0);
}

INSTANTIATE_TEST_SUITE_P (Lv2, RunsAboveTheMaximum,
                          testing::Values (LongRuns { "TwiceTheMaximum", 512, 1024, false },
                                           LongRuns { "SixteenTimesTheMaximum", 256, 4096, false },
                                           LongRuns { "A65536SampleRun", 256, 65536, false },
                                           LongRuns { "OneSampleOver", 256, 257, false },
                                           LongRuns { "InPlace", 256, 1024, true }),
                          [] (const auto& row) { return std::string (row.param.name); });

class NonsensicalMaximum : public testing::TestWithParam<std::int64_t>
{
};

// A maximum block length below one sample, or beyond what a buffer can hold, leaves the host
// running: an instance that accepts it processes, and the next instance works as ever.
TEST_P (NonsensicalMaximum, LeavesTheHostRunning)
{
    const auto input = rawhost::testSignal (4 * 1024);
    {
        rawlv2::Plugin plugin (bundle(), sampleRate, GetParam());
        auto output = input;
        for (std::size_t start = 0; plugin.instantiated() && start < input.size(); start += 1024)
        {
            float* io[] = { output.left.data() + start, output.right.data() + start };
            plugin.run (io, io, 1024);
        }
        EXPECT_TRUE (rawhost::allFinite (output));
    }
    EXPECT_TRUE (rawhost::sameBits (render (512, 1024, false, input).output, render (512, 512, false, input).output));
}

INSTANTIATE_TEST_SUITE_P (Lv2, NonsensicalMaximum, testing::Values (0, -1, std::int64_t { 1 } << 31),
                          [] (const auto& row) { return row.param == 0 ? std::string ("Zero") : row.param < 0 ? std::string ("MinusOne")
                                                                                                              : std::string ("TwoToThe31"); });

// Values in each parameter's own unit, none of them its default.
const rawlv2::Plugin::Changes everyParameterSet {
    { "predelay", 100.0f },
    { "decay", 3.5f },
    { "size", 40.0f },
    { "damping", 5000.0f },
    { "lowcut", 200.0f },
    { "diffusion", 60.0f },
    { "width", 80.0f },
    { "mix", 50.0f },
    { "output", -6.0f },
    { "model", 2.0f },
    { "intensity", 7.0f },
    { "freeze", 1.0f },
    { "bypass", 1.0f }
};

rawlv2::Plugin::Changes everyParameterAt (float value)
{
    auto changes = everyParameterSet;
    for (auto& change : changes)
        change.second = value;
    return changes;
}

// One run of silence with the changes.
void runWith (rawlv2::Plugin& plugin, const rawlv2::Plugin::Changes& changes)
{
    StereoAudio silence (256);
    float* io[] = { silence.left.data(), silence.right.data() };
    plugin.queue (changes);
    plugin.run (io, io, 256);
}

TEST (NonFiniteParameterValues, ANaNFromTheHostChangesNoParameterAndNoSavedValue)
{
    rawlv2::Plugin plugin (bundle(), sampleRate, 512);
    ASSERT_TRUE (plugin.instantiated());
    runWith (plugin, everyParameterSet);
    const auto before = savedText (plugin);
    ASSERT_EQ (rawhost::savedValue (before, "output"), -6.0);

    runWith (plugin, everyParameterAt (std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ (savedText (plugin), before);
    for (const auto& [id, text] : rawhost::savedValues (before))
        EXPECT_TRUE (std::isfinite (rawhost::savedValue (before, id))) << id << " saved as " << text;
}

TEST (NonFiniteParameterValues, InfinitiesFromTheHostAreTheEndsOfTheRange)
{
    rawlv2::Plugin plugin (bundle(), sampleRate, 512);
    ASSERT_TRUE (plugin.instantiated());
    runWith (plugin, everyParameterAt (std::numeric_limits<float>::infinity()));
    EXPECT_EQ (rawhost::savedValue (savedText (plugin), "output"), 12.0);
    EXPECT_EQ (rawhost::savedValue (savedText (plugin), "predelay"), 250.0);

    runWith (plugin, everyParameterAt (-std::numeric_limits<float>::infinity()));
    EXPECT_EQ (rawhost::savedValue (savedText (plugin), "output"), -24.0);
    EXPECT_EQ (rawhost::savedValue (savedText (plugin), "predelay"), 0.0);
}

// The state string a host hands back, of size 0, where reading a byte reads outside it (valgrind).
const void* emptyStateString (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    if (key != rawlv2::UriMap::map (VELMOR_LV2_URI ":StateString"))
        return nullptr;
    *size = 0;
    *type = rawlv2::UriMap::map (LV2_ATOM__String);
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return handle;
}

TEST (Lv2State, AnEmptyStateStringIsRefusedWithoutBeingRead)
{
    rawlv2::Plugin plugin (bundle(), sampleRate, 512);
    ASSERT_TRUE (plugin.instantiated());
    runWith (plugin, everyParameterSet);
    const auto before = savedText (plugin);

    const std::unique_ptr<void, decltype (&std::free)> nothing (std::malloc (0), &std::free);
    EXPECT_NE (plugin.restore (emptyStateString, nothing.get()), LV2_STATE_SUCCESS);
    EXPECT_EQ (savedText (plugin), before);
}

// Each enumerated parameter's labels, in the order of its values.
struct EnumeratedParameter
{
    const char* id;
    std::vector<std::string> labels;
};

template <typename Names>
std::vector<std::string> labelsOf (const Names& names)
{
    return { names.begin(), names.end() };
}

TEST (Lv2Description, EachScalePointSelectsItsLabelThroughPatchSet)
{
    const EnumeratedParameter enumerated[] = {
        { kestrune::paramid::model, labelsOf (kestrune::modelChoiceNames) },
        { kestrune::paramid::intensity, labelsOf (kestrune::intensityChoiceNames) },
        { kestrune::paramid::freeze, { "Off", "On" } },
        { kestrune::paramid::bypass, { "Off", "On" } },
    };

    for (const auto& parameter : enumerated)
    {
        // A description's scale points are a set; their order is their values'.
        auto points = bundle().scalePoints (rawlv2::Plugin::parameterUri (parameter.id));
        std::sort (points.begin(), points.end(), [] (const auto& a, const auto& b) { return a.value < b.value; });
        std::vector<std::string> labels;
        for (const auto& point : points)
            labels.push_back (point.label);
        EXPECT_EQ (labels, parameter.labels) << parameter.id;

        rawlv2::Plugin plugin (bundle(), sampleRate, 512);
        ASSERT_TRUE (plugin.instantiated());
        for (const auto& point : points)
        {
            runWith (plugin, { { parameter.id, point.value } });
            const auto selected = rawhost::savedValue (savedText (plugin), parameter.id);
            ASSERT_TRUE (selected >= 0.0 && selected < (double) parameter.labels.size()) << parameter.id << " " << point.label;
            EXPECT_EQ (parameter.labels[(std::size_t) selected], point.label) << parameter.id << " at " << point.value;
        }
    }

    for (const auto* id : kestrune::paramid::all)
    {
        if (std::none_of (std::begin (enumerated), std::end (enumerated), [id] (const auto& p) { return std::string (p.id) == id; }))
        {
            EXPECT_TRUE (bundle().scalePoints (rawlv2::Plugin::parameterUri (id)).empty()) << id;
        }
    }
}
}   // namespace
