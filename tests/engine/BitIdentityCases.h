#pragma once

// BitIdentityTest's cases: each renders a few seconds through the processor's sequence of
// prepare, records (or hand-made packets) and blocks, and sums up the output, the levels and the
// final state in hashes and a few samples. Its rows (BitIdentityRows.h) hold what the reference
// render gives; scripts/bit-identity-rows.sh writes them from it.

#include "EngineTestSupport.h"

#include <algorithm>
#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace velmor::test {

// Long enough for 3000 engine steps at every rate, so the tank is heard well before the changes.
// Frame numbers below (impulses, record changes, sampled outputs) are those of the 6000-frame run
// and are scaled by the same factor as the run.
inline int framesFor(double hostRate)
{
    return hostRate <= 48000.0 ? 6000 : (hostRate <= 96000.0 ? 12000 : 24000);
}

// Odd sizes, a single frame and an empty block, so groups and runs straddle block edges.
inline constexpr int blockSizes[] = {97, 1, 255, 32, 7, 0, 512, 13, 300, 2, 129, 64};

// Deterministic input that does not depend on the standard library: an xorshift generator gives
// noise in [-0.25, 0.25) (exactly representable values), with an impulse on each side.
inline std::vector<float> makeInput(bool right, int frames)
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

inline std::uint64_t fnv1a64(std::uint64_t hash, const void* bytes, std::size_t count)
{
    const auto* data = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < count; ++i)
    {
        hash ^= data[i];
        hash *= 0x100000001b3u;
    }
    return hash;
}

inline constexpr std::uint64_t fnvBasis = 0xcbf29ce484222325u;

struct Reference
{
    const char* name;
    std::int32_t model;
    double hostRate;
    bool oneChannel;
    bool editedPackets;       // drive the render with hand-made packets at the edges of every clamp
    std::uint64_t outputHash; // output floats, frame by frame, left then right
    std::uint64_t levelsHash; // every block's energy and four peaks
    std::uint64_t stateHash;  // all engine fields after the last block
    // Output samples at frames 500, 2500 and 3333 (scaled) and the last frame.
    float leftAt500;
    float leftAt2500;
    float rightAt3333;
    float leftAtEnd;
};

// The control record in force from a given frame on: the family's defaults, then a longer,
// darker room, then a different family with other pre-delay, low cut, diffusion and output
// settings, then freeze over the silent tail.
inline Parameters recordAt(std::int32_t model, int frame)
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
inline CoefficientPacket editedPacketAt(int frame)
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

// How a case renders a block: AlgorithmT<2>::render, or the reference render.
using BlockRender = void (*)(Algorithm& algorithm, float* left, float* right, int numSamples, bool bypass,
                             BlockLevels& levels);

// The block frame's sequence, spelled out on the algorithm: prepare with two packets (the default
// record's, then the first record's), then per block derive and apply the record's packet and
// render in place.
inline Rendered renderCase(const Reference& c, BlockRender render)
{
    const auto algorithm = std::make_unique<Algorithm>();
    const double rate = dovrasen::clampSampleRate(c.hostRate);
    const auto applyRecord = [&](const Parameters& record) {
        algorithm->apply(dovrasen::makeCoefficientPacket(record, rate, false));
    };

    algorithm->reset();
    applyRecord(Parameters {});
    applyRecord(recordAt(c.model, 0));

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
            algorithm->apply(editedPacketAt(at));
        else
            applyRecord(recordAt(c.model, at));

        const bool bypass = at >= 4200 && at < 4500;
        BlockLevels levels;
        render(*algorithm, out.left.data() + start, c.oneChannel ? nullptr : out.right.data() + start, size, bypass,
               levels);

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
    out.stateHash = fnv1a64(out.stateHash, algorithm.get(), stateBytes);
    return out;
}

inline void PrintTo(const Reference& reference, std::ostream* os)
{
    *os << reference.name;
}

// A row of the table as BitIdentityRows.h writes it.
inline std::string tableRow(const Reference& c, const Rendered& r)
{
    char row[512];
    std::snprintf(row, sizeof(row),
                  "    {\"%s\", %d, %.1f, %s, %s,\n"
                  "     0x%016" PRIx64 "u, 0x%016" PRIx64 "u, 0x%016" PRIx64 "u,\n"
                  "     %af, %af, %af, %af},\n",
                  c.name, static_cast<int>(c.model), c.hostRate, c.oneChannel ? "true" : "false",
                  c.editedPackets ? "true" : "false", r.outputHash, r.levelsHash, r.stateHash,
                  static_cast<double>(r.sampled[0]), static_cast<double>(r.sampled[1]),
                  static_cast<double>(r.sampled[2]), static_cast<double>(r.sampled[3]));
    return row;
}

} // namespace velmor::test
