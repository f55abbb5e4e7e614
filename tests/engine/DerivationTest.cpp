/*
 * Checks how a parameter record and a host rate become a coefficient packet: delays in engine
 * samples, gains, filter coefficients, the decimation that sets the engine rate, the clamping of
 * out-of-range values, and the sealing hash. Most tests derive through packetFor, which passes
 * false as the last argument of makeCoefficientPacket. They compare either chosen fields or the
 * packet's raw bytes.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace velmor::test {
namespace {

using Ints8 = std::array<std::int32_t, 8>;
using Ints4 = std::array<std::int32_t, 4>;

// Checks each of the eight tank delays separately, so a failure names the line.
void expectLineDelays(const CoefficientPacket& p, const Ints8& expected)
{
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(p.lineDelay[i], expected[static_cast<std::size_t>(i)]) << "line " << i;
}

void expectAllpassDelays(const CoefficientPacket& p, const Ints4& expected)
{
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(p.allpassDelay[k], expected[static_cast<std::size_t>(k)]) << "stage " << k;
}

void expectEarlyTaps(const CoefficientPacket& p, const Ints8& expected)
{
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(p.earlyTap[i], expected[static_cast<std::size_t>(i)]) << "tap " << i;
}

// Compares the packets byte for byte, hash included, so they match only if every field does.
bool sameBytes(const CoefficientPacket& a, const CoefficientPacket& b)
{
    return std::memcmp(&a, &b, sizeof(CoefficientPacket)) == 0;
}

TEST(Derivation, DefaultRecordAt48k)
{
    const CoefficientPacket p = packetFor({}, 48000.0);

    EXPECT_EQ(p.magic, 0x44565250u);
    EXPECT_EQ(p.passThrough, 0u);
    EXPECT_EQ(p.freeze, 0u);
    EXPECT_EQ(p.decimationFactor, 2);
    // The engine runs at host rate / decimation, here 48000 / 2 = 24000 Hz, so the default 24 ms
    // pre-delay is 0.024 × 24000 = 576 samples.
    EXPECT_EQ(p.predelaySamples, 576);
    EXPECT_EQ(p.diffusionStages, 3);
    expectLineDelays(p, {791, 988, 1095, 1164, 1415, 1580, 1804, 1969});
    expectAllpassDelays(p, {69, 104, 163, 221});
    expectEarlyTaps(p, {170, 391, 760, 1149, 199, 434, 837, 1034});

    // The gains fall as the lines lengthen, and the longest line gets the smallest gain.
    const float gains[8] = {0.92148f, 0.90290f, 0.89297f, 0.88662f, 0.86391f, 0.84930f, 0.82985f, 0.81582f};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(p.feedbackGain[i], gains[i], 1e-5) << "line " << i;

    EXPECT_NEAR(p.diffusionAmount, 0.77676f, 1e-5);
    EXPECT_NEAR(p.modDepth, 23.163f, 1e-3);
    EXPECT_NEAR(p.earlyLevel, 0.15162f, 1e-5);
    EXPECT_EQ(p.outputBlend, 0.0f);
    EXPECT_EQ(p.inputSpread, 0.72f);
    EXPECT_NEAR(p.dampingCoef, 0.12979f, 1e-5);
    EXPECT_NEAR(p.lowCutCoef, 0.96907f, 1e-5);
    EXPECT_NEAR(p.lfoIncrement[0], 3.355e-6f, 1e-9);
    EXPECT_EQ(p.width, 1.0f);
    EXPECT_EQ(p.mix, 0.28f);
    EXPECT_EQ(p.outputGain, 1.0f);
    // A derived packet is already sealed, so its stored hash is what packetHash computes.
    EXPECT_EQ(p.hash, dovrasen::aaxdsp::packetHash(p));
}

TEST(Derivation, DefaultRecordAt44k1)
{
    const CoefficientPacket p = packetFor({}, 44100.0);
    EXPECT_EQ(p.decimationFactor, 2);
    // The same 24 ms at 44100 / 2 = 22050 Hz is 529.2 samples, stored as 529; the line delays
    // scale the same way, for example 791 × 22050 / 24000 ≈ 726.7 becomes 727.
    EXPECT_EQ(p.predelaySamples, 529);
    expectLineDelays(p, {727, 908, 1006, 1070, 1300, 1451, 1657, 1809});
    expectAllpassDelays(p, {63, 96, 149, 203});
    expectEarlyTaps(p, {156, 359, 698, 1056, 183, 399, 769, 950});
}

TEST(Derivation, BrightPlateAndVintageConcertFamilies)
{
    // Every other field keeps its default, so the shorter lines, output blend and early level come
    // from model 2 alone.
    Parameters plate;
    plate.model = 2;
    const CoefficientPacket p2 = packetFor(plate);
    expectLineDelays(p2, {459, 573, 635, 675, 820, 916, 1046, 1142});
    expectAllpassDelays(p2, {46, 69, 108, 147});
    EXPECT_EQ(p2.outputBlend, 0.72f);
    EXPECT_EQ(p2.earlyLevel, 0.045f);

    Parameters concert;
    concert.model = 3;
    const CoefficientPacket p3 = packetFor(concert);
    // Model 3 runs two diffusion stages, against the default's three, and has zero input spread.
    EXPECT_EQ(p3.diffusionStages, 2);
    EXPECT_EQ(p3.inputSpread, 0.0f);
    EXPECT_NEAR(p3.diffusionAmount, 0.73f, 1e-6);
    expectLineDelays(p3, {855, 1067, 1183, 1257, 1528, 1706, 1948, 2126});
}

TEST(Derivation, FreezeHoldsEveryGainAndKeepsTheDelays)
{
    for (float decay : {0.15f, 2.4f, 20.0f})
    {
        SCOPED_TRACE(decay);
        Parameters frozen;
        frozen.freeze = true;
        frozen.decaySeconds = decay;
        const CoefficientPacket p = packetFor(frozen);
        Parameters running = frozen;
        running.freeze = false;
        const CoefficientPacket unfrozen = packetFor(running);

        EXPECT_EQ(p.freeze, 1u);
        for (int i = 0; i < 8; ++i)
        {
            // While frozen, every line holds the gain 0.9996 whatever the decay, and the delays
            // match the unfrozen packet, so switching freeze changes no delay.
            EXPECT_EQ(p.feedbackGain[i], 0.9996f);
            EXPECT_EQ(p.lineDelay[i], unfrozen.lineDelay[i]);
        }
    }
}

TEST(Derivation, HostRateSetsDecimationAndEngineRate)
{
    struct Case
    {
        double host;
        std::int32_t decimation;
        std::int32_t predelay; // the default 24 ms at the engine rate
    };
    // The cases put the decimation at 2 up to 48000 Hz, 4 up to 96000 Hz and 8 beyond. For
    // example, 96001 / 8 = 12000.125 Hz gives 0.024 × 12000.125 ≈ 288 samples, and 50000 / 4 =
    // 12500 Hz gives 300.
    const Case cases[] = {
        {44100.0, 2, 529},  {48000.0, 2, 576},  {50000.0, 4, 300},  {88200.0, 4, 529}, {96000.0, 4, 576},
        {96001.0, 8, 288},  {176400.0, 8, 529}, {192000.0, 8, 576}, {6000.0, 2, 96}, // runs as 8000
        {384000.0, 8, 576},                                                          // runs as 192000
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.host);
        const CoefficientPacket p = packetFor({}, c.host);
        EXPECT_EQ(p.decimationFactor, c.decimation);
        EXPECT_EQ(p.predelaySamples, c.predelay);
    }
}

TEST(Derivation, HighRatesMatch48kButForDecimationAndHash)
{
    // 96000 / 4 and 192000 / 8 give the same 24000 Hz engine rate as 48000 / 2. Once the
    // decimation and hash are copied from the 48 kHz packet, no other byte may differ.
    const CoefficientPacket at48 = packetFor({}, 48000.0);
    for (double host : {96000.0, 192000.0})
    {
        SCOPED_TRACE(host);
        CoefficientPacket p = packetFor({}, host);
        EXPECT_NE(p.hash, at48.hash);
        EXPECT_NE(p.decimationFactor, at48.decimationFactor);
        p.decimationFactor = at48.decimationFactor;
        p.hash = at48.hash;
        EXPECT_TRUE(sameBytes(p, at48));
    }
}

TEST(Derivation, SameRecordGivesIdenticalBytes)
{
    Parameters p;
    p.model = 4;
    p.intensity = 8;
    p.predelayMs = 61.5f;
    // Only the last argument differs between the two calls, and for this record it must not change
    // a byte.
    EXPECT_TRUE(sameBytes(dovrasen::makeCoefficientPacket(p, 44100.0, false),
                          dovrasen::makeCoefficientPacket(p, 44100.0, true)));
}

TEST(Derivation, PredelayLimits)
{
    struct Case
    {
        float ms;
        double host;
        std::int32_t samples;
    };
    // 250 ms is the ceiling: 0.25 × 24000 = 6000 samples, and 0.25 × 22050 = 5512.5 rounds up to
    // 5513. 300 ms is held at 6000, and a negative time at 0.
    const Case cases[] = {{250.0f, 48000.0, 6000},
                          {250.0f, 44100.0, 5513},
                          {300.0f, 48000.0, 6000},
                          {-5.0f, 48000.0, 0},
                          {0.0f, 48000.0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.ms << " ms at " << c.host);
        Parameters p;
        p.predelayMs = c.ms;
        EXPECT_EQ(packetFor(p, c.host).predelaySamples, c.samples);
    }
}

TEST(Derivation, LongestLineIsClampedTo3119)
{
    Parameters p;
    p.model = 3;
    p.size = 1.0f;
    p.intensity = 10;
    // Model 3 with full size and top intensity puts its longest line on the 3119-sample ceiling.
    EXPECT_EQ(packetFor(p).lineDelay[7], 3119);
}

// Out-of-range record values act exactly like the limit they are clamped to.
TEST(Derivation, OutOfRangeValuesActAsTheirLimits)
{
    using Edit = void (*)(Parameters&);
    struct Case
    {
        const char* name;
        Edit outside;
        Edit limit;
    };
    // Each case sets one field past its range, or to NaN, and the same field at its limit. Size
    // stops at 0 and 1, diffusion at 1, damping at 800 and 20000 Hz, low cut at 20 and 1000 Hz,
    // intensity at 1 and 10, decay at 20 s, width at 1.5, mix at 0 and 1, and output gain at 4. A
    // model outside the families, and a NaN pre-delay or size, act as 0.
    const Case cases[] = {
        {"size above 1", [](Parameters& p) { p.size = 1.7f; }, [](Parameters& p) { p.size = 1.0f; }},
        {"size below 0", [](Parameters& p) { p.size = -0.4f; }, [](Parameters& p) { p.size = 0.0f; }},
        {"diffusion above 1", [](Parameters& p) { p.diffusion = 2.0f; }, [](Parameters& p) { p.diffusion = 1.0f; }},
        {"damping 30 kHz", [](Parameters& p) { p.dampingHz = 30000.0f; },
         [](Parameters& p) { p.dampingHz = 20000.0f; }},
        {"damping 100 Hz", [](Parameters& p) { p.dampingHz = 100.0f; }, [](Parameters& p) { p.dampingHz = 800.0f; }},
        {"low cut 5 Hz", [](Parameters& p) { p.lowCutHz = 5.0f; }, [](Parameters& p) { p.lowCutHz = 20.0f; }},
        {"low cut 4 kHz", [](Parameters& p) { p.lowCutHz = 4000.0f; }, [](Parameters& p) { p.lowCutHz = 1000.0f; }},
        {"intensity 0", [](Parameters& p) { p.intensity = 0; }, [](Parameters& p) { p.intensity = 1; }},
        {"intensity 12", [](Parameters& p) { p.intensity = 12; }, [](Parameters& p) { p.intensity = 10; }},
        {"model 7", [](Parameters& p) { p.model = 7; }, [](Parameters& p) { p.model = 0; }},
        {"model -1", [](Parameters& p) { p.model = -1; }, [](Parameters& p) { p.model = 0; }},
        {"decay 25 s", [](Parameters& p) { p.decaySeconds = 25.0f; }, [](Parameters& p) { p.decaySeconds = 20.0f; }},
        {"width 2", [](Parameters& p) { p.width = 2.0f; }, [](Parameters& p) { p.width = 1.5f; }},
        {"mix 1.5", [](Parameters& p) { p.mix = 1.5f; }, [](Parameters& p) { p.mix = 1.0f; }},
        {"mix -1", [](Parameters& p) { p.mix = -1.0f; }, [](Parameters& p) { p.mix = 0.0f; }},
        {"output gain 9", [](Parameters& p) { p.outputGain = 9.0f; }, [](Parameters& p) { p.outputGain = 4.0f; }},
        {"NaN pre-delay", [](Parameters& p) { p.predelayMs = std::numeric_limits<float>::quiet_NaN(); },
         [](Parameters& p) { p.predelayMs = 0.0f; }},
        {"NaN size", [](Parameters& p) { p.size = std::numeric_limits<float>::quiet_NaN(); },
         [](Parameters& p) { p.size = 0.0f; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Parameters outside;
        c.outside(outside);
        Parameters limit;
        c.limit(limit);
        EXPECT_TRUE(sameBytes(packetFor(outside), packetFor(limit)));
    }
}

TEST(Derivation, FilterCoefficientsAtTheirLimits)
{
    // The ceiling is 0.45 × 24000 = 10800 Hz, and the expected value fits exp(−2π × 10800 / 24000)
    // ≈ 0.0592.
    Parameters bright;
    bright.dampingHz = 20000.0f;
    // 20 kHz asks for more than 0.45 of the 24 kHz engine rate, which is the ceiling.
    EXPECT_NEAR(packetFor(bright).dampingCoef, 0.0591645f, 1e-6);

    Parameters lowest;
    lowest.lowCutHz = 20.0f;
    // The low-cut values fit exp(−2π × f / 24000). 20 Hz gives exp(−0.00524) ≈ 0.99478, 1000 Hz
    // gives exp(−0.2618) ≈ 0.76967, and the 120 Hz default gives the 0.96907 checked earlier.
    EXPECT_NEAR(packetFor(lowest).lowCutCoef, 0.9947777f, 1e-6);
    Parameters highest;
    highest.lowCutHz = 1000.0f;
    EXPECT_NEAR(packetFor(highest).lowCutCoef, 0.7696654f, 1e-6);
}

TEST(Derivation, IntensityCurveEndsSetTheEarlyLevel)
{
    struct Case
    {
        std::int32_t intensity;
        float earlyLevel;
    };
    // Live Hall: 0.21 - 0.14 s, with s = 0 at step 1, 0.4170096 at 5 and 1 at 10.
    const Case cases[] = {{1, 0.21f}, {5, 0.1516187f}, {10, 0.07f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.intensity);
        Parameters p;
        p.intensity = c.intensity;
        // At step 5, for example, 0.21 − 0.14 × 0.4170096 ≈ 0.1516187.
        EXPECT_NEAR(packetFor(p).earlyLevel, c.earlyLevel, 1e-6);
    }
}

} // namespace
} // namespace velmor::test
