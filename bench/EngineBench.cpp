// Cost of the engine side of one processor block: store the record, derive and apply its
// packet, render the block in place. Reported as nanoseconds per stereo frame.
//
// EngineBlock derives the packet every block, as the processor's block frame does today;
// EngineBlockReusingPacket goes through applyParameters, which skips the derivation when the
// record and the rate did not change (same result). VELMOR_BENCH_BASELINE builds EngineBlock
// alone, against an older engine that has no applyParameters (bench/run.sh --baseline).

#include "engine/ReverbEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#ifdef __SSE__
#include <xmmintrin.h>
#endif
#ifdef __SSE3__
#include <pmmintrin.h>
#endif

namespace {

// The processor flushes denormals for every block; so does the bench.
void flushDenormals()
{
#ifdef __SSE__
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
#endif
#ifdef __SSE3__
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
#elif defined(__SSE__)
    _mm_setcsr(_mm_getcsr() | 0x0040u); // DAZ bit, when the headers do not name it
#endif
}

// Long enough that consecutive blocks see different noise; a power of two for cheap wrapping.
constexpr int noiseLength = 1 << 14;

std::vector<float> makeNoise(std::uint32_t state)
{
    std::vector<float> samples(noiseLength);
    for (float& sample : samples)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        sample = static_cast<float>(state >> 8) * 0x1p-24f - 0.5f;
    }
    return samples;
}

// Whole-second warm-up so the tank is full of signal before timing starts.
constexpr int warmUpFrames = 48000;

struct Fixture
{
    std::unique_ptr<dovrasen::ReverbEngine> engine = std::make_unique<dovrasen::ReverbEngine>();
    dovrasen::Parameters record;
    std::vector<float> noiseLeft = makeNoise(0x2545f491u);
    std::vector<float> noiseRight = makeNoise(0x9e3779b9u);
    std::vector<float> left;
    std::vector<float> right;
    int cursor = 0;
    int blockSize;
    bool reusePacket;
    bool silent = false; // after the warm-up the host sends silence: the tail decays to nothing

    Fixture(std::int32_t model, double hostRate, int block, bool reuse)
        : left(block), right(block), blockSize(block), reusePacket(reuse)
    {
        // The processor's prepare.
        engine->sampleRate = dovrasen::clampSampleRate(hostRate);
        engine->algorithm.reset();
        engine->algorithm.apply(dovrasen::makeCoefficientPacket(engine->parameters, engine->sampleRate, false));
        record.model = model;
        engine->parameters = record;
        engine->algorithm.apply(dovrasen::makeCoefficientPacket(engine->parameters, engine->sampleRate, false));

        for (int frames = 0; frames < warmUpFrames; frames += blockSize)
            processBlock();
    }

    // The host fills the buffer; the engine side of processBlock runs on it.
    void processBlock()
    {
        if (silent)
        {
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
        }
        else
        {
            std::memcpy(left.data(), noiseLeft.data() + cursor, sizeof(float) * static_cast<std::size_t>(blockSize));
            std::memcpy(right.data(), noiseRight.data() + cursor, sizeof(float) * static_cast<std::size_t>(blockSize));
        }
        cursor = (cursor + blockSize) & (noiseLength - 1);

        engine->parameters = record;
#ifndef VELMOR_BENCH_BASELINE
        if (reusePacket)
        {
            dovrasen::applyParameters(*engine);
        }
        else
#endif
        {
            engine->algorithm.apply(dovrasen::makeCoefficientPacket(engine->parameters, engine->sampleRate, false));
        }
        dovrasen::BlockLevels levels;
        engine->algorithm.render(left.data(), right.data(), blockSize, false, levels);
        benchmark::DoNotOptimize(levels);
        benchmark::ClobberMemory();
    }
};

// A counter that comes out as nanoseconds per frame: frames × 1e-9 per iteration, as an inverted rate.
benchmark::Counter nanosecondsPerFrame(int frames)
{
    return benchmark::Counter(static_cast<double>(frames) * 1e-9,
                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void runBlocks(benchmark::State& state, bool reusePacket, bool silent = false)
{
    flushDenormals();
    const auto model = static_cast<std::int32_t>(state.range(0));
    const auto hostRate = static_cast<double>(state.range(1));
    const auto block = static_cast<int>(state.range(2));

    Fixture fixture(model, hostRate, block, reusePacket);
    fixture.silent = silent;
    for (auto _ : state)
        fixture.processBlock();

    state.counters["ns_per_frame"] = nanosecondsPerFrame(block);
}

void EngineBlock(benchmark::State& state)
{
    runBlocks(state, false);
}

#ifndef VELMOR_BENCH_BASELINE
void EngineBlockReusingPacket(benchmark::State& state)
{
    runBlocks(state, true);
}

// Idle cost: a second of noise, then silence for as long as the timing runs (minutes of audio at
// these speeds), so the tail decays through the smallest numbers to zero while it is measured.
// Compare with EngineBlockReusingPacket, the same work on noise.
void EngineSilenceAfterTail(benchmark::State& state)
{
    runBlocks(state, true, true);
}
#endif

// With repetitions, the fastest one is also reported: on a shared machine interference only
// ever adds time, so the minimum is the steadiest figure of the code's own cost.
double fastest(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

// ns_per_frame is an inverted rate, so the fastest repetition has the smallest value, as with time.
BENCHMARK(EngineBlock)
    ->ArgNames({"family", "rate", "block"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {44100, 48000, 96000, 192000}, {16, 64, 512, 4096}})
    ->ComputeStatistics("min", fastest);

#ifndef VELMOR_BENCH_BASELINE
BENCHMARK(EngineBlockReusingPacket)
    ->ArgNames({"family", "rate", "block"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {44100, 48000, 96000, 192000}, {16, 32, 64, 512, 4096}})
    ->ComputeStatistics("min", fastest);

BENCHMARK(EngineSilenceAfterTail)
    ->ArgNames({"family", "rate", "block"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {48000}, {512}})
    ->ComputeStatistics("min", fastest);
#endif

// The derivation alone, which the block frame runs once per block whatever the block size.
void PacketDerivation(benchmark::State& state)
{
    flushDenormals();
    dovrasen::Parameters record;
    record.model = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(record);
        auto packet = dovrasen::makeCoefficientPacket(record, 48000.0, false);
        benchmark::DoNotOptimize(packet);
    }
}

BENCHMARK(PacketDerivation)->ArgName("family")->DenseRange(0, 4)->ComputeStatistics("min", fastest);

} // namespace

BENCHMARK_MAIN();
