// Cost of the engine side of one processor block. Reported as nanoseconds per stereo frame.
//
// EngineBlock puts the record in force every block (the packet derived and applied) and renders
// the block in place, as the block frame does when a parameter changed; EngineBlockReusingPacket
// renders with the packet in force, as it does when nothing changed (the processor's test of that
// is its own). VELMOR_BENCH_FIELDS drives an engine from before its interface through its fields,
// as the processor then did (a baseline of bench/run.sh).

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

#ifdef VELMOR_BENCH_FIELDS
void prepare(dovrasen::ReverbEngine& engine, double hostRate, const dovrasen::Parameters& record)
{
    engine.sampleRate = dovrasen::clampSampleRate(hostRate);
    engine.algorithm.reset();
    engine.algorithm.apply(dovrasen::makeCoefficientPacket(engine.parameters, engine.sampleRate, false));
    engine.parameters = record;
    engine.algorithm.apply(dovrasen::makeCoefficientPacket(engine.parameters, engine.sampleRate, false));
}

void setParameters(dovrasen::ReverbEngine& engine, const dovrasen::Parameters& record)
{
    engine.parameters = record;
    engine.algorithm.apply(dovrasen::makeCoefficientPacket(engine.parameters, engine.sampleRate, false));
}

void process(dovrasen::ReverbEngine& engine, float* left, float* right, int numSamples, dovrasen::BlockLevels& levels)
{
    engine.algorithm.render(left, right, numSamples, false, levels);
}
#else
void prepare(dovrasen::ReverbEngine& engine, double hostRate, const dovrasen::Parameters& record)
{
    engine.prepare(hostRate, record);
}

void setParameters(dovrasen::ReverbEngine& engine, const dovrasen::Parameters& record)
{
    engine.setParameters(record);
}

void process(dovrasen::ReverbEngine& engine, float* left, float* right, int numSamples, dovrasen::BlockLevels& levels)
{
    engine.process(left, right, numSamples, false, levels);
}
#endif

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
        record.model = model;
        prepare(*engine, hostRate, record);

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

        if (!reusePacket)
            setParameters(*engine, record);
        dovrasen::BlockLevels levels;
        process(*engine, left.data(), right.data(), blockSize, levels);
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

BENCHMARK(EngineBlockReusingPacket)
    ->ArgNames({"family", "rate", "block"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {44100, 48000, 96000, 192000}, {16, 32, 64, 512, 4096}})
    ->ComputeStatistics("min", fastest);

BENCHMARK(EngineSilenceAfterTail)
    ->ArgNames({"family", "rate", "block"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {48000}, {512}})
    ->ComputeStatistics("min", fastest);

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
