#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <bitset>
#include <cmath>

namespace velmor::test {
namespace {

// One engine step per host sample, so every rendered frame is one step.
class SignalPathTest : public ::testing::Test
{
protected:
    void SetUp() override { prepare(*engine); }

    template <typename Edit>
    void applyStepwise(Edit edit)
    {
        engine->apply(editedPacket([&](CoefficientPacket& p) {
            p.decimationFactor = 1;
            edit(p);
        }));
    }

    // The value the tank took in on line i during the last step.
    float lastWritten(int line) const
    {
        const std::int32_t slot = (engine->lineWrite[line] + lineCapacities[line] - 1) % lineCapacities[line];
        return engine->lines[lineOffsets[line] + slot];
    }

    std::unique_ptr<Algorithm> engine = makeAlgorithm();
};

TEST_F(SignalPathTest, PredelayDecidesWhenTheTankHearsTheInput)
{
    for (std::int32_t predelay : {0, 1, 6000})
    {
        SCOPED_TRACE(predelay);
        prepare(*engine);
        applyStepwise([&](CoefficientPacket& p) {
            p.predelaySamples = predelay;
            p.diffusionStages = 0;
        });
        // The impulse leaves the low cut as its coefficient; the empty tank adds nothing to it.
        const float expected = engine->coefficients.lowCutCoef * 0.32f;

        renderSteps(*engine, 1, 1.0f, 1.0f);
        for (int step = 1; step <= predelay; ++step)
        {
            for (int i = 0; i < 8; ++i)
                ASSERT_EQ(lastWritten(i), 0.0f) << "step " << step << " line " << i;
            renderSteps(*engine, 1);
        }
        for (int i = 0; i < 8; ++i)
            EXPECT_FLOAT_EQ(lastWritten(i), expected) << "line " << i;
    }
}

// Taps 0, 2, 5, 7 read the left pre-delay ring, 1, 3, 4, 6 the right one, weighted
// 0.46, 0.29, -0.18, 0.12 per side. A tap distance of 1 reads the sample of the same step.
TEST_F(SignalPathTest, EarlyTapsReadTheirRingsWithTheirWeights)
{
    struct Case
    {
        float inL;
        float inR;
        float leftShare; // of 3.5 x the low-cut output
        float rightShare;
    };
    const Case cases[] = {{1.0f, 0.0f, 0.46f - 0.18f, 0.29f + 0.12f}, {0.0f, 1.0f, 0.29f + 0.12f, 0.46f - 0.18f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.inL << ", " << c.inR);
        prepare(*engine);
        applyStepwise([](CoefficientPacket& p) {
            for (std::int32_t& tap : p.earlyTap)
                tap = 0;
            p.predelaySamples = 1;
            p.earlyLevel = 1.0f;
            p.outputBlend = 0.0f;
            p.width = 1.0f;
            p.mix = 1.0f;
        });
        const float y = engine->coefficients.lowCutCoef;
        const StereoFrame out = renderFrame(*engine, c.inL, c.inR);
        EXPECT_NEAR(out.left, 3.5f * c.leftShare * y, 1e-6);
        EXPECT_NEAR(out.right, 3.5f * c.rightShare * y, 1e-6);
    }
}

TEST_F(SignalPathTest, DiffuserStagesChainTheirAllpasses)
{
    for (std::int32_t stages : {0, 1, 2, 4})
    {
        SCOPED_TRACE(stages);
        prepare(*engine);
        applyStepwise([&](CoefficientPacket& p) {
            p.predelaySamples = 0;
            p.diffusionStages = stages;
            p.diffusionAmount = 1.0f;
        });
        const float g = 0.72f;
        float expected = engine->coefficients.lowCutCoef;
        for (int k = 0; k < stages; ++k)
            expected = -g * expected; // an empty stage passes -g x
        renderSteps(*engine, 1, 1.0f, 1.0f);
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(lastWritten(i), expected * 0.32f, 1e-6) << "line " << i;
    }
}

// Stage 0 stores y g + x and gives it back allpassDelay steps later.
TEST_F(SignalPathTest, DiffuserEchoReturnsAfterItsLength)
{
    for (std::int32_t length : {1, 10, 84})
    {
        SCOPED_TRACE(length);
        prepare(*engine);
        applyStepwise([&](CoefficientPacket& p) {
            p.predelaySamples = 0;
            p.diffusionStages = 1;
            p.diffusionAmount = 1.0f;
            p.allpassDelay[0] = length;
        });
        const float c = engine->coefficients.lowCutCoef;
        const float g = 0.72f;

        // 1 then 1 - c leaves the low cut as a single sample of value c.
        renderSteps(*engine, 1, 1.0f, 1.0f);
        EXPECT_NEAR(lastWritten(0), -g * c * 0.32f, 1e-6);
        for (int step = 2; step <= length; ++step)
        {
            renderSteps(*engine, 1, 1.0f - c, 1.0f - c);
            ASSERT_EQ(lastWritten(0), 0.0f) << "step " << step;
        }
        renderSteps(*engine, 1, 1.0f - c, 1.0f - c);
        EXPECT_NEAR(lastWritten(0), c * (1.0f - g * g) * 0.32f, 1e-6);
    }
}

// Each line holds its slot numbers, so the value read is the read position itself.
TEST_F(SignalPathTest, TankReadFollowsTheTriangleLfo)
{
    struct Case
    {
        int line;
        std::int32_t lineDelay;
        float modDepth;
        float phase;
        double delay;
    };
    const Case cases[] = {
        {0, 1, 0.0f, 0.3f, 1.0},      // the sample of the previous step
        {3, 500, 10.0f, 0.0f, 510.0}, // phase 0: longest
        {3, 500, 10.0f, 0.5f, 490.0}, // phase 0.5: shortest
        {3, 500, 10.0f, 0.25f, 500.0},   {3, 500, 10.0f, 0.125f, 505.0},
        {3, 500, 10.0f, 0.875f, 505.0},  {5, 100, 2.5f, 0.0625f, 101.875}, // between two slots
        {7, 3119, 265.0f, 0.0f, 3119.0},                                   // held at capacity - 2
        {7, 3119, 265.0f, 0.5f, 2854.0}, {2, 5, 265.0f, 0.5f, 1.0},        // held at 1
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "line " << c.line << " delay " << c.lineDelay << " depth " << c.modDepth
                                        << " phase " << c.phase);
        prepare(*engine);
        applyStepwise([&](CoefficientPacket& p) {
            p.lineDelay[c.line] = c.lineDelay;
            p.modDepth = c.modDepth;
            p.dampingCoef = 0.0f;
        });
        for (int i = 0; i < 8; ++i)
        {
            for (std::int32_t k = 0; k < lineCapacities[i]; ++k)
                engine->lines[lineOffsets[i] + k] = static_cast<float>(k);
            engine->lineWrite[i] = 1000;
        }
        engine->lfoPhase[c.line] = c.phase;

        renderSteps(*engine, 1);
        double measured = 1000.0 - engine->dampState[c.line];
        if (measured <= 0.0)
            measured += lineCapacities[c.line];
        EXPECT_NEAR(measured, c.delay, 1e-3);
    }
}

// A line holding a constant 1 comes out of the one-pole damping as 1 - c, then 1 - c^2.
TEST_F(SignalPathTest, DampingLowPassesEachLine)
{
    for (float coefficient : {0.0f, 0.5f, 0.99f})
    {
        SCOPED_TRACE(coefficient);
        prepare(*engine);
        applyStepwise([&](CoefficientPacket& p) {
            p.lineDelay[0] = 10;
            p.modDepth = 0.0f;
            p.dampingCoef = coefficient;
        });
        for (std::int32_t k = 0; k < lineCapacities[0]; ++k)
            engine->lines[k] = 1.0f;

        renderSteps(*engine, 1);
        EXPECT_NEAR(engine->dampState[0], 1.0f - coefficient, 1e-6);
        renderSteps(*engine, 1);
        EXPECT_NEAR(engine->dampState[0], 1.0f - coefficient * coefficient, 1e-6);
    }
}

TEST_F(SignalPathTest, LfoPhaseAdvancesAndWraps)
{
    applyStepwise([](CoefficientPacket& p) {
        for (float& increment : p.lfoIncrement)
            increment = 0.01f;
    });
    engine->lfoPhase[0] = 0.2f;
    engine->lfoPhase[1] = 0.995f;
    renderSteps(*engine, 1);
    EXPECT_NEAR(engine->lfoPhase[0], 0.21f, 1e-6);
    EXPECT_NEAR(engine->lfoPhase[1], 0.005f, 1e-6);
}

// A read position a hair before the write position wraps to capacity + r, which in single
// precision rounds up to the capacity itself. The read must land on slot 0 of its own line,
// not on the next line's first slot (or, for the last line, past the storage).
TEST_F(SignalPathTest, ReadPositionNeverLeavesItsLine)
{
    const float depth = 1e-5f;
    for (int i = 0; i < 8; ++i)
    {
        const float capacity = static_cast<float>(lineCapacities[i]);
        ASSERT_EQ(capacity + (100.0f - (1.0f * depth + 100.0f)), capacity) << "line " << i;
    }

    applyStepwise([&](CoefficientPacket& p) {
        for (std::int32_t& delay : p.lineDelay)
            delay = 100;
        p.modDepth = depth;
        p.dampingCoef = 0.0f;
    });
    for (int i = 0; i < 8; ++i)
    {
        engine->lineWrite[i] = 100;
        engine->lfoPhase[i] = 0.0f; // the triangle is +1 here
        engine->lines[lineOffsets[i]] = static_cast<float>(i + 1);
    }

    renderSteps(*engine, 1);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(engine->dampState[i], static_cast<float>(i + 1)) << "line " << i;
}

// With exactly one line output at 1, the feedback written to every line is one column of the
// Sylvester-ordered Hadamard matrix over sqrt(8), and the wet pair is that line's weight in
// the primary (blend 0) or secondary (blend 1) output mix, times 3.5.
TEST_F(SignalPathTest, LineOutputsMixThroughTheMatrices)
{
    const float primaryL[8] = {1, 0, 1, 0, -1, 0, 1, 0};
    const float primaryR[8] = {0, 1, 0, 1, 0, -1, 0, 1};
    const float secondaryL[8] = {1, -1, 0, 1, 0, 1, 0, -1};
    const float secondaryR[8] = {0, 1, 1, 0, -1, 0, 1, -1};

    for (float blend : {0.0f, 1.0f})
    {
        for (int j = 0; j < 8; ++j)
        {
            SCOPED_TRACE(testing::Message() << "blend " << blend << " line " << j);
            prepare(*engine);
            applyStepwise([&](CoefficientPacket& p) {
                for (std::int32_t& delay : p.lineDelay)
                    delay = 10;
                for (float& gain : p.feedbackGain)
                    gain = 0.5f;
                p.modDepth = 0.0f;
                p.dampingCoef = 0.0f;
                p.outputBlend = blend;
                p.width = 1.0f;
            });
            engine->lines[lineOffsets[j] + lineCapacities[j] - 10] = 1.0f;

            renderSteps(*engine, 1);

            for (int i = 0; i < 8; ++i)
            {
                const std::size_t parity = std::bitset<3>(static_cast<unsigned>(i & j)).count() % 2;
                const float sign = parity == 0 ? 1.0f : -1.0f;
                EXPECT_FLOAT_EQ(engine->lines[lineOffsets[i]], sign * 0.35355338f * 0.5f) << "line " << i;
            }
            const float wetL = blend == 0.0f ? 0.25f * primaryL[j] : 0.22f * secondaryL[j];
            const float wetR = blend == 0.0f ? 0.25f * primaryR[j] : 0.22f * secondaryR[j];
            EXPECT_NEAR(engine->heldWet[0], 3.5f * wetL, 1e-6);
            EXPECT_NEAR(engine->heldWet[1], 3.5f * wetR, 1e-6);
        }
    }
}

// Equal inputs enter every line alike; opposite inputs enter as the side signal, scaled by
// inputSpread, with the sign alternating from line to line.
TEST_F(SignalPathTest, InjectionFollowsMidAndSide)
{
    for (float sign : {1.0f, -1.0f})
    {
        SCOPED_TRACE(sign);
        prepare(*engine);
        applyStepwise([](CoefficientPacket& p) {
            p.predelaySamples = 0;
            p.diffusionStages = 0;
        });
        const float c = engine->coefficients.lowCutCoef;
        const float spread = engine->coefficients.inputSpread;
        ASSERT_EQ(spread, 0.72f);

        renderSteps(*engine, 1, 1.0f, sign);
        for (int i = 0; i < 8; ++i)
        {
            const float expected = sign > 0.0f ? c * 0.32f : (i % 2 == 0 ? 1.0f : -1.0f) * spread * c * 0.32f;
            EXPECT_FLOAT_EQ(lastWritten(i), expected) << "line " << i;
        }
    }
}

// The wet pair does not feed back, so a twin engine at width 1 shows the pair before width.
TEST_F(SignalPathTest, WidthScalesTheSideOfTheWetPair)
{
    for (float width : {0.0f, 1.5f})
    {
        SCOPED_TRACE(width);
        const auto reference = makeAlgorithm();
        prepare(*reference);
        prepare(*engine);
        engine->apply(editedPacket([&](CoefficientPacket& p) { p.width = width; }));

        const std::vector<float> left = noise(6000, 30);
        const std::vector<float> right = noise(6000, 31);
        for (std::size_t n = 0; n < left.size(); ++n)
        {
            renderFrame(*reference, left[n], right[n]);
            renderFrame(*engine, left[n], right[n]);
            const float mid = (reference->heldWet[0] + reference->heldWet[1]) * 0.5f;
            const float side = (reference->heldWet[0] - reference->heldWet[1]) * 0.5f;
            if (width == 0.0f)
            {
                ASSERT_EQ(engine->heldWet[0], engine->heldWet[1]) << "sample " << n;
            }
            ASSERT_NEAR(engine->heldWet[0], mid + width * side, 1e-5) << "sample " << n;
            ASSERT_NEAR(engine->heldWet[1], mid - width * side, 1e-5) << "sample " << n;
        }
    }
}

} // namespace
} // namespace velmor::test
