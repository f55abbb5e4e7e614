#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>

namespace velmor::test {
namespace {

// The render must reproduce, bit for bit, what the straightforward per-sample implementation
// produced. The references below were captured from that implementation (one engine step at a
// time, every operation in the written order) before any speed work. Any change to them is a
// change of the sound: a faster render has to match them, not replace them. The packets come
// from the derivation, so the references also hold glibc's single-precision expf and powf.

// Long enough for 3000 engine steps at every rate, so the tank is heard well before the changes.
// Frame numbers below (impulses, record changes, sampled outputs) are those of the 6000-frame run
// and are scaled by the same factor as the run.
int framesFor(double hostRate)
{
    return hostRate <= 48000.0 ? 6000 : (hostRate <= 96000.0 ? 12000 : 24000);
}

// Odd sizes, a single frame and an empty block, so groups and runs straddle block edges.
constexpr int blockSizes[] = {97, 1, 255, 32, 7, 0, 512, 13, 300, 2, 129, 64};

// Deterministic input that does not depend on the standard library: an xorshift generator gives
// noise in [-0.25, 0.25) (exactly representable values), with an impulse on each side.
std::vector<float> makeInput(bool right, int frames)
{
    const int scale = frames / 6000;
    std::uint32_t state = right ? 0x9e3779b9u : 0x2545f491u;
    std::vector<float> samples(static_cast<std::size_t>(frames));
    for (int n = 0; n < frames; ++n)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Silence over the last third leaves the tail alone.
        samples[n] = n < 4000 * scale ? static_cast<float>(state >> 8) * 0x1p-25f - 0.25f : 0.0f;
    }
    samples[(right ? 2200 : 50) * scale] += right ? -0.9f : 1.0f;
    return samples;
}

std::uint64_t fnv1a64(std::uint64_t hash, const void* bytes, std::size_t count)
{
    const auto* data = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < count; ++i)
    {
        hash ^= data[i];
        hash *= 0x100000001b3u;
    }
    return hash;
}

constexpr std::uint64_t fnvBasis = 0xcbf29ce484222325u;

struct Reference
{
    const char* name;
    std::int32_t model;
    double hostRate;
    bool oneChannel;
    bool editedPackets; // drive the render with hand-made packets at the edges of every clamp
    std::uint64_t outputHash; // output floats, frame by frame, left then right
    std::uint64_t levelsHash; // every block's energy and four peaks
    std::uint64_t stateHash;  // all engine fields after the last block
    // Output samples at frames 500, 2500 and 3333 (scaled) and the last frame.
    float leftAt500;
    float leftAt2500;
    float rightAt3333;
    float leftAtEnd;
};

// Captured from the straightforward implementation; see the note at the top.
constexpr Reference references[] = {
    {"LiveHall44k", 0, 44100.0, false, false,
     0xd191d27d5ece6526u, 0xd21071108e8f78aeu, 0xe1975d26f4edbf3eu,
     -0x1.965d06p-6f, -0x1.44c70ep-3f, -0x1.1e0f22p-5f, 0x1.6d8e74p-12f},
    {"SoftHall44k", 1, 44100.0, false, false,
     0xca62c0ac173dc146u, 0xf9eaba7d1ab90590u, 0x4bad8d01c66643eeu,
     -0x1.965d06p-6f, -0x1.43ee0ap-3f, -0x1.1db9bcp-5f, -0x1.9cc7fcp-7f},
    {"BrightPlate44k", 2, 44100.0, false, false,
     0xb94435460708e0c1u, 0xc5fe42c01f65f881u, 0x9d35bca664cafe6cu,
     -0x1.965d06p-6f, -0x1.49a30ap-3f, -0x1.3045a8p-5f, 0x1.23f232p-5f},
    {"VintageConcert44k", 3, 44100.0, false, false,
     0xfbfe69982b5709d0u, 0x49021b7584a0b011u, 0xdcf3c8b6d510b2b2u,
     -0x1.965d06p-6f, -0x1.3c979ap-3f, -0x1.1ad68cp-5f, -0x1.c85e38p-7f},
    {"Studio5000Hall44k", 4, 44100.0, false, false,
     0xc4ab1db9cc7e9312u, 0x4ca93c79cc3fe9acu, 0xd1904983f3960b19u,
     -0x1.965d06p-6f, -0x1.40ab2ep-3f, -0x1.1c7134p-5f, -0x1.6bb6dap-11f},
    {"LiveHall96k", 0, 96000.0, false, false,
     0xbfb70d53d9daec63u, 0xa42ad297d62aac16u, 0xc59af9f6c5d9b5aau,
     0x1.25ae02p-3f, 0x1.a31486p-4f, 0x1.2664dcp-4f, 0x1.4b5172p-7f},
    {"SoftHall96k", 1, 96000.0, false, false,
     0x899dd40409efe92fu, 0xe87c9ea2c9ce8323u, 0xb4be9cca98a9ca0fu,
     0x1.25ae02p-3f, 0x1.a3c18ap-4f, 0x1.26373ap-4f, 0x1.2964acp-8f},
    {"BrightPlate96k", 2, 96000.0, false, false,
     0x1a570fb095292eb4u, 0x5825b81998645319u, 0x1a89e3b08d81b7c5u,
     0x1.25ae02p-3f, 0x1.9f34c2p-4f, 0x1.26e69ap-4f, -0x1.7bc7a6p-9f},
    {"VintageConcert96k", 3, 96000.0, false, false,
     0xcca936f27121b87cu, 0xf2fc4b01995f8088u, 0xaf25fc089f2fb156u,
     0x1.25ae02p-3f, 0x1.a99b2p-4f, 0x1.24ac46p-4f, 0x1.17f29ap-7f},
    {"Studio5000Hall96k", 4, 96000.0, false, false,
     0x8983db87926a3382u, 0x1aeb7b95da8e5709u, 0x5011a9044ec2d95eu,
     0x1.25ae02p-3f, 0x1.a65b22p-4f, 0x1.2587b2p-4f, 0x1.3b35d8p-7f},
    {"BrightPlate48kOneChannel", 2, 48000.0, true, false,
     0x3acd44577c6e2926u, 0x5f5c4c726d768eb9u, 0xfb1140e74d6cde39u,
     -0x1.965d06p-6f, -0x1.4f169p-3f, 0x1.bd3638p-4f, 0x1.913c4cp-8f},
    {"Studio5000Hall192k", 4, 192000.0, false, false,
     0x141bb6a5d090a99cu, 0x5ddbd947e4bb0ec6u, 0x66d60fef49950a08u,
     0x1.35937cp-4f, 0x1.f9b478p-6f, -0x1.c25104p-4f, -0x1.4d65f2p-6f},
    {"EditedPackets48k", 0, 48000.0, false, true,
     0xbff7f8391836f44bu, 0x95cdec1771f7cb38u, 0x07f75bf02197c15fu,
     -0x1.a259a8p-7f, -0x1.5bddfap-3f, -0x1.5ba5b2p-5f, 0x1.41c686p-6f},
};

// The control record in force from a given frame on: the family's defaults, then a longer,
// darker room, then a different family with other pre-delay, low cut, diffusion and output
// settings, then freeze over the silent tail.
Parameters recordAt(std::int32_t model, int frame)
{
    // frame counts in the 6000-frame run, see framesFor.
    Parameters p;
    p.model = model;
    if (frame >= 1800)
    {
        p.decaySeconds = 6.5f;
        p.size = 0.9f;
        p.dampingHz = 3000.0f;
        p.intensity = 9;
    }
    if (frame >= 3600)
    {
        p.model = (model + 2) % 5;
        p.predelayMs = 120.0f;
        p.lowCutHz = 400.0f;
        p.diffusion = 0.3f;
        p.width = 1.4f;
        p.mix = 0.6f;
        p.outputGain = 1.5f;
    }
    if (frame >= 4800)
        p.freeze = true;
    return p;
}

// Hand-made packets for the clamps and branches the builder never reaches: one step per sample
// and then groups of 8, four diffuser stages, the deepest modulation with the shortest and the
// longest lines, early taps at the ring's ends, pass-through for a stretch.
CoefficientPacket editedPacketAt(int frame)
{
    return editedPacket([frame](CoefficientPacket& p) {
        p.decimationFactor = frame < 2000 ? 1 : (frame < 3000 ? 8 : 3);
        p.diffusionStages = 4;
        p.allpassDelay[0] = frame < 2500 ? 84 : 5;
        p.allpassDelay[3] = 265;
        p.modDepth = 265.0f;
        p.lineDelay[0] = 1;
        p.lineDelay[1] = 40;
        p.lineDelay[6] = 3119;
        p.lineDelay[7] = frame < 3500 ? 3000 : 2;
        p.lfoIncrement[2] = 0.01f;
        p.lfoIncrement[5] = 0.0073f;
        p.earlyTap[0] = 6000;
        p.earlyTap[3] = 0;
        p.predelaySamples = frame < 1500 ? 0 : 6000;
        p.passThrough = frame >= 4000 && frame < 4400 ? 1u : 0u;
        p.feedbackGain[4] = 0.9999f;
        p.dampingCoef = frame < 3000 ? 0.0f : 0.99999988f;
        p.outputBlend = 0.6f;
        p.inputSpread = 1.0f;
    });
}

struct Rendered
{
    std::vector<float> left;
    std::vector<float> right;
    std::uint64_t outputHash = fnvBasis;
    std::uint64_t levelsHash = fnvBasis;
    std::uint64_t stateHash = fnvBasis;
    float sampled[4] = {};
};

// The processor's sequence: prepare with two packets, then per block store the record, derive
// and apply its packet and render in place. With reusePackets the record goes through
// applyParameters, which must come to the same.
Rendered renderCase(const Reference& c, bool reusePackets)
{
    const auto engine = std::make_unique<dovrasen::ReverbEngine>();
    Algorithm& algorithm = engine->algorithm;
    const auto applyRecord = [&] {
        if (reusePackets)
            dovrasen::applyParameters(*engine);
        else
            algorithm.apply(dovrasen::makeCoefficientPacket(engine->parameters, engine->sampleRate, false));
    };

    engine->sampleRate = dovrasen::clampSampleRate(c.hostRate);
    algorithm.reset();
    applyRecord();
    engine->parameters = recordAt(c.model, 0);
    applyRecord();

    const int frames = framesFor(c.hostRate);
    const int scale = frames / 6000;
    Rendered out;
    out.left = makeInput(false, frames);
    out.right = c.oneChannel ? out.left : makeInput(true, frames);

    for (int start = 0, block = 0; start < frames; ++block)
    {
        const int size = std::min(blockSizes[block % std::size(blockSizes)], frames - start);
        const int at = start / scale;
        if (c.editedPackets)
        {
            algorithm.apply(editedPacketAt(at));
        }
        else
        {
            engine->parameters = recordAt(c.model, at);
            applyRecord();
        }

        const bool bypass = at >= 4200 && at < 4500;
        BlockLevels levels;
        algorithm.render(out.left.data() + start, c.oneChannel ? nullptr : out.right.data() + start, size,
                         bypass, levels);

        out.levelsHash = fnv1a64(out.levelsHash, &levels.energy, sizeof(levels.energy));
        out.levelsHash = fnv1a64(out.levelsHash, levels.inputPeak, sizeof(levels.inputPeak));
        out.levelsHash = fnv1a64(out.levelsHash, levels.outputPeak, sizeof(levels.outputPeak));
        start += size;
    }

    out.sampled[0] = out.left[static_cast<std::size_t>(500 * scale)];
    out.sampled[1] = out.left[static_cast<std::size_t>(2500 * scale)];
    out.sampled[2] = out.right[static_cast<std::size_t>(3333 * scale)];
    out.sampled[3] = out.left.back();
    for (std::size_t n = 0; n < out.left.size(); ++n)
    {
        out.outputHash = fnv1a64(out.outputHash, &out.left[n], sizeof(float));
        out.outputHash = fnv1a64(out.outputHash, &out.right[n], sizeof(float));
    }

    // Every field the engine state is made of; anything added after the delay memory is excluded.
    constexpr std::size_t stateBytes = offsetof(Algorithm, predelayLines) + sizeof(Algorithm::predelayLines);
    out.stateHash = fnv1a64(out.stateHash, &algorithm, stateBytes);
    return out;
}

std::string asTableRow(const Reference& c, const Rendered& r)
{
    char row[512];
    std::snprintf(row, sizeof(row),
                  "{\"%s\", %d, %.1f, %s, %s, 0x%016" PRIx64 "u, 0x%016" PRIx64 "u, 0x%016" PRIx64
                  "u, %af, %af, %af, %af},",
                  c.name, static_cast<int>(c.model), c.hostRate, c.oneChannel ? "true" : "false",
                  c.editedPackets ? "true" : "false", r.outputHash, r.levelsHash, r.stateHash,
                  static_cast<double>(r.sampled[0]), static_cast<double>(r.sampled[1]),
                  static_cast<double>(r.sampled[2]), static_cast<double>(r.sampled[3]));
    return row;
}

void PrintTo(const Reference& reference, std::ostream* os)
{
    *os << reference.name;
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
        const Rendered r = renderCase(c, reusePackets);

        // On a mismatch the row as rendered now, for comparison (not for pasting over the reference).
        SCOPED_TRACE(asTableRow(c, r));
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
    const Step steps[] = {{48000.0, true, {}},          {48000.0, false, {}},
                          {48000.0, true, {}},          {96000.0, true, {}},
                          {96000.0, false, negativeZero}, {96000.0, false, positiveZero},
                          {96000.0, false, withNan},      {96000.0, false, withNan},
                          {96000.0, true, withNan}};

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
