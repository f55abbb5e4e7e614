#include "BitIdentityRows.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstring>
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
    const Rendered r = renderCase(c, renderBlock);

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

// Every field of two records, bit for bit (NaNs and signed zeros included).
bool sameRecord(const Parameters& a, const Parameters& b)
{
    const auto same = [](float x, float y) { return std::memcmp(&x, &y, sizeof(float)) == 0; };
    return same(a.predelayMs, b.predelayMs) && same(a.decaySeconds, b.decaySeconds) && same(a.size, b.size)
           && same(a.dampingHz, b.dampingHz) && same(a.lowCutHz, b.lowCutHz) && same(a.diffusion, b.diffusion)
           && same(a.width, b.width) && same(a.mix, b.mix) && same(a.outputGain, b.outputGain) && a.model == b.model
           && a.intensity == b.intensity && a.freeze == b.freeze;
}

// The engine's interface does what the block frame's sequence spelled out on the algorithm does,
// across what the block frame meets: unchanged blocks, a prepare with the same record, a new rate,
// signed zeros and NaNs in the record.
TEST(ReverbEngineTest, PrepareSetParametersAndProcessAreTheSequenceOnTheAlgorithm)
{
    const auto engine = std::make_unique<dovrasen::ReverbEngine>();
    const auto spelledOut = std::make_unique<Algorithm>();
    Parameters inForce; // the engine's default record until the first prepare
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

    double rate = 48000.0;
    for (std::size_t i = 0; i < std::size(steps); ++i)
    {
        SCOPED_TRACE(i);
        const Step& step = steps[i];
        if (step.prepare)
        {
            engine->prepare(step.rate, step.record);
            rate = dovrasen::clampSampleRate(step.rate);
            spelledOut->reset();
            spelledOut->apply(dovrasen::makeCoefficientPacket(inForce, rate, false));
        }
        else
        {
            engine->setParameters(step.record);
        }
        spelledOut->apply(dovrasen::makeCoefficientPacket(step.record, rate, false));
        inForce = step.record;

        std::vector<float> left = input, right = input, spelledLeft = input, spelledRight = input;
        BlockLevels levels, spelledLevels;
        engine->process(left.data(), right.data(), static_cast<int>(left.size()), false, levels);
        spelledOut->render(spelledLeft.data(), spelledRight.data(), static_cast<int>(left.size()), false,
                           spelledLevels);

        ASSERT_TRUE(sameBytes(engine->algorithm(), *spelledOut));
        ASSERT_EQ(engine->sampleRate(), rate);
        ASSERT_TRUE(sameRecord(engine->parameters(), inForce));
        ASSERT_EQ(left, spelledLeft);
    }
}

INSTANTIATE_TEST_SUITE_P(AllFamilies, BitIdentityTest, ::testing::ValuesIn(references),
                         [](const ::testing::TestParamInfo<Reference>& info) { return std::string(info.param.name); });

} // namespace
} // namespace velmor::test
