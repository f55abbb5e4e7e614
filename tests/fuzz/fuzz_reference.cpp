// libFuzzer target: the fast render against the reference render, bit for bit.
//
// The input is a program for the engine: one header byte, then commands. The reference render and
// every compilation of the fast render this machine runs (AVX2, SSE2, scalar lanes) each run it on
// an engine of their own from the same prepare; after every block the output samples, the block
// levels and the whole engine state must be the same bits (any NaN equal to any NaN). The first
// difference stops the run with the path, the block and the field or sample that differs.
//
// Header: bits 0-2 the host rate (8, 22.05, 44.1, 48, 88.2, 96, 192, 384 kHz); bit 3 one channel;
// bit 4 denormals flushed, as the plug-in renders.
// Commands, chosen by the first byte modulo 6:
//   0 record   12 bytes: a record (family, macro, freeze and a silenced output, nine controls
//              inside and past their ranges), derived into its packet at the host rate and applied
//   1 packet   208 bytes: the hashed bytes of a packet, sealed and applied
//   2 field    5 bytes: one of the packet in force's 52 hashed words (byte % 52) set to the next
//              four bytes, sealed and applied
//   3 render   4 bytes: block length ((b1 & 0x0f) << 8 | b0, 0 to 4095 frames), bypass (b1 & 0x10),
//              input kind (b2 % 8: noise, silence, the input's own bytes as floats, tiny noise, huge
//              noise, an impulse, noise with NaN and infinities, loud noise), seed (b3)
//   4 bypass   3 bytes: a run of one-frame blocks (b0 % 16 + 1) with bypass on every other one
//              from b1 & 1 on, noise seeded by b2: bypass switched inside groups
//   5 prepare  0 bytes: the reset and the default record again
// At most 65536 frames are rendered per input.

#include "../engine/ReferenceComparison.h"
#include "engine/CoefficientDerivation.h"

#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// libFuzzer's entry point.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace
{
using dovrasen::aaxdsp::RenderPath;
using velmor::test::Algorithm;
using velmor::test::BlockLevels;
using velmor::test::CoefficientPacket;
using velmor::test::Parameters;

constexpr double hostRates[8] = { 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 };
constexpr long framesPerInput = 65536;

struct Reader
{
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    bool has (std::size_t count) const { return size - at >= count; }
    std::uint8_t byte() { return data[at++]; }
};

// The reference and one engine per fast path, allocated once (far too large for the stack).
struct Engines
{
    std::vector<RenderPath> paths = velmor::test::fastRenderPaths();
    std::unique_ptr<Algorithm> reference = velmor::test::makeAlgorithm();
    std::vector<std::unique_ptr<Algorithm>> fast;

    Engines()
    {
        for (std::size_t i = 0; i < paths.size(); ++i)
            fast.push_back (velmor::test::makeAlgorithm());
    }

    template <typename Action>
    void forEach (Action action)
    {
        action (*reference);
        for (auto& engine : fast)
            action (*engine);
    }
};

Engines& engines()
{
    static Engines all;
    return all;
}

// A control value between 10 % below and 10 % above its range.
float control (std::uint8_t b, float low, float high)
{
    const auto span = high - low;
    return (low - 0.1f * span) + (1.2f * span) * ((float) b / 255.0f);
}

Parameters recordFrom (Reader& in)
{
    Parameters p;
    p.model = (std::int8_t) in.byte();
    p.intensity = (std::int8_t) in.byte();
    const auto flags = in.byte();
    p.freeze = (flags & 1) != 0;
    p.predelayMs = control (in.byte(), 0.0f, 250.0f);
    p.decaySeconds = control (in.byte(), 0.15f, 20.0f);
    p.size = control (in.byte(), 0.0f, 1.0f);
    p.dampingHz = control (in.byte(), 800.0f, 20000.0f);
    p.lowCutHz = control (in.byte(), 20.0f, 1000.0f);
    p.diffusion = control (in.byte(), 0.0f, 1.0f);
    p.width = control (in.byte(), 0.0f, 1.5f);
    p.mix = control (in.byte(), 0.0f, 1.0f);
    const auto gain = control (in.byte(), 0.0f, 4.0f);
    p.outputGain = (flags & 2) != 0 ? 0.0f : gain;
    return p;
}

float noise (std::uint32_t& state, float amplitude)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return amplitude * ((float) (state & 0xffffff) / (float) 0x800000 - 1.0f);
}

void fillInput (float* samples, int length, int kind, std::uint32_t seed, const Reader& source)
{
    auto state = 0x9e3779b9u ^ (seed * 0x01000193u);
    for (int n = 0; n < length; ++n)
    {
        switch (kind)
        {
            case 0: samples[n] = noise (state, 0.5f); break;
            case 1: samples[n] = 0.0f; break;
            case 2:
            {
                // The input's own bytes, four at a time: any float, NaN and denormals included.
                const auto offset = (std::size_t) (seed + 4u * (unsigned) n) % (source.size >= 4 ? source.size - 3 : 1);
                if (source.size >= 4)
                    std::memcpy (samples + n, source.data + offset, sizeof (float));
                else
                    samples[n] = 0.0f;
                break;
            }
            case 3: samples[n] = noise (state, 1.0e-37f); break;
            case 4: samples[n] = noise (state, 3.0e38f); break;
            case 5: samples[n] = n == 0 ? 1.0f : 0.0f; break;
            case 6:
            {
                const float specials[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                           -std::numeric_limits<float>::infinity(), FLT_MAX, -0.0f,
                                           std::numeric_limits<float>::denorm_min() };
                samples[n] = n % 37 == 5 ? specials[(std::size_t) n % std::size (specials)] : noise (state, 0.5f);
                break;
            }
            default: samples[n] = noise (state, 2.0f); break;
        }
    }
}

[[noreturn]] void fail (const std::string& what)
{
    std::fprintf (stderr, "fuzz_reference: %s\n", what.c_str());
    std::abort();
}

struct Program
{
    double hostRate;
    bool oneChannel;
    long frames = 0;
    int blocks = 0;
    std::string lastApplied = "the prepare";

    void prepare()
    {
        engines().forEach ([this] (Algorithm& a) { velmor::test::prepare (a, {}, hostRate); });
        lastApplied = "the prepare";
    }

    void apply (const CoefficientPacket& packet, const char* what)
    {
        engines().forEach ([&packet] (Algorithm& a) { a.apply (packet); });
        lastApplied = what;
    }

    // One block through the reference and every fast path, then compared.
    void render (const std::vector<float>& inLeft, const std::vector<float>& inRight, bool bypass)
    {
        auto& all = engines();
        const auto length = (int) inLeft.size();
        std::vector<float> refLeft = inLeft, refRight = inRight;
        BlockLevels refLevels;
        dovrasen::reference::render (*all.reference, refLeft.data(), oneChannel ? nullptr : refRight.data(), length,
                                     bypass, refLevels);

        for (std::size_t p = 0; p < all.paths.size(); ++p)
        {
            std::vector<float> left = inLeft, right = inRight;
            BlockLevels levels;
            all.paths[p].render (*all.fast[p], left.data(), oneChannel ? nullptr : right.data(), length, bypass, levels);
            const auto difference = velmor::test::blockDifference (*all.reference, *all.fast[p], refLeft, left, refRight,
                                                                   right, oneChannel, refLevels, levels);
            if (! difference.empty())
                fail (std::string (all.paths[p].name) + " differs from the reference at block " + std::to_string (blocks)
                      + " (" + std::to_string (length) + " frames" + (bypass ? ", bypassed" : "") + ", after "
                      + lastApplied + "): " + difference);
        }
        frames += length;
        ++blocks;
    }
};
}   // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    Reader in { data, size };
    const auto header = in.byte();
    Program program { hostRates[header & 7], (header & 8) != 0 };
    const velmor::test::FlushDenormals flush ((header & 16) != 0);
    const auto sampleRate = dovrasen::clampSampleRate (program.hostRate);
    program.prepare();

    while (in.has (1) && program.frames < framesPerInput)
    {
        switch (in.byte() % 6)
        {
            case 0:
            {
                if (! in.has (12))
                    return 0;
                program.apply (dovrasen::makeCoefficientPacket (recordFrom (in), sampleRate, false), "a derived packet");
                break;
            }
            case 1:
            {
                if (! in.has (dovrasen::aaxdsp::packetHashedBytes))
                    return 0;
                CoefficientPacket packet {};
                std::memcpy (&packet, data + in.at, dovrasen::aaxdsp::packetHashedBytes);
                in.at += dovrasen::aaxdsp::packetHashedBytes;
                dovrasen::aaxdsp::seal (packet);
                program.apply (packet, "a packet of the input's bytes");
                break;
            }
            case 2:
            {
                if (! in.has (5))
                    return 0;
                auto packet = engines().reference->coefficients;
                const auto word = in.byte() % (dovrasen::aaxdsp::packetHashedBytes / 4);
                std::memcpy (reinterpret_cast<std::uint8_t*> (&packet) + 4 * word, data + in.at, 4);
                in.at += 4;
                dovrasen::aaxdsp::seal (packet);
                program.apply (packet, ("a packet with word " + std::to_string (word) + " changed").c_str());
                break;
            }
            case 3:
            {
                if (! in.has (4))
                    return 0;
                const int low = in.byte();
                const auto flags = in.byte();
                const int frames = ((flags & 0x0f) << 8) | low;
                const auto kind = in.byte() % 8;
                const auto seed = in.byte();
                std::vector<float> left ((std::size_t) frames), right ((std::size_t) frames);
                fillInput (left.data(), frames, kind, seed, in);
                fillInput (right.data(), frames, kind, seed + 1u, in);
                program.render (left, right, (flags & 0x10) != 0);
                break;
            }
            case 4:
            {
                if (! in.has (3))
                    return 0;
                const int count = in.byte() % 16 + 1;
                const bool firstBypassed = (in.byte() & 1) != 0;
                const auto seed = in.byte();
                for (int i = 0; i < count; ++i)
                {
                    std::vector<float> left (1), right (1);
                    fillInput (left.data(), 1, 0, seed + 2u * (unsigned) i, in);
                    fillInput (right.data(), 1, 0, seed + 2u * (unsigned) i + 1u, in);
                    program.render (left, right, firstBypassed == (i % 2 == 0));
                }
                break;
            }
            default: program.prepare(); break;
        }
    }
    return 0;
}
