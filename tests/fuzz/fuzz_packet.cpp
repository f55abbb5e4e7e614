// libFuzzer target: arbitrary coefficient packets into the engine alone (no JUCE).
//
// The input is a run of records, each two control bytes and the 208 hashed bytes of a packet. The
// packet gets the magic and the hash of those bytes, so the engine takes it and has to clamp every
// field; then one block of noise is rendered with it. After every record the engine's coefficients
// and ring positions must lie inside its storage, and the output must be finite.
//
// Control bytes: block length = (c1 & 0x0f) << 8 | c0 (0 to 4095 samples); c1 & 0x10: one channel;
// c1 & 0x20: bypass; c1 & 0x40: leave the hash wrong; c1 & 0x80: keep the input's own magic.

#include "../engine/EngineTestSupport.h"
#include "engine/CoefficientDerivation.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// libFuzzer's entry points.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace
{
using dovrasen::aaxdsp::packetHashedBytes;
using dovrasen::aaxdsp::packetMagic;
using velmor::test::Algorithm;
using velmor::test::CoefficientPacket;
using velmor::test::diffuserCapacities;
using velmor::test::lineCapacities;

constexpr std::int32_t longestTap = dovrasen::aaxdsp::maxPredelaySamples;
constexpr std::size_t recordSize = 2 + packetHashedBytes;
constexpr int longestBlock = 4095;

[[noreturn]] void fail (const char* what, int index = -1)
{
    std::fprintf (stderr, "fuzz_packet: %s (%d)\n", what, index);
    std::abort();
}

void expect (bool condition, const char* what, int index = -1)
{
    if (! condition)
        fail (what, index);
}

bool within (float value, float low, float high) { return value >= low && value <= high; }   // false for NaN

// Everything that sizes or positions a ring access is inside its ring; every float the render
// reads is a number.
void checkState (const Algorithm& a)
{
    const CoefficientPacket& c = a.coefficients;
    expect (c.decimationFactor == 1 || c.decimationFactor == 2 || c.decimationFactor == 4 || c.decimationFactor == 8,
            "decimation factor");
    expect (c.passThrough <= 1 && c.freeze <= 1, "switches");
    expect (c.predelaySamples >= 0 && c.predelaySamples <= longestTap, "pre-delay");
    expect (c.diffusionStages >= 0 && c.diffusionStages <= 4, "diffusion stages");

    for (int i = 0; i < 8; ++i)
    {
        expect (c.lineDelay[i] >= 1 && c.lineDelay[i] <= lineCapacities[i] - 2, "line delay", i);
        expect (a.lineWrite[i] >= 0 && a.lineWrite[i] < lineCapacities[i], "line write position", i);
        expect (c.earlyTap[i] >= 0 && c.earlyTap[i] <= longestTap, "early tap", i);
        expect (a.tapDistance[i] >= 0 && a.tapDistance[i] <= longestTap, "tap distance", i);
        expect (within (c.feedbackGain[i], 0.0f, 0.9999f), "feedback gain", i);
        expect (within (c.lfoIncrement[i], 0.0f, 0.01f), "modulation increment", i);
        expect (within (a.lfoPhase[i], 0.0f, 1.0f) && a.lfoPhase[i] < 1.0f, "modulation phase", i);
        expect (std::isfinite (a.dampState[i]), "damping state", i);
    }

    for (int k = 0; k < 4; ++k)
    {
        expect (c.allpassDelay[k] >= 1 && c.allpassDelay[k] <= diffuserCapacities[k], "diffuser length", k);
        for (int ch = 0; ch < 2; ++ch)
            expect (a.diffuserWrite[ch][k] >= 0 && a.diffuserWrite[ch][k] < diffuserCapacities[k], "diffuser position", k);
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        expect (a.predelayWrite[ch] >= 0 && a.predelayWrite[ch] <= longestTap, "pre-delay position", ch);
        expect (std::isfinite (a.heldWet[ch]) && std::isfinite (a.decimationSum[ch]), "held or collected sample", ch);
        expect (std::isfinite (a.lowCutIn[ch]) && std::isfinite (a.lowCutOut[ch]), "low-cut state", ch);
    }
    expect (a.decimationCount >= 0 && a.decimationCount < 8, "collected sample count");

    const float largestPole = 0.99999988f;
    expect (within (c.dampingCoef, 0.0f, largestPole) && within (c.lowCutCoef, 0.0f, largestPole), "filter coefficient");
    expect (within (c.diffusionAmount, 0.0f, 1.0f) && within (c.modDepth, 0.0f, 265.0f), "diffusion or depth");
    expect (within (c.earlyLevel, 0.0f, 1.0f) && within (c.outputBlend, 0.0f, 1.0f) && within (c.inputSpread, 0.0f, 1.0f),
            "levels");
    expect (within (c.width, 0.0f, 1.5f) && within (c.mix, 0.0f, 1.0f) && within (c.outputGain, 0.0f, 4.0f), "output");
}

// A small deterministic generator, so every input replays exactly.
float noise (std::uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (float) (state & 0xffffff) / (float) 0x800000 - 1.0f;
}

Algorithm& engine()
{
    static auto algorithm = velmor::test::makeAlgorithm();
    return *algorithm;
}
}   // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static float left[longestBlock], right[longestBlock];

    auto& a = engine();
    velmor::test::prepare (a);   // reset and the default record at 48 kHz, as prepareToPlay leaves it
    checkState (a);

    std::uint32_t random = 0x9e3779b9u;
    for (std::size_t offset = 0; offset + recordSize <= size; offset += recordSize)
    {
        const auto* record = data + offset;
        const int length = ((record[1] & 0x0f) << 8) | record[0];
        const bool oneChannel = (record[1] & 0x10) != 0;
        const bool bypass = (record[1] & 0x20) != 0;

        CoefficientPacket packet;
        std::memcpy (&packet, record + 2, packetHashedBytes);
        if ((record[1] & 0x80) == 0)
            packet.magic = packetMagic;
        packet.hash = dovrasen::aaxdsp::packetHash (packet);
        if ((record[1] & 0x40) != 0)
            packet.hash ^= 0x5a5a5a5au;

        const auto before = a.coefficients;
        const auto accepted = packet.magic == packetMagic && (record[1] & 0x40) == 0 && packet.hash != a.appliedHash;
        a.apply (packet);
        if (! accepted)
            expect (std::memcmp (&before, &a.coefficients, sizeof before) == 0, "a refused packet changed the coefficients");
        checkState (a);

        for (int n = 0; n < length; ++n)
        {
            left[n] = noise (random);
            right[n] = noise (random);
        }

        dovrasen::BlockLevels levels;
        a.render (left, oneChannel ? nullptr : right, length, bypass, levels);
        checkState (a);

        for (int n = 0; n < length; ++n)
            expect (std::isfinite (left[n]) && (oneChannel || std::isfinite (right[n])), "output not finite", n);
    }

    return 0;
}
