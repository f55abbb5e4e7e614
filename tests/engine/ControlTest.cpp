/*
 * Checks the engine's control-side values: the default parameter record, the state of a
 * value-initialised engine, how a host sample rate is clamped, and how long a tail is reported
 * from the freeze value, decay and pre-delay.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmor::test {
namespace {

TEST(Parameters, DefaultRecord)
{
    const Parameters p;
    EXPECT_EQ(p.predelayMs, 24.0f);
    EXPECT_EQ(p.decaySeconds, 2.4f);
    EXPECT_EQ(p.size, 0.62f);
    EXPECT_EQ(p.dampingHz, 7200.0f);
    EXPECT_EQ(p.lowCutHz, 120.0f);
    EXPECT_EQ(p.diffusion, 0.78f);
    EXPECT_EQ(p.width, 1.0f);
    EXPECT_EQ(p.mix, 0.28f);
    EXPECT_EQ(p.outputGain, 1.0f);
    EXPECT_EQ(p.model, 0);
    EXPECT_EQ(p.intensity, 5);
    EXPECT_FALSE(p.freeze);
}

// The processor allocates the engine value-initialised and relies on an all-zero algorithm.
TEST(ReverbEngine, ValueInitialisedEngineIsZeroedWithDefaults)
{
    const auto engine = std::make_unique<dovrasen::ReverbEngine>();
    // A value-initialised engine already reports 48 kHz and the default record, before anything
    // prepares it.
    EXPECT_EQ(engine->sampleRate(), 48000.0);
    EXPECT_EQ(engine->parameters().intensity, 5);
    EXPECT_EQ(engine->parameters().mix, 0.28f);

    // Reads the algorithm's storage byte by byte, so every byte of the object must be zero, not
    // just the named fields.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&engine->algorithm());
    bool allZero = true;
    for (std::size_t i = 0; i < sizeof(Algorithm); ++i)
        allZero = allZero && bytes[i] == 0;
    EXPECT_TRUE(allZero);
}

TEST(SampleRate, ClampedToSupportedRange)
{
    struct Case
    {
        double host;
        double clamped;
    };
    // Rates from 8000 to 192000 Hz pass unchanged; lower rates, zero and NaN all become 8000, and
    // higher rates become 192000.
    const Case cases[] = {{44100.0, 44100.0},   {8000.0, 8000.0},
                          {192000.0, 192000.0}, {200000.0, 192000.0},
                          {384000.0, 192000.0}, {6000.0, 8000.0},
                          {0.0, 8000.0},        {std::numeric_limits<double>::quiet_NaN(), 8000.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(dovrasen::clampSampleRate(c.host), c.clamped);
    }
}

TEST(TailLength, DecayPlusPredelayPlusMargin)
{
    struct Case
    {
        float freeze;
        float decay;
        float predelay;
        double seconds;
    };
    // The expected values fit 1.15 × decay + pre-delay in seconds + 0.35; for the defaults, 1.15 ×
    // 2.4 + 0.024 + 0.35 = 3.134.
    const Case cases[] = {
        {0.0f, 2.4f, 24.0f, 3.134},  {0.0f, 20.0f, 250.0f, 23.6},
        {0.0f, 25.0f, 250.0f, 23.6}, // decay beyond 20 s counts as 20
        {0.0f, 0.1f, 0.0f, 0.5225},  // decay below 0.15 s counts as 0.15
        {0.5f, 2.4f, 24.0f, 3.134},  // exactly 0.5 is not frozen
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "decay " << c.decay << " predelay " << c.predelay);
        EXPECT_NEAR(dovrasen::tailLengthSeconds(c.freeze, c.decay, c.predelay), c.seconds, 1e-6);
    }
}

TEST(TailLength, InfiniteWhileFrozen)
{
    for (float decay : {0.15f, 2.4f, 20.0f})
        EXPECT_TRUE(std::isinf(dovrasen::tailLengthSeconds(1.0f, decay, 250.0f)));
    // Freeze counts as on for any value above 0.5, and pre-delay then makes no difference.
    EXPECT_TRUE(std::isinf(dovrasen::tailLengthSeconds(0.51f, 2.4f, 0.0f)));
}

} // namespace
} // namespace velmor::test
