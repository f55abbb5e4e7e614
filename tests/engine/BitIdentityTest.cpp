#include "BitIdentityRows.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>

namespace velmor::test {
namespace {

// The render the engine library gives AlgorithmT<2>: it must reproduce, bit for bit, what the
// reference render gives (BitIdentityRows.h).
void renderBlock(Algorithm& algorithm, float* left, float* right, int numSamples, bool bypass, BlockLevels& levels)
{
    algorithm.render(left, right, numSamples, bypass, levels);
}

class BitIdentityTest : public ::testing::TestWithParam<Reference>
{
};

TEST_P(BitIdentityTest, RenderMatchesTheStraightforwardImplementation)
{
    const Reference& c = GetParam();
    for (const bool reusePackets : {false, true})
    {
        SCOPED_TRACE(reusePackets ? "records through applyParameters" : "a packet derived every block");
        const Rendered r = renderCase(c, reusePackets, renderBlock);

        // On a mismatch the row as rendered now, for comparison (not for pasting over the reference).
        SCOPED_TRACE(tableRow(c, r));
        EXPECT_EQ(r.outputHash, c.outputHash);
        EXPECT_EQ(r.levelsHash, c.levelsHash);
        EXPECT_EQ(r.stateHash, c.stateHash);
        EXPECT_EQ(r.sampled[0], c.leftAt500);
        EXPECT_EQ(r.sampled[1], c.leftAt2500);
        EXPECT_EQ(r.sampled[2], c.rightAt3333);
        EXPECT_EQ(r.sampled[3], c.leftAtEnd);
    }
}

// The reused packet across what the block frame meets: unchanged blocks, a prepare (reset) with
// the same record, a new rate, signed zeros and NaNs in the record.
TEST(ApplyParametersTest, LeavesTheEngineAsDerivingEveryTimeWould)
{
    const auto reusing = std::make_unique<dovrasen::ReverbEngine>();
    const auto deriving = std::make_unique<dovrasen::ReverbEngine>();
    std::vector<float> input = noise(300, 21);

    Parameters withNan;
    withNan.size = std::numeric_limits<float>::quiet_NaN();
    Parameters negativeZero;
    negativeZero.predelayMs = -0.0f;
    Parameters positiveZero;
    positiveZero.predelayMs = 0.0f;

    struct Step
    {
        double rate;
        bool prepare;
        Parameters record;
    };
    const Step steps[] = {{48000.0, true, {}},       {48000.0, false, {}},           {48000.0, true, {}},
                          {96000.0, true, {}},       {96000.0, false, negativeZero}, {96000.0, false, positiveZero},
                          {96000.0, false, withNan}, {96000.0, false, withNan},      {96000.0, true, withNan}};

    for (std::size_t i = 0; i < std::size(steps); ++i)
    {
        SCOPED_TRACE(i);
        const Step& step = steps[i];
        for (dovrasen::ReverbEngine* engine : {reusing.get(), deriving.get()})
        {
            engine->sampleRate = step.rate;
            if (step.prepare)
                engine->algorithm.reset();
            engine->parameters = step.record;
            if (engine == reusing.get())
                dovrasen::applyParameters(*engine);
            else
                engine->algorithm.apply(dovrasen::makeCoefficientPacket(engine->parameters, engine->sampleRate, false));

            std::vector<float> left = input;
            std::vector<float> right = input;
            BlockLevels levels;
            engine->algorithm.render(left.data(), right.data(), static_cast<int>(left.size()), false, levels);
        }
        ASSERT_TRUE(sameBytes(reusing->algorithm, deriving->algorithm));
    }
}

INSTANTIATE_TEST_SUITE_P(AllFamilies, BitIdentityTest, ::testing::ValuesIn(references),
                         [](const ::testing::TestParamInfo<Reference>& info) { return std::string(info.param.name); });

} // namespace
} // namespace velmor::test
