#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmor::test {
namespace {

class RenderTest : public ::testing::Test
{
protected:
    void SetUp() override { prepare(*engine); }

    std::unique_ptr<Algorithm> engine = makeAlgorithm();
};

// A step fires on every N-th host sample, averages its group, and its wet pair is used from
// that sample on until the next step.
TEST_F(RenderTest, GroupsHostSamplesAndHoldsTheWetPair)
{
    struct Case
    {
        double host;
        int group;
    };
    const Case cases[] = {{48000.0, 2}, {96000.0, 4}, {192000.0, 8}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.host);
        prepare(*engine, {}, c.host);
        // Taps that read the step's own low-cut output make the wet pair move at every step.
        engine->apply(editedPacket(
            [](CoefficientPacket& p) {
                for (std::int32_t& tap : p.earlyTap)
                    tap = 0;
                p.predelaySamples = 1;
                p.mix = 0.5f;
            },
            {}, c.host));

        float groupSum = 0.0f;
        for (int n = 0; n < 8 * c.group; ++n)
        {
            const float in = static_cast<float>(n + 1);
            const float heldBefore = engine->heldWet[0];
            const StereoFrame out = renderFrame(*engine, in, -in);
            groupSum += in;

            const bool stepped = (n + 1) % c.group == 0;
            EXPECT_EQ(engine->decimationCount, (n + 1) % c.group) << "sample " << n;
            EXPECT_EQ(engine->heldWet[0] != heldBefore, stepped) << "sample " << n;
            if (stepped)
            {
                EXPECT_EQ(engine->lowCutIn[0], groupSum / static_cast<float>(c.group)) << "sample " << n;
                EXPECT_EQ(engine->lowCutIn[1], -groupSum / static_cast<float>(c.group)) << "sample " << n;
                groupSum = 0.0f;
            }
            EXPECT_FLOAT_EQ(out.left, in * 0.5f + engine->heldWet[0] * 0.5f) << "sample " << n;
            EXPECT_FLOAT_EQ(out.right, -in * 0.5f + engine->heldWet[1] * 0.5f) << "sample " << n;
        }
    }
}

TEST_F(RenderTest, BypassFreezesAHalfCollectedGroup)
{
    prepare(*engine, {}, 96000.0); // groups of 4
    renderFrame(*engine, 1.0f, 1.0f);
    renderFrame(*engine, 2.0f, 2.0f);
    const auto beforeBypass = std::make_unique<Algorithm>(*engine);

    float left[3] = {100.0f, 200.0f, 300.0f};
    float right[3] = {-100.0f, -200.0f, -300.0f};
    BlockLevels levels;
    engine->render(left, right, 3, true, levels);
    EXPECT_EQ(left[2], 300.0f);
    EXPECT_EQ(right[1], -200.0f);
    EXPECT_TRUE(sameBytes(*engine, *beforeBypass));

    renderFrame(*engine, 3.0f, 3.0f);
    EXPECT_EQ(engine->decimationCount, 3);
    renderFrame(*engine, 4.0f, 4.0f);
    EXPECT_EQ(engine->decimationCount, 0);
    EXPECT_EQ(engine->lowCutIn[0], 2.5f); // (1 + 2 + 3 + 4) / 4: the bypassed samples never count
}

TEST_F(RenderTest, PassThroughOutputsTheInputAndRestartsTheGroup)
{
    std::vector<float> warmL = noise(3001, 7);
    std::vector<float> warmR = noise(3001, 8);
    BlockLevels levels;
    engine->render(warmL.data(), warmR.data(), 3001, false, levels); // leaves half a group
    ASSERT_EQ(engine->decimationCount, 1);
    engine->apply(editedPacket([](CoefficientPacket& p) { p.passThrough = 1u; }));
    const auto before = std::make_unique<Algorithm>(*engine);

    std::vector<float> left = noise(256, 9);
    std::vector<float> right = noise(256, 10);
    const std::vector<float> inLeft = left;
    const std::vector<float> inRight = right;
    engine->render(left.data(), right.data(), 256, false, levels);

    EXPECT_EQ(left, inLeft);
    EXPECT_EQ(right, inRight);
    EXPECT_EQ(engine->decimationCount, 0);
    EXPECT_EQ(engine->decimationSum[0], 0.0f);
    EXPECT_EQ(engine->decimationSum[1], 0.0f);
    EXPECT_EQ(std::memcmp(engine->lines, before->lines, sizeof(engine->lines)), 0);
    EXPECT_EQ(std::memcmp(engine->predelayLines, before->predelayLines, sizeof(engine->predelayLines)), 0);
    EXPECT_EQ(engine->heldWet[0], before->heldWet[0]);

    // Back to normal, a step needs a whole new group.
    engine->apply(packetFor());
    renderFrame(*engine, 0.5f, 0.5f);
    EXPECT_EQ(engine->decimationCount, 1);
}

TEST_F(RenderTest, MixAndOutputGain)
{
    struct Case
    {
        float mix;
        float gain;
    };
    const Case cases[] = {{0.0f, 1.0f}, {0.0f, 4.0f}, {1.0f, 1.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mix " << c.mix << " gain " << c.gain);
        prepare(*engine);
        std::vector<float> warmL = noise(4000, 11);
        std::vector<float> warmR = noise(4000, 12);
        BlockLevels levels;
        engine->render(warmL.data(), warmR.data(), 4000, false, levels);
        engine->apply(editedPacket([&](CoefficientPacket& p) {
            p.mix = c.mix;
            p.outputGain = c.gain;
        }));

        const std::vector<float> inL = noise(200, 13);
        const std::vector<float> inR = noise(200, 14);
        for (std::size_t n = 0; n < inL.size(); ++n)
        {
            const StereoFrame out = renderFrame(*engine, inL[n], inR[n]);
            ASSERT_NE(engine->heldWet[0], 0.0f); // the tail is running
            if (c.mix == 0.0f)
            {
                EXPECT_EQ(out.left, inL[n] * c.gain);
                EXPECT_EQ(out.right, inR[n] * c.gain);
            }
            else
            {
                EXPECT_EQ(out.left, engine->heldWet[0]);
                EXPECT_EQ(out.right, engine->heldWet[1]);
            }
        }
    }
}

TEST_F(RenderTest, LevelsOfAConstantStereoBlock)
{
    std::vector<float> left(64, 0.5f);
    std::vector<float> right(64, -0.5f);
    BlockLevels levels;
    engine->render(left.data(), right.data(), 64, false, levels);

    EXPECT_EQ(levels.energy, 32.0); // 64 samples x 2 channels x 0.25
    EXPECT_EQ(levels.inputPeak[0], 0.5f);
    EXPECT_EQ(levels.inputPeak[1], 0.5f);
    float peakL = 0.0f;
    float peakR = 0.0f;
    for (std::size_t n = 0; n < left.size(); ++n)
    {
        peakL = std::max(peakL, std::abs(left[n]));
        peakR = std::max(peakR, std::abs(right[n]));
    }
    EXPECT_EQ(levels.outputPeak[0], peakL);
    EXPECT_EQ(levels.outputPeak[1], peakR);
}

TEST_F(RenderTest, BypassedBlockMetersTheInputOnBothSides)
{
    std::vector<float> left(32, 0.5f);
    std::vector<float> right(32, 0.25f);
    left[7] = -0.5f;
    BlockLevels levels;
    engine->render(left.data(), right.data(), 32, true, levels);
    EXPECT_EQ(levels.inputPeak[0], 0.5f);
    EXPECT_EQ(levels.outputPeak[0], 0.5f);
    EXPECT_EQ(levels.inputPeak[1], 0.25f);
    EXPECT_EQ(levels.outputPeak[1], 0.25f);
    EXPECT_EQ(levels.energy, 32 * 0.25 + 32 * 0.0625);
}

// One channel runs both paths on the same input, writes only the left and measures the left alone.
TEST_F(RenderTest, OneChannelActsAsDuplicatedStereo)
{
    const auto stereo = makeAlgorithm();
    prepare(*stereo);

    std::vector<float> mono = noise(3000, 15);
    double leftEnergy = 0.0;
    for (float s : mono)
        leftEnergy += static_cast<double>(s) * static_cast<double>(s);
    std::vector<float> left = mono;
    std::vector<float> right = mono;
    BlockLevels monoLevels;
    BlockLevels stereoLevels;
    engine->render(mono.data(), nullptr, 3000, false, monoLevels);
    stereo->render(left.data(), right.data(), 3000, false, stereoLevels);

    EXPECT_EQ(mono, left);
    EXPECT_TRUE(sameBytes(*engine, *stereo));
    EXPECT_EQ(monoLevels.energy, leftEnergy);
    EXPECT_EQ(monoLevels.inputPeak[0], monoLevels.inputPeak[1]);
    EXPECT_EQ(monoLevels.outputPeak[0], stereoLevels.outputPeak[0]);
    EXPECT_EQ(monoLevels.outputPeak[1], stereoLevels.outputPeak[1]);
    EXPECT_NE(monoLevels.outputPeak[1], monoLevels.outputPeak[0]); // the right wet path differs
}

TEST_F(RenderTest, EmptyBlockChangesNothing)
{
    std::vector<float> left = noise(101, 16);
    std::vector<float> right = noise(101, 17);
    BlockLevels levels;
    engine->render(left.data(), right.data(), 101, false, levels);
    const auto before = std::make_unique<Algorithm>(*engine);
    const BlockLevels measured = levels;

    engine->render(left.data(), right.data(), 0, false, levels);
    EXPECT_TRUE(sameBytes(*engine, *before));
    EXPECT_EQ(levels.energy, measured.energy);
    EXPECT_EQ(levels.inputPeak[0], measured.inputPeak[0]);
    EXPECT_EQ(levels.outputPeak[1], measured.outputPeak[1]);
}

TEST_F(RenderTest, SameOutputWhateverTheBlockSizes)
{
    for (double host : {44100.0, 96000.0, 192000.0})
    {
        SCOPED_TRACE(host);
        const auto chunked = makeAlgorithm();
        prepare(*engine, {}, host);
        prepare(*chunked, {}, host);

        constexpr int length = 5000;
        std::vector<float> wholeL = noise(length, 18);
        std::vector<float> wholeR = noise(length, 19);
        std::vector<float> partsL = wholeL;
        std::vector<float> partsR = wholeR;

        BlockLevels levels;
        engine->render(wholeL.data(), wholeR.data(), length, false, levels);
        const int sizes[] = {1, 5, 64, 3, 256, 17, 0, 480};
        for (int start = 0, i = 0; start < length; ++i)
        {
            const int size = std::min(sizes[i % 8], length - start);
            chunked->render(partsL.data() + start, partsR.data() + start, size, false, levels);
            start += size;
        }

        EXPECT_EQ(wholeL, partsL);
        EXPECT_EQ(wholeR, partsR);
        EXPECT_TRUE(sameBytes(*engine, *chunked));
    }
}

// One long block, one frame per block and blocks of 1 to 24 frames in turn give the same bits (the
// last makes batches of every length up to 24 steps), with settings that put the ring reads
// and writes at every edge (no pre-delay, the longest one, taps reaching the newest and the
// oldest slot, a pre-delay and taps about as long as the steps a long block takes together,
// diffuser stages of one, two and five slots, a tank line read barely further back than the steps
// a long block takes together), over more steps than the pre-delay ring holds twice, so every ring
// position wraps.
TEST_F(RenderTest, OneFramePerBlockMatchesOneLongBlockAcrossTheRingEnds)
{
    struct Case
    {
        const char* name;
        std::int32_t predelay;
        std::int32_t tapA;
        std::int32_t tapB;
        std::int32_t shortStage;
        std::int32_t groupSize;
        std::int32_t shortLine; // line 3's delay
        float depth;            // the modulation depth: line 3 is read from shortLine - depth steps back on
    };
    const Case cases[] = {
        {"no pre-delay, taps at the ring's ends", 0, 6000, 0, 84, 1, 2000, 55.0f},
        {"longest pre-delay, shortest taps", 6000, 0, 1, 5, 1, 2000, 55.0f},
        {"pre-delay and taps about a batch long", 64, 63, 1, 2, 1, 2000, 55.0f},
        {"one-slot stage, groups of two", 65, 5937, 120, 1, 2, 2000, 55.0f},
        {"a line read 22 to 26 steps back", 1152, 100, 200, 84, 1, 24, 2.0f},
        {"a line read 60 to 100 steps back", 1152, 100, 200, 84, 1, 80, 20.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CoefficientPacket packet = editedPacket([&c](CoefficientPacket& p) {
            p.decimationFactor = c.groupSize;
            p.predelaySamples = c.predelay;
            p.earlyTap[0] = c.tapA;
            p.earlyTap[5] = c.tapB;
            p.diffusionStages = 4;
            p.allpassDelay[1] = c.shortStage;
            p.lineDelay[3] = c.shortLine;
            p.modDepth = c.depth;
            p.lfoIncrement[3] = 0.0073f;
        });
        const auto framed = makeAlgorithm();
        const auto varied = makeAlgorithm();
        for (Algorithm* algorithm : {engine.get(), framed.get(), varied.get()})
        {
            prepare(*algorithm);
            algorithm->apply(packet);
        }

        const int length = 13000 * c.groupSize;
        std::vector<float> wholeL = noise(static_cast<std::size_t>(length), 31);
        std::vector<float> wholeR = noise(static_cast<std::size_t>(length), 32);
        std::vector<float> framesL = wholeL;
        std::vector<float> framesR = wholeR;
        std::vector<float> variedL = wholeL;
        std::vector<float> variedR = wholeR;

        BlockLevels levels;
        engine->render(wholeL.data(), wholeR.data(), length, false, levels);
        for (int n = 0; n < length; ++n)
            framed->render(framesL.data() + n, framesR.data() + n, 1, false, levels);
        for (int start = 0, size = 1; start < length; start += size, size = size % 24 + 1)
            varied->render(variedL.data() + start, variedR.data() + start, std::min(size, length - start), false,
                           levels);

        EXPECT_EQ(wholeL, framesL);
        EXPECT_EQ(wholeR, framesR);
        EXPECT_EQ(variedL, framesL);
        EXPECT_EQ(variedR, framesR);
        EXPECT_TRUE(sameBytes(*engine, *framed));
        EXPECT_TRUE(sameBytes(*varied, *framed));
    }
}

// A NaN or infinite sample reaches the dry output of its own sample only; the tail recovers.
TEST_F(RenderTest, NonFiniteInputDoesNotPoisonTheTail)
{
    constexpr int length = 4000;
    std::vector<float> left = noise(length, 20);
    std::vector<float> right = noise(length, 21);
    left[100] = std::numeric_limits<float>::quiet_NaN();
    right[201] = std::numeric_limits<float>::infinity();
    left[300] = -std::numeric_limits<float>::infinity();
    right[300] = std::numeric_limits<float>::quiet_NaN();

    BlockLevels levels;
    engine->render(left.data(), right.data(), length, false, levels);

    for (int n = 0; n < length; ++n)
    {
        const bool poisonedLeft = n == 100 || n == 300;
        const bool poisonedRight = n == 201 || n == 300;
        EXPECT_EQ(std::isfinite(left[static_cast<std::size_t>(n)]), !poisonedLeft) << "sample " << n;
        EXPECT_EQ(std::isfinite(right[static_cast<std::size_t>(n)]), !poisonedRight) << "sample " << n;
    }

    bool finite = true;
    for (float s : engine->lines)
        finite = finite && std::isfinite(s);
    for (const auto& channel : engine->predelayLines)
        for (float s : channel)
            finite = finite && std::isfinite(s);
    for (const auto& channel : engine->diffuserLines)
        for (float s : channel)
            finite = finite && std::isfinite(s);
    for (int i = 0; i < 8; ++i)
        finite = finite && std::isfinite(engine->dampState[i]);
    for (int c = 0; c < 2; ++c)
        finite = finite && std::isfinite(engine->lowCutIn[c]) && std::isfinite(engine->lowCutOut[c])
                 && std::isfinite(engine->heldWet[c]);
    EXPECT_TRUE(finite);
    EXPECT_NE(engine->heldWet[0], 0.0f);
}

// Default record at 48 kHz: groups of 2 host samples, 24 kHz engine rate, pre-delay 576 steps.
// The earliest tap is tap 0 (left ring): tapDistance = 170 + 576 = 746; the next, tap 4
// (right ring), is 199 + 576 = 775. A tap reads the value written tapDistance - 1 steps earlier,
// so an impulse averaged into step 1 (host samples 0 and 1) comes out of tap 0 at step 746,
// which completes on host sample 2 x 746 - 1 = 1491, and out of tap 4 at host sample 1549.
// The tank cannot answer before about step 577 + (791 - 23), so these taps are all there is.
// Level: x = (1 + 0) / 2 = 0.5; low cut y = 0.5 x 0.969072 (e^(-2 pi 120 / 24000)) = 0.484536;
// eL = 0.46 y; wet = 3.5 x earlyLevel (0.151619) x eL = 0.118278; width 1 keeps (wet, 0);
// output = mix 0.28 x wet x outputGain 1 = 0.0331179.
TEST_F(RenderTest, FirstReflectionArrivesAtTheEarliestTap)
{
    constexpr int length = 1600;
    std::vector<float> left(length, 0.0f);
    std::vector<float> right(length, 0.0f);
    left[0] = right[0] = 1.0f;
    BlockLevels levels;
    engine->render(left.data(), right.data(), length, false, levels);

    EXPECT_FLOAT_EQ(left[0], 0.72f); // the dry part of the impulse
    for (int n = 1; n < 1491; ++n)
    {
        ASSERT_EQ(left[static_cast<std::size_t>(n)], 0.0f) << "sample " << n;
        ASSERT_EQ(right[static_cast<std::size_t>(n)], 0.0f) << "sample " << n;
    }
    EXPECT_NEAR(left[1491], 0.0331179f, 2e-6);
    EXPECT_EQ(left[1492], left[1491]); // held until the next step
    for (int n = 1491; n < 1549; ++n)
        ASSERT_EQ(right[static_cast<std::size_t>(n)], 0.0f) << "sample " << n;
    EXPECT_NEAR(right[1549], 0.0331179f, 2e-6);
}

// Freeze closes the tank's input but keeps what circulates.
TEST_F(RenderTest, FreezeKeepsTheTailAndAdmitsNothing)
{
    Parameters frozen;
    frozen.freeze = true;

    // A silent tank stays silent, however loud the input.
    prepare(*engine, frozen);
    std::vector<float> loudL = noise(4000, 22, 1.0f);
    std::vector<float> loudR = noise(4000, 23, 1.0f);
    BlockLevels levels;
    engine->render(loudL.data(), loudR.data(), 4000, false, levels);
    bool silent = true;
    for (float s : engine->lines)
        silent = silent && s == 0.0f;
    EXPECT_TRUE(silent);

    // A running tail of a low tone: the frozen tank evolves the same with or without input.
    prepare(*engine);
    std::vector<float> toneL(24000);
    std::vector<float> toneR(24000);
    for (std::size_t n = 0; n < toneL.size(); ++n)
        toneL[n] = toneR[n] = 0.5f * std::sin(static_cast<float>(n) * 2.0f * 3.14159265f * 200.0f / 48000.0f);
    engine->render(toneL.data(), toneR.data(), 24000, false, levels);
    engine->apply(packetFor(frozen));
    const auto quiet = std::make_unique<Algorithm>(*engine);

    auto tankEnergy = [](const Algorithm& a) {
        double sum = 0.0;
        for (float s : a.lines)
            sum += static_cast<double>(s) * s;
        return sum;
    };
    const double atFreeze = tankEnergy(*engine);
    ASSERT_GT(atFreeze, 1.0);

    std::vector<float> inputL = noise(48000, 24, 1.0f);
    std::vector<float> inputR = noise(48000, 25, 1.0f);
    std::vector<float> silence(48000, 0.0f);
    std::vector<float> silenceR(48000, 0.0f);
    engine->render(inputL.data(), inputR.data(), 48000, false, levels);
    quiet->render(silence.data(), silenceR.data(), 48000, false, levels);

    // Compared by value: a zero injection may carry either sign.
    bool same = true;
    for (int i = 0; i < 21443; ++i)
        same = same && engine->lines[i] == quiet->lines[i];
    for (int i = 0; i < 8; ++i)
        same = same && engine->dampState[i] == quiet->dampState[i];
    EXPECT_TRUE(same);
    // One second later most of the low tone still circulates.
    EXPECT_GT(tankEnergy(*engine), 0.5 * atFreeze);
}

} // namespace
} // namespace velmor::test
