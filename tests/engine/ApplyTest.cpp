/*
 * Checks how the engine's algorithm takes in coefficient packets and how it resets. A packet is
 * accepted only when its magic and hash agree with its bytes and its hash differs from the one in
 * force. An accepted packet is copied with each integer and float field clamped into the engine's
 * limits, and the early-tap distances are derived from it. Each test starts from the reset
 * algorithm the fixture owns, applies packets, then compares single fields or the whole object
 * with a copy taken earlier. Fields are written and read by byte offset through writeAt and
 * readAt, and editedPacket gives packets that apply still accepts, as each ASSERT on appliedHash
 * confirms.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace velmor::test {
namespace {

using dovrasen::aaxdsp::seal;

class ApplyTest : public ::testing::Test
{
protected:
    // Every test begins from the default coefficient set with no packet in force, whatever the
    // previous test left behind.
    void SetUp() override { algorithm->reset(); }

    std::unique_ptr<Algorithm> algorithm = makeAlgorithm();
};

TEST_F(ApplyTest, FirstPacketAfterResetIsTakenWhole)
{
    const CoefficientPacket packet = packetFor({}, 44100.0);
    algorithm->apply(packet);

    // appliedHash records the packet now in force; a later packet with that same hash is skipped,
    // as HashInForceIsNotRecomputed shows.
    EXPECT_EQ(algorithm->appliedHash, packet.hash);
    // Every field of a derived packet is inside the engine's limits, so the copy is exact.
    EXPECT_EQ(std::memcmp(&algorithm->coefficients, &packet, sizeof(CoefficientPacket)), 0);
    // Each tap's distance is its early tap plus the pre-delay; for a derived packet the sum stays
    // inside the ring, so the expected value is the raw sum.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(algorithm->tapDistance[i], packet.earlyTap[i] + packet.predelaySamples) << "tap " << i;
}

TEST_F(ApplyTest, SamePacketTwiceChangesNothing)
{
    const CoefficientPacket packet = packetFor();
    algorithm->apply(packet);
    // A full copy taken after the first apply, so the second apply can be shown to leave every
    // byte alone, delay memory and phases included.
    const auto before = std::make_unique<Algorithm>(*algorithm);
    algorithm->apply(packet);
    EXPECT_TRUE(sameBytes(*algorithm, *before));
}

TEST_F(ApplyTest, BadlySealedPacketsAreIgnored)
{
    // A packet is put in force first, so any change a rejected packet made would show against this
    // copy.
    algorithm->apply(packetFor());
    const auto before = std::make_unique<Algorithm>(*algorithm);

    Parameters changed;
    changed.mix = 0.9f;
    const CoefficientPacket good = packetFor(changed);

    using Damage = void (*)(CoefficientPacket&);
    struct Case
    {
        const char* name;
        Damage damage;
    };
    // Each case spoils the good packet in one way. The first keeps a hash consistent with its
    // bytes, so the magic must be checked on its own. Byte 0x50 lies inside earlyTap[2], whose
    // offset is 0x48 + 2 * 4.
    const Case cases[] = {
        {"foreign magic, hash resealed",
         [](CoefficientPacket& p) {
             p.magic = 0x50525644u;
             p.hash = dovrasen::aaxdsp::packetHash(p);
         }},
        {"byte changed after sealing",
         [](CoefficientPacket& p) { reinterpret_cast<unsigned char*>(&p)[0x50] ^= 0x10; }},
        {"hash changed", [](CoefficientPacket& p) { p.hash += 1u; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so the damages never add up.
        CoefficientPacket packet = good;
        c.damage(packet);
        algorithm->apply(packet);
        EXPECT_TRUE(sameBytes(*algorithm, *before));
    }

    // The undamaged packet is still taken afterwards, so none of the rejected ones left its hash
    // in force.
    algorithm->apply(good);
    EXPECT_EQ(algorithm->coefficients.mix, 0.9f);
}

// A packet carrying the hash in force is not looked at again, even if its bytes differ.
TEST_F(ApplyTest, HashInForceIsNotRecomputed)
{
    const CoefficientPacket packet = packetFor();
    algorithm->apply(packet);

    CoefficientPacket sameHash = packet;
    sameHash.mix = 0.9f;
    // Only the hash is compared with appliedHash, so the changed mix never reaches the
    // coefficients.
    algorithm->apply(sameHash);
    EXPECT_EQ(algorithm->coefficients.mix, packet.mix);
}

// Both helpers move exactly four bytes: every field addressed below is a 32-bit integer or float.
void writeAt(CoefficientPacket& packet, std::size_t offset, const void* value)
{
    std::memcpy(reinterpret_cast<unsigned char*>(&packet) + offset, value, 4);
}

void readAt(const CoefficientPacket& packet, std::size_t offset, void* value)
{
    std::memcpy(value, reinterpret_cast<const unsigned char*>(&packet) + offset, 4);
}

// Fields are addressed by their byte offsets in the packet layout.
TEST_F(ApplyTest, IntegerFieldsAreClamped)
{
    struct Case
    {
        const char* name;
        std::size_t offset;
        std::int32_t value;
        std::int32_t accepted;
    };
    const Case cases[] = {
        {"passThrough 5", 0x04, 5, 1},
        {"freeze 2", 0x08, 2, 1},
        {"decimationFactor 0", 0x0c, 0, 1},
        {"decimationFactor 1", 0x0c, 1, 1},
        {"decimationFactor 3", 0x0c, 3, 2},
        {"decimationFactor 7", 0x0c, 7, 4},
        {"decimationFactor 12", 0x0c, 12, 8},
        {"decimationFactor 100", 0x0c, 100, 8},
        {"decimationFactor -3", 0x0c, -3, 1},
        {"predelaySamples -1", 0x10, -1, 0},
        {"predelaySamples 7000", 0x10, 7000, 6000},
        {"diffusionStages -1", 0x14, -1, 0},
        {"diffusionStages 5", 0x14, 5, 4},
        {"lineDelay[0] 1799", 0x18, 1799, 1798},
        {"lineDelay[5] 5000", 0x18 + 5 * 4, 5000, 3119},
        {"lineDelay[5] 0", 0x18 + 5 * 4, 0, 1},
        {"lineDelay[5] -4", 0x18 + 5 * 4, -4, 1},
        {"allpassDelay[0] 200", 0x38, 200, 84},
        {"allpassDelay[0] 1", 0x38, 1, 1},
        {"allpassDelay[0] 0", 0x38, 0, 1},
        {"allpassDelay[3] 400", 0x38 + 3 * 4, 400, 265},
        {"allpassDelay[3] -7", 0x38 + 3 * 4, -7, 1},
        {"allpassDelay[1] 124", 0x38 + 1 * 4, 124, 124},
        {"earlyTap[1] -4", 0x48 + 1 * 4, -4, 0},
        {"earlyTap[1] 7000", 0x48 + 1 * 4, 7000, 6000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from the defaults, not from the previous case's packet.
        algorithm->reset();
        const CoefficientPacket packet = editedPacket([&](CoefficientPacket& p) { writeAt(p, c.offset, &c.value); });
        algorithm->apply(packet);
        // Had the edited packet been rejected, the read below would only see the defaults, so the
        // case would prove nothing.
        ASSERT_EQ(algorithm->appliedHash, packet.hash);
        std::int32_t accepted = 0;
        readAt(algorithm->coefficients, c.offset, &accepted);
        EXPECT_EQ(accepted, c.accepted);
    }
}

TEST_F(ApplyTest, FloatFieldsAreClampedAndNaNBecomesZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        std::size_t offset;
        float value;
        float accepted;
    };
    // Feedback gains stop at 0.9999, and the two filter coefficients stop at 0.99999988, the
    // largest float below 1. lfoIncrement stops at 0.01, modDepth at 265, width at 1.5 and
    // outputGain at 4, infinity included. The remaining amounts stop at 1, and negatives and NaN
    // become 0.
    const Case cases[] = {
        {"feedbackGain[0] 1.2", 0x68, 1.2f, 0.9999f},
        {"feedbackGain[0] -0.5", 0x68, -0.5f, 0.0f},
        {"feedbackGain[6] NaN", 0x68 + 6 * 4, nan, 0.0f},
        {"lfoIncrement[3] 0.5", 0x88 + 3 * 4, 0.5f, 0.01f},
        {"lfoIncrement[3] -1", 0x88 + 3 * 4, -1.0f, 0.0f},
        {"dampingCoef 1", 0xa8, 1.0f, 0.99999988f},
        {"dampingCoef -0.1", 0xa8, -0.1f, 0.0f},
        {"dampingCoef NaN", 0xa8, nan, 0.0f},
        {"lowCutCoef 2", 0xac, 2.0f, 0.99999988f},
        {"lowCutCoef NaN", 0xac, nan, 0.0f},
        {"diffusionAmount 1.5", 0xb0, 1.5f, 1.0f},
        {"modDepth 300", 0xb4, 300.0f, 265.0f},
        {"modDepth 23.5", 0xb4, 23.5f, 23.5f},
        {"modDepth NaN", 0xb4, nan, 0.0f},
        {"earlyLevel 2", 0xb8, 2.0f, 1.0f},
        {"outputBlend 1.1", 0xbc, 1.1f, 1.0f},
        {"inputSpread 3", 0xc0, 3.0f, 1.0f},
        {"width 2", 0xc4, 2.0f, 1.5f},
        {"mix 1.5", 0xc8, 1.5f, 1.0f},
        {"mix NaN", 0xc8, nan, 0.0f},
        {"outputGain 9", 0xcc, 9.0f, 4.0f},
        {"outputGain infinite", 0xcc, inf, 4.0f},
        {"outputGain -1", 0xcc, -1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        algorithm->reset();
        const CoefficientPacket packet = editedPacket([&](CoefficientPacket& p) { writeAt(p, c.offset, &c.value); });
        algorithm->apply(packet);
        ASSERT_EQ(algorithm->appliedHash, packet.hash);
        // -1 is outside every expected value, so a read that copied nothing would fail.
        float accepted = -1.0f;
        readAt(algorithm->coefficients, c.offset, &accepted);
        EXPECT_EQ(accepted, c.accepted);
    }
}

TEST_F(ApplyTest, TapDistanceIsTapPlusPredelayWithinTheRing)
{
    struct Case
    {
        std::int32_t tap;
        std::int32_t predelay;
        std::int32_t distance;
    };
    // Traced: the tap is clamped at 0 before the sum, so {-10, 200} gives 200 and not 190. The sum
    // is capped at 6000, so {5900, 500} and {7000, 7000} give 6000, while {170, 576} stays 746.
    const Case cases[] = {{-10, 200, 200}, {5900, 500, 6000}, {0, 0, 0}, {170, 576, 746}, {7000, 7000, 6000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "tap " << c.tap << " predelay " << c.predelay);
        algorithm->reset();
        algorithm->apply(editedPacket([&](CoefficientPacket& p) {
            p.earlyTap[2] = c.tap;
            p.predelaySamples = c.predelay;
        }));
        EXPECT_EQ(algorithm->tapDistance[2], c.distance);
    }
}

TEST_F(ApplyTest, ResetSilencesEverythingAndInstallsTheClampedDefaults)
{
    // Rendering noise first leaves the delay memory, phases and filter states away from rest when
    // reset runs.
    prepare(*algorithm);
    std::vector<float> left = noise(4000, 1);
    std::vector<float> right = noise(4000, 2);
    BlockLevels levels;
    algorithm->render(left.data(), right.data(), 4000, false, levels);

    algorithm->reset();

    EXPECT_EQ(algorithm->appliedHash, 0u);
    // LFO phases are spread in eighths (0, 0.125, ..., 0.875), and every tap distance equals the
    // default pre-delay of 1152.
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(algorithm->lfoPhase[i], 0.125f * static_cast<float>(i));
        EXPECT_EQ(algorithm->tapDistance[i], 1152);
        EXPECT_EQ(algorithm->lineWrite[i], 0);
        EXPECT_EQ(algorithm->dampState[i], 0.0f);
    }
    EXPECT_EQ(algorithm->decimationCount, 0);
    EXPECT_EQ(algorithm->heldWet[0], 0.0f);

    const CoefficientPacket& c = algorithm->coefficients;
    EXPECT_EQ(c.decimationFactor, 2);
    EXPECT_EQ(c.predelaySamples, 1152);
    EXPECT_EQ(c.lineDelay[0], 1500);
    EXPECT_EQ(c.lineDelay[7], 3040);
    // The default lengths 150, 230, 310, 390 do not fit their stages.
    EXPECT_EQ(c.allpassDelay[0], 84);
    EXPECT_EQ(c.allpassDelay[1], 124);
    EXPECT_EQ(c.allpassDelay[2], 190);
    EXPECT_EQ(c.allpassDelay[3], 265);
    EXPECT_EQ(c.modDepth, 55.0f);
    EXPECT_EQ(c.mix, 1.0f);
    EXPECT_EQ(c.hash, 0u);

    // All three delay memories must be back to zero, not only the positions into them.
    bool silent = true;
    for (float s : algorithm->lines)
        silent = silent && s == 0.0f;
    for (const auto& channel : algorithm->diffuserLines)
        for (float s : channel)
            silent = silent && s == 0.0f;
    for (const auto& channel : algorithm->predelayLines)
        for (float s : channel)
            silent = silent && s == 0.0f;
    EXPECT_TRUE(silent);
}

TEST_F(ApplyTest, PreparingTwiceEqualsPreparingOnce)
{
    // A fresh algorithm, prepared once, is the reference.
    const auto once = makeAlgorithm();
    prepare(*once);

    prepare(*algorithm);
    std::vector<float> left = noise(6000, 3);
    std::vector<float> right = noise(6000, 4);
    BlockLevels levels;
    algorithm->render(left.data(), right.data(), 6000, false, levels);
    Parameters other;
    other.model = 3;
    algorithm->apply(packetFor(other));
    // A render, another model's packet and a reset must leave nothing behind that a second prepare
    // would not overwrite.
    algorithm->reset();
    prepare(*algorithm);

    EXPECT_TRUE(sameBytes(*algorithm, *once));
}

// The default set stays usable on its own: rendering it never leaves its storage.
TEST_F(ApplyTest, DefaultSetRendersWithinItsStorage)
{
    // There is no prepare here, so the long render runs on the default set that SetUp's reset
    // installed.
    std::vector<float> left = noise(20000, 5);
    std::vector<float> right = noise(20000, 6);
    BlockLevels levels;
    algorithm->render(left.data(), right.data(), 20000, false, levels);
    for (int k = 0; k < 4; ++k)
    {
        // Each stage's write index must stay below that stage's storage capacity, on both
        // channels.
        EXPECT_LT(algorithm->diffuserWrite[0][k], diffuserCapacities[k]);
        EXPECT_LT(algorithm->diffuserWrite[1][k], diffuserCapacities[k]);
    }
    // Any overrun or runaway feedback would show up as a non-finite sample.
    for (float s : left)
        ASSERT_TRUE(std::isfinite(s));
}

} // namespace
} // namespace velmor::test
