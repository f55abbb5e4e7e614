// Every compilation of the fast render against the reference render, block by block: the output
// samples, the block levels and the engine's whole state must be the same bits (any NaN equal to
// any NaN). A difference names the path, the block, what was applied, and the first differing
// field or sample with its stage.
//
// Each case is a host rate and a channel layout. Its blocks take the sizes 0, 1, 2, 7, 13, 97, 255,
// 512, 4096 in turn, and each block gets something new: the packet derived from a record (every
// family at every macro, the continuous controls moving, freeze on and off), or a packet with one
// field at the edge of its clamp, NaN or infinite, or one of random bytes; bypass switches on and
// off in the middle of groups; some blocks carry NaN, infinite, huge or denormal samples. Half the
// cases render with denormals flushed, as the plug-in does.

#include "ReferenceComparison.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace velmor::test {
namespace {

using dovrasen::aaxdsp::diffuserStageCount;
using dovrasen::aaxdsp::lineCount;
using dovrasen::aaxdsp::maxPredelaySamples;

constexpr double hostRates[] = {8000.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0};
constexpr int blockSizes[] = {0, 1, 2, 7, 13, 97, 255, 512, 4096};

struct Random
{
    std::uint32_t state;

    std::uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // In [low, high).
    float between(float low, float high) { return low + (high - low) * static_cast<float>(next() >> 8) * 0x1p-24f; }
};

// One field of a packet at one value, for the edges of apply's clamps.
struct FieldEdge
{
    std::string name;
    std::function<void(CoefficientPacket&)> set;
};

std::vector<FieldEdge> fieldEdges()
{
    std::vector<FieldEdge> edges;
    const auto integerField = [&](const std::string& name, std::int32_t CoefficientPacket::*field,
                                  std::initializer_list<std::int32_t> values) {
        for (const std::int32_t v : values)
            edges.push_back({name + " " + std::to_string(v), [field, v](CoefficientPacket& p) { p.*field = v; }});
    };
    const auto integerElement = [&](const std::string& name, std::int32_t* (*at)(CoefficientPacket&),
                                    std::initializer_list<std::int32_t> values) {
        for (const std::int32_t v : values)
            edges.push_back({name + " " + std::to_string(v), [at, v](CoefficientPacket& p) { *at(p) = v; }});
    };
    const auto floatElement = [&](const std::string& name, float* (*at)(CoefficientPacket&), float bound) {
        const float values[] = {-std::numeric_limits<float>::infinity(),
                                -1.0f,
                                -0.0f,
                                0.0f,
                                std::numeric_limits<float>::denorm_min(),
                                std::nextafter(bound, 0.0f),
                                bound,
                                std::nextafter(bound, 2.0f * bound),
                                2.0f * bound,
                                std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN()};
        for (const float v : values)
            edges.push_back({name + " " + bitsOf(v), [at, v](CoefficientPacket& p) { *at(p) = v; }});
    };
    const std::int32_t most = std::numeric_limits<std::int32_t>::max();
    const std::int32_t least = std::numeric_limits<std::int32_t>::min();

    edges.push_back({"passThrough 1", [](CoefficientPacket& p) { p.passThrough = 1u; }});
    edges.push_back({"passThrough 0xffffffff", [](CoefficientPacket& p) { p.passThrough = 0xffffffffu; }});
    edges.push_back({"freeze 7", [](CoefficientPacket& p) { p.freeze = 7u; }});
    integerField("decimationFactor", &CoefficientPacket::decimationFactor,
                 {least, -1, 0, 1, 2, 3, 4, 5, 7, 8, 9, most});
    integerField(
        "predelaySamples", &CoefficientPacket::predelaySamples,
        {least, -1, 0, 1, 63, 64, 65, maxPredelaySamples - 1, maxPredelaySamples, maxPredelaySamples + 1, most});
    integerField("diffusionStages", &CoefficientPacket::diffusionStages, {-1, 0, 1, 2, 3, 4, 5});

    using Int = std::int32_t* (*)(CoefficientPacket&);
    using Float = float* (*)(CoefficientPacket&);
    const Int lineDelays[lineCount] = {
        [](CoefficientPacket& p) { return &p.lineDelay[0]; }, [](CoefficientPacket& p) { return &p.lineDelay[1]; },
        [](CoefficientPacket& p) { return &p.lineDelay[2]; }, [](CoefficientPacket& p) { return &p.lineDelay[3]; },
        [](CoefficientPacket& p) { return &p.lineDelay[4]; }, [](CoefficientPacket& p) { return &p.lineDelay[5]; },
        [](CoefficientPacket& p) { return &p.lineDelay[6]; }, [](CoefficientPacket& p) { return &p.lineDelay[7]; }};
    for (int i = 0; i < lineCount; ++i)
    {
        const std::int32_t capacity = lineCapacities[i];
        integerElement("lineDelay[" + std::to_string(i) + "]", lineDelays[i],
                       {least, 0, 1, 2, 3, 9, 10, 66, capacity - 3, capacity - 2, capacity - 1, most});
    }
    const Int allpassDelays[diffuserStageCount] = {[](CoefficientPacket& p) { return &p.allpassDelay[0]; },
                                                   [](CoefficientPacket& p) { return &p.allpassDelay[1]; },
                                                   [](CoefficientPacket& p) { return &p.allpassDelay[2]; },
                                                   [](CoefficientPacket& p) { return &p.allpassDelay[3]; }};
    for (int k = 0; k < diffuserStageCount; ++k)
    {
        const std::int32_t capacity = diffuserCapacities[k];
        integerElement("allpassDelay[" + std::to_string(k) + "]", allpassDelays[k],
                       {-7, 0, 1, 2, 3, 7, 8, 9, capacity - 1, capacity, capacity + 1, most});
    }
    const Int earlyTaps[lineCount] = {
        [](CoefficientPacket& p) { return &p.earlyTap[0]; }, [](CoefficientPacket& p) { return &p.earlyTap[1]; },
        [](CoefficientPacket& p) { return &p.earlyTap[2]; }, [](CoefficientPacket& p) { return &p.earlyTap[3]; },
        [](CoefficientPacket& p) { return &p.earlyTap[4]; }, [](CoefficientPacket& p) { return &p.earlyTap[5]; },
        [](CoefficientPacket& p) { return &p.earlyTap[6]; }, [](CoefficientPacket& p) { return &p.earlyTap[7]; }};
    for (int i = 0; i < lineCount; ++i)
        integerElement("earlyTap[" + std::to_string(i) + "]", earlyTaps[i],
                       {least, -10, 0, 1, 2, 64, 5999, 6000, 6001});

    const Float gains[lineCount] = {[](CoefficientPacket& p) { return &p.feedbackGain[0]; },
                                    [](CoefficientPacket& p) { return &p.feedbackGain[1]; },
                                    [](CoefficientPacket& p) { return &p.feedbackGain[2]; },
                                    [](CoefficientPacket& p) { return &p.feedbackGain[3]; },
                                    [](CoefficientPacket& p) { return &p.feedbackGain[4]; },
                                    [](CoefficientPacket& p) { return &p.feedbackGain[5]; },
                                    [](CoefficientPacket& p) { return &p.feedbackGain[6]; },
                                    [](CoefficientPacket& p) { return &p.feedbackGain[7]; }};
    const Float increments[lineCount] = {[](CoefficientPacket& p) { return &p.lfoIncrement[0]; },
                                         [](CoefficientPacket& p) { return &p.lfoIncrement[1]; },
                                         [](CoefficientPacket& p) { return &p.lfoIncrement[2]; },
                                         [](CoefficientPacket& p) { return &p.lfoIncrement[3]; },
                                         [](CoefficientPacket& p) { return &p.lfoIncrement[4]; },
                                         [](CoefficientPacket& p) { return &p.lfoIncrement[5]; },
                                         [](CoefficientPacket& p) { return &p.lfoIncrement[6]; },
                                         [](CoefficientPacket& p) { return &p.lfoIncrement[7]; }};
    for (int i = 0; i < lineCount; ++i)
    {
        floatElement("feedbackGain[" + std::to_string(i) + "]", gains[i], 0.9999f);
        floatElement("lfoIncrement[" + std::to_string(i) + "]", increments[i], 0.01f);
    }
    floatElement(
        "dampingCoef", [](CoefficientPacket& p) { return &p.dampingCoef; }, 0.99999988f);
    floatElement(
        "lowCutCoef", [](CoefficientPacket& p) { return &p.lowCutCoef; }, 0.99999988f);
    floatElement(
        "diffusionAmount", [](CoefficientPacket& p) { return &p.diffusionAmount; }, 1.0f);
    floatElement(
        "modDepth", [](CoefficientPacket& p) { return &p.modDepth; }, 265.0f);
    floatElement(
        "earlyLevel", [](CoefficientPacket& p) { return &p.earlyLevel; }, 1.0f);
    floatElement(
        "outputBlend", [](CoefficientPacket& p) { return &p.outputBlend; }, 1.0f);
    floatElement(
        "inputSpread", [](CoefficientPacket& p) { return &p.inputSpread; }, 1.0f);
    floatElement(
        "width", [](CoefficientPacket& p) { return &p.width; }, 1.5f);
    floatElement(
        "mix", [](CoefficientPacket& p) { return &p.mix; }, 1.0f);
    floatElement(
        "outputGain", [](CoefficientPacket& p) { return &p.outputGain; }, 4.0f);
    return edges;
}

// What one block of a case applies before it renders.
struct BlockPlan
{
    std::string applied;
    CoefficientPacket packet;
    bool bypass;
};

// A record at every family and macro in turn, its continuous controls moving (inside and past
// their ranges), freeze on for a stretch.
Parameters recordFor(int index, Random& random)
{
    Parameters p;
    p.model = index / 10 % 5;
    p.intensity = index % 10 + 1;
    p.predelayMs = random.between(-10.0f, 260.0f);
    p.decaySeconds = random.between(0.1f, 21.0f);
    p.size = random.between(-0.1f, 1.1f);
    p.dampingHz = random.between(500.0f, 21000.0f);
    p.lowCutHz = random.between(10.0f, 1100.0f);
    p.diffusion = random.between(-0.1f, 1.1f);
    p.width = random.between(-0.1f, 1.6f);
    p.mix = random.between(-0.1f, 1.1f);
    p.outputGain = random.between(0.0f, 4.5f);
    p.freeze = index % 13 >= 10;
    return p;
}

// The case's blocks: the records of every family and macro, and between them the case's share of
// the field edges, each on top of the record before it, and a few packets of random bytes.
std::vector<BlockPlan> planBlocks(int caseIndex, int caseCount, double hostRate)
{
    const std::vector<FieldEdge> edges = fieldEdges();
    Random random {0x9e3779b9u ^ static_cast<std::uint32_t>(caseIndex * 7919)};
    std::vector<BlockPlan> plans;
    const double sampleRate = dovrasen::clampSampleRate(hostRate);
    std::size_t edge = static_cast<std::size_t>(caseIndex);
    for (int record = 0; record < 50; ++record)
    {
        const CoefficientPacket derived = dovrasen::makeCoefficientPacket(recordFor(record, random), sampleRate, false);
        plans.push_back({"family " + std::to_string(record / 10 % 5) + " macro " + std::to_string(record % 10 + 1),
                         derived, false});
        if (edge < edges.size())
        {
            CoefficientPacket packet = derived;
            edges[edge].set(packet);
            dovrasen::aaxdsp::seal(packet);
            plans.push_back({edges[edge].name, packet, false});
            edge += static_cast<std::size_t>(caseCount);
        }
        if (record % 17 == 5)
        {
            CoefficientPacket packet;
            auto* bytes = reinterpret_cast<std::uint8_t*>(&packet);
            for (std::size_t i = 0; i < sizeof packet; ++i)
                bytes[i] = static_cast<std::uint8_t>(random.next() >> 24);
            dovrasen::aaxdsp::seal(packet);
            plans.push_back({"random bytes", packet, false});
        }
    }
    // Bypass for a block now and then: the sizes are odd, so it starts and ends inside groups.
    for (std::size_t b = 0; b < plans.size(); ++b)
        plans[b].bypass = b % 11 == 4 || b % 11 == 5;
    EXPECT_GE(edge, edges.size()) << "the cases do not cover every edge";
    return plans;
}

// Noise, with NaN, infinities, huge, denormal and negative-zero samples in some blocks.
void fillInput(std::vector<float>& samples, int blockIndex, Random& random)
{
    for (float& sample : samples)
        sample = random.between(-0.5f, 0.5f);
    if (samples.empty() || blockIndex % 5 != 2)
        return;
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              FLT_MAX,
                              -FLT_MAX,
                              3.0e38f,
                              1.0e-40f,
                              -1.0e-40f,
                              -0.0f,
                              std::numeric_limits<float>::denorm_min()};
    for (std::size_t i = 0; i < std::size(specials); ++i)
        samples[(random.next() >> 8) % samples.size()] =
            specials[(static_cast<std::size_t>(blockIndex) + i) % std::size(specials)];
    // A stretch of tiny values, whose averages and filter outputs fall into the denormal range.
    for (std::size_t n = samples.size() / 2; n < samples.size() && n < samples.size() / 2 + 64; ++n)
        samples[n] = random.between(-1.0e-37f, 1.0e-37f);
}

struct Case
{
    double hostRate;
    bool oneChannel;
    int index;
    int count;
};

std::string describe(const Case& c)
{
    return std::to_string(static_cast<int>(c.hostRate)) + " Hz, " + (c.oneChannel ? "one channel" : "two channels")
           + (c.index % 2 == 1 ? ", denormals flushed" : "");
}

// The reference and one fast path from the same prepare, block after block; stops at the first
// difference.
void compareWithReference(const Case& c, const RenderPath& path)
{
    const FlushDenormals flush(c.index % 2 == 1);
    const std::vector<BlockPlan> plans = planBlocks(c.index, c.count, c.hostRate);

    const auto reference = makeAlgorithm();
    const auto fast = makeAlgorithm();
    for (Algorithm* algorithm : {reference.get(), fast.get()})
        prepare(*algorithm, {}, c.hostRate);

    Random random {0x2545f491u + static_cast<std::uint32_t>(c.index)};
    for (std::size_t b = 0; b < plans.size(); ++b)
    {
        const BlockPlan& plan = plans[b];
        const int size = blockSizes[b % std::size(blockSizes)];
        std::vector<float> inLeft(static_cast<std::size_t>(size));
        std::vector<float> inRight(static_cast<std::size_t>(size));
        fillInput(inLeft, static_cast<int>(b), random);
        fillInput(inRight, static_cast<int>(b) + 1, random);

        std::vector<float> refLeft = inLeft, refRight = inRight, fastLeft = inLeft, fastRight = inRight;
        BlockLevels refLevels, fastLevels;
        reference->apply(plan.packet);
        fast->apply(plan.packet);
        dovrasen::reference::render(*reference, refLeft.data(), c.oneChannel ? nullptr : refRight.data(), size,
                                    plan.bypass, refLevels);
        path.render(*fast, fastLeft.data(), c.oneChannel ? nullptr : fastRight.data(), size, plan.bypass, fastLevels);

        const std::string difference = blockDifference(*reference, *fast, refLeft, fastLeft, refRight, fastRight,
                                                       c.oneChannel, refLevels, fastLevels);
        ASSERT_TRUE(difference.empty()) << path.name << " differs from the reference at " << describe(c) << ", block "
                                        << b << " (" << size << " frames" << (plan.bypass ? ", bypassed" : "") << ", "
                                        << plan.applied << "): " << difference;
    }
}

void PrintTo(const Case& c, std::ostream* os)
{
    *os << describe(c);
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    const int count = static_cast<int>(std::size(hostRates)) * 2;
    for (const double rate : hostRates)
        for (const bool oneChannel : {false, true})
            cases.push_back({rate, oneChannel, static_cast<int>(cases.size()), count});
    return cases;
}

class ReferenceTest : public ::testing::TestWithParam<Case>
{
};

TEST_P(ReferenceTest, EveryCompiledRenderMatchesTheReference)
{
    for (const RenderPath& path : fastRenderPaths())
    {
        SCOPED_TRACE(path.name);
        compareWithReference(GetParam(), path);
    }
}

// A tail that decays through the smallest numbers to zero, with denormals flushed as the plug-in
// renders and without: products that underflow leave zeros of either sign, which every path must
// leave as the reference does. Short lines and low gains get there in a few thousand steps; blocks
// of one to nine frames take both the one-step and the batch paths.
TEST(ReferenceTest, TailsDecayingThroughTheSmallestNumbers)
{
    const CoefficientPacket packet = editedPacket([](CoefficientPacket& p) {
        p.decimationFactor = 1;
        p.predelaySamples = 0;
        p.diffusionStages = 2;
        p.allpassDelay[0] = 3;
        p.allpassDelay[1] = 5;
        p.modDepth = 0.0f;
        for (int i = 0; i < lineCount; ++i)
        {
            p.lineDelay[i] = 3 + 2 * i;
            p.feedbackGain[i] = 0.45f;
            p.earlyTap[i] = 1 + i;
        }
        p.earlyLevel = 0.01f;
        p.outputBlend = 0.3f;
        p.mix = 1.0f;
    });
    for (const bool flushed : {true, false})
    {
        const FlushDenormals flush(flushed);
        for (const RenderPath& path : fastRenderPaths())
        {
            SCOPED_TRACE(testing::Message() << path.name << (flushed ? ", denormals flushed" : ""));
            const auto reference = makeAlgorithm();
            const auto fast = makeAlgorithm();
            for (Algorithm* algorithm : {reference.get(), fast.get()})
            {
                prepare(*algorithm);
                algorithm->apply(packet);
            }
            Random random {0x51ed270bu};
            for (int block = 0; block < 2000; ++block)
            {
                const int size = block % 9 + 1;
                std::vector<float> refLeft(static_cast<std::size_t>(size)), refRight(refLeft.size());
                for (std::size_t n = 0; n < refLeft.size(); ++n)
                {
                    // A burst of tiny noise of either sign, then silence.
                    refLeft[n] = block < 20 ? random.between(-1.0e-30f, 1.0e-30f) : 0.0f;
                    refRight[n] = block < 20 ? random.between(-1.0e-30f, 1.0e-30f) : 0.0f;
                }
                std::vector<float> fastLeft = refLeft, fastRight = refRight;
                BlockLevels refLevels, fastLevels;
                dovrasen::reference::render(*reference, refLeft.data(), refRight.data(), size, false, refLevels);
                path.render(*fast, fastLeft.data(), fastRight.data(), size, false, fastLevels);

                const std::string difference = blockDifference(*reference, *fast, refLeft, fastLeft, refRight,
                                                               fastRight, false, refLevels, fastLevels);
                ASSERT_TRUE(difference.empty()) << "block " << block << ": " << difference;
            }
        }
    }
}

// One step whose wet pair before the width stage is two negative zeros, with denormals flushed as
// the plug-in renders: the early sums are negative and weigh 0, and the primary mixes are tiny
// negative values that flush to −0 (the line outputs below, one per line). The width stage must
// then give the reference's (mid + side, mid − side) = (−0 + +0, −0 − +0) = (+0, −0); forming the
// right side as (wR − wL) × 0.5 × width and adding it gives +0 instead.
TEST(ReferenceTest, WetPairOfNegativeZerosKeepsItsSigns)
{
    const FlushDenormals flush(true);
    const float lineOutputs[lineCount] = {-0.5f, -1.0f, -0.5f, -2e-38f, -1.0f, -1.0f, -2e-38f, -2e-38f};
    const CoefficientPacket packet = editedPacket([](CoefficientPacket& p) {
        p.decimationFactor = 1;
        p.modDepth = 0.0f;
        p.dampingCoef = 0.0f;
        for (std::int32_t& delay : p.lineDelay)
            delay = 10;
        p.earlyLevel = 0.0f;
        p.outputBlend = 0.0f;
        p.width = 1.0f;
    });
    for (const RenderPath& path : fastRenderPaths())
    {
        SCOPED_TRACE(path.name);
        const auto reference = makeAlgorithm();
        const auto fast = makeAlgorithm();
        for (Algorithm* algorithm : {reference.get(), fast.get()})
        {
            prepare(*algorithm);
            algorithm->apply(packet);
            for (int i = 0; i < lineCount; ++i)
            {
                // Read 10 steps back with no fraction: both slots of the interpolation hold the value.
                algorithm->lineWrite[i] = 100;
                algorithm->lines[lineOffsets[i] + 90] = lineOutputs[i];
                algorithm->lines[lineOffsets[i] + 91] = lineOutputs[i];
            }
            for (auto& ring : algorithm->predelayLines)
                for (float& slot : ring)
                    slot = -1.0f;
        }
        float refLeft = 0.0f, refRight = 0.0f, fastLeft = 0.0f, fastRight = 0.0f;
        BlockLevels levels;
        dovrasen::reference::render(*reference, &refLeft, &refRight, 1, false, levels);
        path.render(*fast, &fastLeft, &fastRight, 1, false, levels);

        ASSERT_TRUE(reference->heldWet[0] == 0.0f && !std::signbit(reference->heldWet[0]));
        ASSERT_TRUE(reference->heldWet[1] == 0.0f && std::signbit(reference->heldWet[1]));
        EXPECT_EQ(firstStateDifference(*reference, *fast), "");
    }
}

// The machine runs what it should: with AVX2 in the CPU, the library's render is the AVX2 one; on
// 64-bit ARM it is the NEON one.
TEST(ReferenceTest, TheLibraryRunsItsOwnLaneSet)
{
#if defined(__aarch64__)
    EXPECT_STREQ(fastRenderPaths().front().name, "neon");
#elif VELMOR_ENGINE_HAS_AVX2_RENDER
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") == 0)
        GTEST_SKIP() << "no AVX2 in this CPU";
    EXPECT_STREQ(fastRenderPaths().front().name, "avx2");
#else
    GTEST_SKIP() << "this build has no AVX2 render";
#endif
}

INSTANTIATE_TEST_SUITE_P(RatesAndLayouts, ReferenceTest, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::to_string(static_cast<int>(info.param.hostRate))
                                    + (info.param.oneChannel ? "OneChannel" : "TwoChannels");
                         });

} // namespace
} // namespace velmor::test
