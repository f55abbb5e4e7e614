/*
 * Drives the built VST3 module's controller, component, processor and factory with hostile input
 * and checks the answers with gtest. It probes every index-taking call at its last valid index and
 * at indices just outside and far outside the range. It feeds out-of-range and non-finite
 * normalised values and number-less or oversized texts, and checks every answer stays in [0, 1]
 * with printable, terminated text. Last, it checks that junk component states leave the controller
 * in range and that the real state then restores its exact values.
 */
#include "ContractSignals.h"
#include "SavedState.h"
#include "Vst3Host.h"

#include "PluginCore/ParameterTable.h"

#include "pluginterfaces/vst/ivstunits.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

// The built VST3 bundle's edit controller, component and factory driven by a host of our own with
// what a host may send to their index-taking calls, their value texts and the controller's state.
// An exception leaving the plug-in ends the test's process, which fails it.
namespace
{
using namespace Steinberg;

// These are the quiet NaN of each sign followed by both infinities. The tests below use the first
// two as the NaN cases.
constexpr double notFinite[] = { std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() };

std::u16string utf16 (const std::string& utf8)
{
    std::u16string text;
    for (std::size_t i = 0; i < utf8.size();)
    {
        // Enough of UTF-8 for the texts below: one, two and three byte forms.
        const auto c = (unsigned char) utf8[i];
        // A lead byte below 0x80 is one byte and below 0xE0 is two bytes. Anything else is treated
        // as three. For example, 0xC2 0xB0 gives (0x02 << 6) | 0x30 = 0xB0.
        const auto length = c < 0x80 ? 1u : c < 0xE0 ? 2u
                                                     : 3u;
        char32_t point = length == 1 ? c : length == 2 ? (c & 0x1Fu)
                                                       : (c & 0x0Fu);
        // A sequence cut short by the end of the string keeps only the bits already read.
        for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k)
            point = (point << 6) | ((unsigned char) utf8[i + k] & 0x3Fu);
        text.push_back ((char16_t) point);
        i += length;
    }
    return text;
}

// A String128 from the plug-in: terminated within its 128 units, and printable.
::testing::AssertionResult cleanText (const Vst::String128 text)
{
    // The check passes only when a null falls within the 128 units. Units at or above 0x80 pass,
    // and only C0 controls and DEL fail.
    std::size_t length = 0;
    while (length < 128 && text[length] != 0)
        ++length;
    if (length == 128)
        return ::testing::AssertionFailure() << "not terminated";
    for (std::size_t i = 0; i < length; ++i)
        if (text[i] < 0x20 || text[i] == 0x7F)
            return ::testing::AssertionFailure() << "control character " << (int) text[i] << " at " << i;
    return ::testing::AssertionSuccess();
}

// A count of 5 gives -1, 5, 6 and the two extremes of int32.
std::vector<int32> outsideOf (int32 count) { return { -1, count, count + 1, INT_MAX, INT_MIN }; }

TEST (Controller, ParameterInfoAtEveryIndexAndNoneOutside)
{
    rawvst3::Plugin plugin (VELMOR_VST3_MODULE);
    const auto count = plugin.controller->getParameterCount();
    // The count includes the wrapper's bypass, so it is one more than the table's parameters.
    ASSERT_EQ (count, (int32) kestrune::paramid::all.size() + 1);   // and the wrapper's bypass

    std::vector<Vst::ParamID> ids;
    for (int32 i = 0; i < count; ++i)
    {
        Vst::ParameterInfo info {};
        ASSERT_EQ (plugin.controller->getParameterInfo (i, info), kResultTrue) << i;
        EXPECT_TRUE (cleanText (info.title)) << i;
        EXPECT_NE (info.title[0], 0) << i;
        EXPECT_TRUE (cleanText (info.shortTitle)) << i;
        EXPECT_TRUE (cleanText (info.units)) << i;
        EXPECT_TRUE (info.defaultNormalizedValue >= 0.0 && info.defaultNormalizedValue <= 1.0) << i;
        // Each parameter ID must be new, so no two indices share one.
        EXPECT_EQ (std::count (ids.begin(), ids.end(), info.id), 0) << i;
        ids.push_back (info.id);
    }

    // Out-of-range indices must be refused with kInvalidArgument specifically, not just any
    // failure.
    for (const auto index : outsideOf (count))
    {
        Vst::ParameterInfo info {};
        EXPECT_EQ (plugin.controller->getParameterInfo (index, info), kInvalidArgument) << index;
    }
}

// Every other call that takes an index, each at the indices outside its list.
TEST (Controller, EveryIndexTakingCallRefusesAnIndexOutsideItsList)
{
    rawvst3::Plugin plugin (VELMOR_VST3_MODULE);
    auto* units = rawvst3::queryInterface<Vst::IUnitInfo> (plugin.controller, Vst::IUnitInfo_iid);
    ASSERT_NE (units, nullptr);
    auto* factory = rawvst3::factoryOf (VELMOR_VST3_MODULE);
    IPluginFactory2* factory2 = rawvst3::queryInterface<IPluginFactory2> (factory, IPluginFactory2_iid);
    IPluginFactory3* factory3 = rawvst3::queryInterface<IPluginFactory3> (factory, IPluginFactory3_iid);

    // Each entry pairs a call with the length of the list it indexes, so one loop can probe every
    // call the same way.
    struct Call
    {
        const char* name;
        int32 count;
        std::function<tresult (int32)> call;
    };

    Vst::UnitInfo unit {};
    Vst::ProgramListInfo list {};
    Vst::String128 name {};
    Vst::BusInfo bus {};
    Vst::SpeakerArrangement arrangement = 0;
    PClassInfo classInfo {};
    PClassInfo2 classInfo2 {};
    PClassInfoW classInfoW {};
    // List 0 must exist, because the program-name probe takes its ID and program count from it.
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultTrue);
    const auto programList = list;   // the calls below write over `list`

    // `getBusArrangement` and `activateBus` are probed against a fixed count of one bus, not a
    // count the plug-in reports.
    const Call calls[] = {
        { "getUnitInfo", units->getUnitCount(), [&] (int32 i) { return units->getUnitInfo (i, unit); } },
        { "getProgramListInfo", units->getProgramListCount(), [&] (int32 i) { return units->getProgramListInfo (i, list); } },
        { "getProgramName", programList.programCount, [&] (int32 i) { return units->getProgramName (programList.id, i, name); } },
        { "getBusInfo (input)", plugin.component->getBusCount (Vst::kAudio, Vst::kInput),
          [&] (int32 i) { return plugin.component->getBusInfo (Vst::kAudio, Vst::kInput, i, bus); } },
        { "getBusInfo (output)", plugin.component->getBusCount (Vst::kAudio, Vst::kOutput),
          [&] (int32 i) { return plugin.component->getBusInfo (Vst::kAudio, Vst::kOutput, i, bus); } },
        { "getBusArrangement", 1, [&] (int32 i) { return plugin.processor->getBusArrangement (Vst::kOutput, i, arrangement); } },
        { "activateBus", 1, [&] (int32 i) { return plugin.component->activateBus (Vst::kAudio, Vst::kInput, i, true); } },
        { "getClassInfo", factory->countClasses(), [&] (int32 i) { return factory->getClassInfo (i, &classInfo); } },
        { "getClassInfo2", factory->countClasses(), [&] (int32 i) { return factory2->getClassInfo2 (i, &classInfo2); } },
        { "getClassInfoUnicode", factory->countClasses(), [&] (int32 i) { return factory3->getClassInfoUnicode (i, &classInfoW); } },
    };

    for (const auto& c : calls)
    {
        ASSERT_GT (c.count, 0) << c.name;
        // The last valid index must succeed, which proves the refusals below sit just past the
        // real boundary.
        EXPECT_EQ (c.call (c.count - 1), kResultOk) << c.name;   // kResultOk is kResultTrue
        for (const auto index : outsideOf (c.count))
            EXPECT_EQ (c.call (index), kInvalidArgument) << c.name << " at " << index;
    }

    // More buses than there are is a refusal, not kResultOk; so is a count without its array.
    Vst::SpeakerArrangement stereo[] = { Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo };
    // Two bus pairs, a null array with a count of one, and a negative count must all fail. Only
    // one stereo pair in and one out is accepted.
    EXPECT_NE (plugin.processor->setBusArrangements (stereo, 2, stereo, 2), kResultOk);
    EXPECT_NE (plugin.processor->setBusArrangements (nullptr, 1, stereo, 1), kResultOk);
    EXPECT_NE (plugin.processor->setBusArrangements (stereo, -1, stereo, 1), kResultOk);
    EXPECT_EQ (plugin.processor->setBusArrangements (stereo, 1, stereo, 1), kResultTrue);

    // The interfaces obtained through `queryInterface` are released here, one per query.
    for (FUnknown* reference : std::initializer_list<FUnknown*> { units, factory2, factory3 })
        reference->release();
}

// Each parameter's text for hostile normalised values, and each text read back: a finite value
// always has a clean text, and every value answered lies in [0, 1].
TEST (Controller, ValueTextsOfHostileValuesAreCleanAndReadBackWithinRange)
{
    rawvst3::Plugin plugin (VELMOR_VST3_MODULE);
    // These cover signed zeros, values far beyond [0, 1], the smallest subnormal and normal
    // doubles, and both infinities.
    const double values[] = { 0.0, -0.0, 0.5, 1.0, 1e30, -1e30, 2.0, -1.0, std::numeric_limits<double>::denorm_min(),
                              -std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
                              std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() };

    for (const auto id : plugin.parameterIds())
    {
        for (const auto value : values)
        {
            Vst::String128 text {};
            // Every value in this list, even an infinity, must get a text, and that text must be
            // clean.
            ASSERT_EQ (plugin.controller->getParamStringByValue (id, value, text), kResultTrue) << id << " at " << value;
            ASSERT_TRUE (cleanText (text)) << id << " at " << value;

            // Plain and normalised values are one here: each conversion answers within [0, 1].
            for (const auto converted : { plugin.controller->normalizedParamToPlain (id, value), plugin.controller->plainParamToNormalized (id, value) })
                EXPECT_TRUE (converted >= 0.0 && converted <= 1.0) << id << " at " << value << " converted to " << converted;

            // The value starts at -1, outside the range, so a success that leaves it untouched is
            // caught.
            auto readBack = -1.0;
            if (plugin.controller->getParamValueByString (id, text, readBack) == kResultTrue)
            {
                EXPECT_TRUE (readBack >= 0.0 && readBack <= 1.0) << id << " at " << value << " read back as " << readBack;
            }
        }

        Vst::String128 text {};
        for (const auto nan : { notFinite[0], notFinite[1] })
        {
            // A NaN converts to the parameter's current normalised value in both directions.
            EXPECT_EQ (plugin.controller->normalizedParamToPlain (id, nan), plugin.controller->getParamNormalized (id)) << id;
            EXPECT_EQ (plugin.controller->plainParamToNormalized (id, nan), plugin.controller->getParamNormalized (id)) << id;
        }
        // A NaN may be refused a text, and the text is checked only when it is given.
        for (const auto nan : { notFinite[0], notFinite[1] })
            if (plugin.controller->getParamStringByValue (id, nan, text) == kResultTrue)
            {
                EXPECT_TRUE (cleanText (text)) << id;
            }
    }
}

// Text without a finite number gives the host no value; any other text gives one within [0, 1].
TEST (Controller, TextWithoutAFiniteNumberGivesNoValue)
{
    rawvst3::Plugin plugin (VELMOR_VST3_MODULE);
    // "1e309" and "-1e309" overflow a double, so they read as infinities and also count as text
    // with no finite number.
    const char* noValue[] = { "nan", "NaN", "-nan", "inf", "-inf", "Infinity", "1e309", "-1e309", "", "  " };
    // These include huge values, units after the number, words, non-ASCII text, 4000 nines, a
    // 3001-digit number and 3000 leading spaces. Each may be accepted or refused, but any accepted
    // value must be in range.
    const std::string someValue[] = { "1e30", "-1e30", "-0", "5e-324", "0.5", "12 ms", "7.2 kHz", "on", "Plate",
                                      "\xc3\xa9\xe2\x82\xac 3", "\xe2\x88\x9e", std::string (4000, '9'),
                                      "1" + std::string (3000, '0') + " s", std::string (3000, ' ') + "5" };

    auto read = [&] (Vst::ParamID id, const std::string& text, double& value) {
        auto sixteen = utf16 (text);
        // The cast hands the UTF-16 buffer to the SDK's TChar API. `sixteen` outlives the call.
        return plugin.controller->getParamValueByString (id, (Vst::TChar*) sixteen.c_str(), value);
    };

    // Whatever the parameter, an answer lies in [0, 1].
    for (const auto id : plugin.parameterIds())
    {
        for (const std::string text : noValue)
            if (auto value = -1.0; read (id, text, value) == kResultTrue)
            {
                EXPECT_TRUE (value >= 0.0 && value <= 1.0) << id << " '" << text << "'";
            }
        for (const auto& text : someValue)
            if (auto value = -1.0; read (id, text, value) == kResultTrue)
            {
                EXPECT_TRUE (value >= 0.0 && value <= 1.0) << id << " '" << text.substr (0, 20) << "'";
            }
    }

    // The parameters that read numbers refuse text without a finite one, and leave the host's value alone.
    const auto ids = plugin.parameterIds();
    // These parameters are looked up by name through the table, not by position in `ids`.
    for (const auto* id : { "size", "diffusion", "width", "mix", "decay", "predelay", "damping", "lowcut", "output", "wetMeter" })
        for (const std::string text : noValue)
        {
            // A refused read must leave 0.25 untouched, which shows the plug-in did not write to
            // the host's variable.
            auto value = 0.25;
            EXPECT_EQ (read (ids[kestrune::parameterIndex (id)], text, value), kResultFalse) << id << " '" << text << "'";
            EXPECT_EQ (value, 0.25) << id << " '" << text << "'";
        }
}

// Junk handed to the controller as the component's state leaves its values finite and in range;
// the real state then gives the values the component holds.
TEST (Controller, ComponentStateOfJunkThenTheRealOne)
{
    rawvst3::Plugin plugin (VELMOR_VST3_MODULE);
    plugin.setup (48000.0, 512);
    plugin.activate();
    const auto ids = plugin.parameterIds();

    rawvst3::ParameterChanges changes;
    // This loop stops at the table's size, so the bypass is left out. The read-only meter is
    // skipped, and each other parameter gets a distinct value: 0.1 + 0.05 × index.
    for (std::size_t i = 0; i < kestrune::paramid::all.size(); ++i)
        if (i != kestrune::parameterIndex (kestrune::paramid::wetMeter))
            changes.add (ids[i], 0.1 + 0.05 * (double) i);
    rawhost::StereoAudio silence (512);
    float* io[] = { silence.left.data(), silence.right.data() };
    // One processed block applies the changes to the component, so the state read next holds them.
    plugin.process (io, io, 512, &changes);
    const auto real = plugin.state();

    // The lambda checks each normalised value against [0, 1] under the given label. It returns
    // every value, bypass included, so runs can be compared.
    auto values = [&] (const char* what) {
        std::vector<double> all;
        for (const auto id : ids)
        {
            all.push_back (plugin.controller->getParamNormalized (id));
            EXPECT_TRUE (all.back() >= 0.0 && all.back() <= 1.0) << what << ": " << id << " is " << all.back();
        }
        return all;
    };

    rawvst3::Stream first (real.data(), real.size(), true);
    plugin.controller->setComponentState (&first);
    const auto held = values ("the real state");
    // `mix` must come back as the value sent in the change block, within 1e-6.
    EXPECT_NEAR (held[kestrune::parameterIndex ("mix")], 0.1 + 0.05 * (double) kestrune::parameterIndex ("mix"), 1e-6);

    // The junk cases are empty input, a single zero byte, 4096 bytes of 0xFF, and the real state
    // cut in half.
    std::vector<std::vector<std::uint8_t>> junk = { {}, { 0 }, std::vector<std::uint8_t> (4096, 0xFF), std::vector<std::uint8_t> (real.begin(), real.begin() + (std::ptrdiff_t) real.size() / 2) };
    std::vector<std::uint8_t> noise (8192);
    std::uint32_t seed = 12345u;
    for (auto& byte : noise)
        byte = (std::uint8_t) ((seed = seed * 1664525u + 1013904223u) >> 24);
    junk.push_back (noise);

    for (const auto& bytes : junk)
    {
        rawvst3::Stream stream (bytes.data(), bytes.size(), true);
        plugin.controller->setComponentState (&stream);
        values ("junk");
    }
    // A null stream must also leave every value finite and in range.
    plugin.controller->setComponentState (nullptr);
    values ("no stream");

    rawvst3::Stream again (real.data(), real.size(), true);
    plugin.controller->setComponentState (&again);
    // Exact equality shows that no junk or null state leaves a trace once the real state is set
    // again.
    EXPECT_EQ (values ("the real state again"), held);
}
}   // namespace
