/*
 * Tests DovrasenAudioProcessor's block frame: how raw parameter values become the engine's units,
 * what prepareToPlay stores, how processBlock treats each channel layout, when coefficients are
 * recomputed, how denormals are handled, how meters behave, what tail length is reported, and that
 * processing neither allocates nor locks. Most tests build a fresh processor, prepare it, push
 * buffers through process(), and then read the engine's algorithm state, the peak meters or the
 * parameters directly. setRaw stores into a parameter's raw atomic, so out-of-range values reach
 * readParameters unchanged.
 */
#include "../support/RealtimeCheck.h"
#include "ParameterTestSupport.h"
#include "engine/ReverbEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <random>

#if defined(__SSE__)
 #include <xmmintrin.h>
#endif

namespace
{
using testsupport::setValue;

// Writes the raw value with no range conversion, so cases can feed values such as −150 dB or a
// model of 5.
void setRaw (DovrasenAudioProcessor& processor, const char* id, float value)
{
    processor.valueTreeState.getRawParameterValue (id)->store (value);
}

// Every channel is filled with the same value.
juce::AudioBuffer<float> constantBuffer (int channels, int samples, float value)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, samples);
    return buffer;
}

// A fresh, empty MIDI buffer is used for each block.
void process (DovrasenAudioProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

TEST (ReadParameters, ConvertsRawValuesToTheEnginesUnits)
{
    DovrasenAudioProcessor processor;
    const auto defaults = processor.readParameters();
    EXPECT_FLOAT_EQ (defaults.predelayMs, 24.0f);
    EXPECT_FLOAT_EQ (defaults.decaySeconds, 2.4f);
    EXPECT_FLOAT_EQ (defaults.size, 0.62f);
    EXPECT_FLOAT_EQ (defaults.dampingHz, 7200.0f);
    EXPECT_FLOAT_EQ (defaults.lowCutHz, 120.0f);
    EXPECT_FLOAT_EQ (defaults.diffusion, 0.78f);
    EXPECT_FLOAT_EQ (defaults.width, 1.0f);
    EXPECT_FLOAT_EQ (defaults.mix, 1.0f);   // the parameter's default is 100 %
    // 0 dB is exact unity gain, hence an exact comparison.
    EXPECT_EQ (defaults.outputGain, 1.0f);
    EXPECT_EQ (defaults.model, 0);
    EXPECT_EQ (defaults.intensity, 5);
    EXPECT_FALSE (defaults.freeze);

    struct Case
    {
        const char* id;
        float raw;
        float (*field) (const dovrasen::Parameters&);
        float expected;
    };
    const auto predelay = [] (const dovrasen::Parameters& p) { return p.predelayMs; };
    const auto decay = [] (const dovrasen::Parameters& p) { return p.decaySeconds; };
    const auto gain = [] (const dovrasen::Parameters& p) { return p.outputGain; };
    const auto size = [] (const dovrasen::Parameters& p) { return p.size; };
    const auto model = [] (const dovrasen::Parameters& p) { return (float) p.model; };
    const auto intensity = [] (const dovrasen::Parameters& p) { return (float) p.intensity; };
    const auto freeze = [] (const dovrasen::Parameters& p) { return p.freeze ? 1.0f : 0.0f; };

    // The cases trace each conversion. Output −100 dB and below gives 0; above that the gain is
    // 10^(dB/20), for example 6 dB gives 1.9952623. Decay is clamped to 0.15–20 s and predelay to
    // 0–250 ms. Size is divided by 100 without clamping. Models 5 and −1 fall back to 0, and
    // halves go to the even neighbour (2.5 gives 2, 3.5 gives 4). Intensity is the raw value plus
    // one. Freeze is on only above 0.5.
    const Case cases[] = {
        { "output", -100.0f, gain, 0.0f },
        { "output", -150.0f, gain, 0.0f },
        { "output", 0.0f, gain, 1.0f },
        { "output", 6.0f, gain, 1.9952623f },
        { "output", -99.9f, gain, std::pow (10.0f, -99.9f * 0.05f) },
        { "decay", 0.1f, decay, 0.15f },
        { "decay", 25.0f, decay, 20.0f },
        { "predelay", -5.0f, predelay, 0.0f },
        { "predelay", 300.0f, predelay, 250.0f },
        { "size", 62.0f, size, 0.62f },
        { "size", 150.0f, size, 1.5f },
        { "model", 0.0f, model, 0.0f },
        { "model", 3.0f, model, 3.0f },
        { "model", 5.0f, model, 0.0f },
        { "model", -1.0f, model, 0.0f },
        { "model", 2.5f, model, 2.0f },
        { "model", 3.5f, model, 4.0f },
        { "intensity", 0.0f, intensity, 1.0f },
        { "intensity", 9.0f, intensity, 10.0f },
        { "intensity", 12.0f, intensity, 13.0f },   // clamped later, by the derivation
        { "freeze", 0.5f, freeze, 0.0f },
        { "freeze", 0.51f, freeze, 1.0f },
    };

    for (const auto& c : cases)
    {
        // A fresh processor for each case, so one case's raw value cannot leak into the next.
        DovrasenAudioProcessor p;
        setRaw (p, c.id, c.raw);
        EXPECT_FLOAT_EQ (c.field (p.readParameters()), c.expected) << c.id << " " << c.raw;
    }
}

TEST (Prepare, ClampsTheRateAndPicksTheRateReduction)
{
    struct Case
    {
        double hostRate;
        double storedRate;
        int decimation;
    };
    // Rates are clamped to 8000–192000 Hz. The decimation factor is 2 up to 48 kHz, 4 at 96 kHz
    // and 8 at 192 kHz; 6000 Hz is raised to 8000 and gets 2.
    const Case cases[] = { { 44100.0, 44100.0, 2 }, { 48000.0, 48000.0, 2 }, { 96000.0, 96000.0, 4 }, { 192000.0, 192000.0, 8 }, { 200000.0, 192000.0, 8 }, { 384000.0, 192000.0, 8 }, { 6000.0, 8000.0, 2 } };

    for (const auto& c : cases)
    {
        DovrasenAudioProcessor processor;
        processor.prepareToPlay (c.hostRate, 512);
        EXPECT_EQ (processor.frame.engine->sampleRate(), c.storedRate) << c.hostRate;
        EXPECT_EQ (processor.frame.engine->algorithm().coefficients.decimationFactor, c.decimation) << c.hostRate;
    }
}

TEST (Prepare, LoadsTheCurrentParametersAndZeroesTheMeters)
{
    DovrasenAudioProcessor processor;
    setValue (processor, "predelay", 100.0f);
    processor.frame.peakMeters[1][0].store (0.7f);
    processor.prepareToPlay (48000.0, 256);

    EXPECT_FLOAT_EQ (processor.frame.engine->parameters().predelayMs, 100.0f);
    // Predelay is counted at the decimated rate: 100 ms at 48000 Hz with decimation 2 is 0.1 ×
    // 24000 = 2400 samples.
    EXPECT_EQ (processor.frame.engine->algorithm().coefficients.predelaySamples, 2400);
    // The meter set before the prepare must read zero after it.
    EXPECT_EQ (processor.frame.peakMeters[1][0].load(), 0.0f);
}

TEST (Prepare, TwiceEqualsOnceAndCutsTheTail)
{
    auto impulse = constantBuffer (2, 4096, 0.0f);
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);

    DovrasenAudioProcessor once;
    once.prepareToPlay (48000.0, 4096);

    DovrasenAudioProcessor twice;
    twice.prepareToPlay (48000.0, 4096);
    process (twice, impulse);
    twice.prepareToPlay (48000.0, 4096);
    twice.prepareToPlay (48000.0, 4096);

    // A processor that has rung with an impulse and was then prepared twice must equal one
    // prepared once, byte for byte across the whole algorithm state. So a prepare must clear every
    // buffer, and repeating it must change nothing.
    EXPECT_EQ (std::memcmp (&once.frame.engine->algorithm(), &twice.frame.engine->algorithm(), sizeof (once.frame.engine->algorithm())), 0);
}

TEST (BlockFrame, AnImpulseReverberatesAndTheTailRingsOn)
{
    DovrasenAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    auto block = constantBuffer (2, 512, 0.0f);
    block.setSample (0, 0, 1.0f);
    block.setSample (1, 0, 1.0f);
    process (processor, block);

    double tailEnergy = 0.0;
    // 40 blocks of 512 samples at 48 kHz is 20480 samples; the energy measured is in the last of
    // them.
    for (int i = 0; i < 40; ++i)   // about 0.4 s later
    {
        block.clear();
        process (processor, block);
    }
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 512; ++s)
        {
            ASSERT_TRUE (std::isfinite (block.getSample (c, s)));
            tailEnergy += block.getSample (c, s) * block.getSample (c, s);
        }
    // Any energy above this small floor shows the tail is still ringing; every sample must also be
    // finite.
    EXPECT_GT (tailEnergy, 1.0e-8);
}

TEST (BlockFrame, OneChannelDuplicatesTheLeftInputAndWritesOnlyChannelZero)
{
    DovrasenAudioProcessor mono;
    // Mono in and mono out must be accepted as a layout.
    ASSERT_TRUE (mono.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } }));
    mono.prepareToPlay (48000.0, 256);
    DovrasenAudioProcessor stereo;
    stereo.prepareToPlay (48000.0, 256);

    juce::Random random (7);
    for (int block = 0; block < 20; ++block)
    {
        auto monoBuffer = constantBuffer (1, 256, 0.0f);
        auto stereoBuffer = constantBuffer (2, 256, 0.0f);
        for (int s = 0; s < 256; ++s)
        {
            const auto x = random.nextFloat() - 0.5f;
            monoBuffer.setSample (0, s, x);
            stereoBuffer.setSample (0, s, x);
            stereoBuffer.setSample (1, s, x);
        }
        process (mono, monoBuffer);
        process (stereo, stereoBuffer);

        for (int s = 0; s < 256; ++s)
            ASSERT_EQ (monoBuffer.getSample (0, s), stereoBuffer.getSample (0, s)) << block << " " << s;
    }
    // The right input is a copy of the left, so both of its input meters read the same.
    EXPECT_EQ (mono.frame.peakMeters[0][0].load(), mono.frame.peakMeters[0][1].load());
}

TEST (BlockFrame, OutputsWithoutInputsComeOutSilent)
{
    // A host that runs a layout the plug-in refused: one input, two outputs.
    struct PermissiveProcessor : DovrasenAudioProcessor
    {
        // Accepts every layout, so the one-in, two-out layout that the real processor refuses can
        // be set.
        bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
    };

    PermissiveProcessor processor;
    ASSERT_TRUE (processor.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::stereo() } }));
    ASSERT_EQ (processor.getTotalNumInputChannels(), 1);
    ASSERT_EQ (processor.getTotalNumOutputChannels(), 2);
    processor.prepareToPlay (48000.0, 128);

    auto buffer = constantBuffer (2, 128, 0.25f);
    process (processor, buffer);
    for (int s = 0; s < 128; ++s)
        ASSERT_EQ (buffer.getSample (1, s), 0.0f) << s;
    EXPECT_FLOAT_EQ (processor.frame.peakMeters[0][1].load(), 0.0f);   // the cleared channel is the right input
}

TEST (BlockFrame, UnchangedParametersLeaveTheCoefficientsAlone)
{
    DovrasenAudioProcessor processor;
    processor.prepareToPlay (44100.0, 64);
    auto buffer = constantBuffer (2, 64, 0.1f);
    process (processor, buffer);
    // The hash and the coefficients after the first block are the baseline that an unchanged block
    // must keep.
    const auto hash = processor.frame.engine->algorithm().appliedHash;
    const auto coefficients = processor.frame.engine->algorithm().coefficients;

    process (processor, buffer);
    EXPECT_EQ (processor.frame.engine->algorithm().appliedHash, hash);
    EXPECT_EQ (std::memcmp (&coefficients, &processor.frame.engine->algorithm().coefficients, sizeof (coefficients)), 0);

    setValue (processor, "decay", 5.0f);
    process (processor, buffer);
    // A new decay value must lead to a new packet and so a new hash.
    EXPECT_NE (processor.frame.engine->algorithm().appliedHash, hash);
}

// Blocks with unchanged parameters keep the packet in force; a prepare at another rate must still
// leave the packet of the new rate in force for them.
TEST (BlockFrame, UnchangedParametersAfterAPrepareAtAnotherRateUseTheNewRate)
{
    DovrasenAudioProcessor processor;
    processor.prepareToPlay (44100.0, 64);
    auto buffer = constantBuffer (2, 64, 0.1f);
    process (processor, buffer);

    processor.prepareToPlay (96000.0, 64);
    process (processor, buffer);
    process (processor, buffer);

    // The packet expected is the one the current parameters make at the clamped new rate. Its hash
    // and decimation factor 4 must be in force, not those left from 44.1 kHz.
    const auto expected = dovrasen::makeCoefficientPacket (processor.readParameters(), dovrasen::clampSampleRate (96000.0), false);
    EXPECT_EQ (processor.frame.engine->algorithm().appliedHash, expected.hash);
    EXPECT_EQ (processor.frame.engine->algorithm().coefficients.decimationFactor, 4);
}

// The floating-point control register, and its bits that flush denormals, which the block frame sets.
#if defined(__SSE__)
std::uint64_t floatingPointControl()
{
    return _mm_getcsr();
}
void setFloatingPointControl (std::uint64_t value) { _mm_setcsr ((unsigned int) value); }
constexpr std::uint64_t flushBits = 0x8040;   // MXCSR: flush to zero, denormals are zero
#elif defined(__aarch64__)
std::uint64_t floatingPointControl()
{
    std::uint64_t value = 0;
    asm volatile("mrs %0, fpcr"
                 : "=r"(value));
    return value;
}
void setFloatingPointControl (std::uint64_t value) { asm volatile("msr fpcr, %0"
                                                                  :
                                                                  : "r"(value)); }
constexpr std::uint64_t flushBits = std::uint64_t { 1 } << 24;   // FPCR: flush to zero
#endif

#if defined(__SSE__) || defined(__aarch64__)
// Denormals are flushed inside the block whatever the host's setting, and the host's setting is
// what it was afterwards: with the dry signal alone, a denormal input comes out as zero.
TEST (BlockFrame, FlushesDenormalsAndLeavesTheHostsSettingAsItWas)
{
    DovrasenAudioProcessor processor;
    setValue (processor, "mix", 0.0f);
    processor.prepareToPlay (48000.0, 64);

    const auto hostSetting = floatingPointControl();
    for (const auto hostFlushes : { false, true })
    {
        SCOPED_TRACE (hostFlushes);
        // The host's register is kept except for the flush bits, which are forced off in the first
        // pass and on in the second.
        const auto before = (hostSetting & ~flushBits) | (hostFlushes ? flushBits : 0);
        setFloatingPointControl (before);
        // 1e-40 is below the smallest normal float, so every input sample is subnormal. With the
        // mix at 0 only the dry path reaches the output, which must read 0.
        auto buffer = constantBuffer (2, 64, 1.0e-40f);
        process (processor, buffer);
        // The register must be exactly what the host set before the block.
        EXPECT_EQ (floatingPointControl(), before);
        EXPECT_EQ (buffer.getSample (0, 63), 0.0f);
        EXPECT_EQ (buffer.getSample (1, 63), 0.0f);
    }
    // Puts back the register this process had before the test.
    setFloatingPointControl (hostSetting);
}

// A tail that decays into silence stays cheap: while it dies away, no value the engine keeps is
// ever subnormal (which would cost many times a normal one on most processors), however the host
// sets its floating-point unit.
TEST (BlockFrame, ATailDecaysIntoSilenceWithoutASubnormalInTheEngine)
{
    const auto hostSetting = floatingPointControl();
    // Flushing is switched off for the test, so only the block frame's own handling can keep
    // subnormals out.
    setFloatingPointControl (hostSetting & ~flushBits);

    DovrasenAudioProcessor processor;
    setValue (processor, "decay", 0.15f);
    processor.prepareToPlay (48000.0, 512);
    // A reference to the engine's live state, read again after each block.
    const auto& state = processor.frame.engine->algorithm();
    auto subnormalsIn = [] (const float* values, std::size_t count) {
        return std::count_if (values, values + count, [] (float v) { return std::fpclassify (v) == FP_SUBNORMAL; });
    };

    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    for (int block = 0; block < 1000; ++block)   // a tenth of a second of noise, ten seconds of silence
    {
        auto buffer = constantBuffer (2, 512, 0.0f);
        // Noise only in the first 10 blocks (5120 samples, about 0.1 s), and each sample goes to
        // one channel in turn. The other 990 blocks are silence.
        for (int s = 0; block < 10 && s < 512; ++s)
            buffer.setSample (s % 2, s, noise (random));
        process (processor, buffer);

        // Counts subnormals across every delay line, diffuser and predelay line, and the filter,
        // decimation and held-wet states.
        const auto subnormals = subnormalsIn (state.lines, std::size (state.lines))
                                + subnormalsIn (&state.diffuserLines[0][0], std::size (state.diffuserLines) * std::size (state.diffuserLines[0]))
                                + subnormalsIn (&state.predelayLines[0][0], std::size (state.predelayLines) * std::size (state.predelayLines[0]))
                                + subnormalsIn (state.dampState, std::size (state.dampState)) + subnormalsIn (state.lowCutIn, 2)
                                + subnormalsIn (state.lowCutOut, 2) + subnormalsIn (state.decimationSum, 2) + subnormalsIn (state.heldWet, 2);
        ASSERT_EQ (subnormals, 0) << "after block " << block;
    }
    // After about ten seconds of silence the held wet value must be exactly 0.
    EXPECT_EQ (state.heldWet[0], 0.0f);   // the tail has died away
    setFloatingPointControl (hostSetting);
}
#endif

TEST (Meters, LevelAndPeaksArePublishedEveryBlock)
{
    struct Case
    {
        float input;
        float wetMeter;
    };
    // The wet meter is capped at 1, so an input of 2.0 reads 1.0 there, while the peak meters read
    // the full 2.0.
    for (const auto c : { Case { 0.5f, 0.5f }, Case { 2.0f, 1.0f } })
    {
        DovrasenAudioProcessor processor;
        processor.prepareToPlay (48000.0, 256);
        auto buffer = constantBuffer (2, 256, c.input);
        process (processor, buffer);
        EXPECT_FLOAT_EQ (processor.valueTreeState.getParameter ("wetMeter")->getValue(), c.wetMeter);
        EXPECT_FLOAT_EQ (processor.frame.peakMeters[0][0].load(), c.input);
        EXPECT_FLOAT_EQ (processor.frame.peakMeters[0][1].load(), c.input);
    }
}

TEST (Meters, BypassedSilenceAndEmptyBlocksDecayByTheBlockFactor)
{
    DovrasenAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    // Bypass is set after the prepare, and the meters still follow the signal while bypassed.
    setValue (processor, "bypass", 1.0f);

    auto loud = constantBuffer (2, 256, 0.5f);
    process (processor, loud);
    for (auto& pair : processor.frame.peakMeters)
        for (auto& meter : pair)
            EXPECT_FLOAT_EQ (meter.load(), 0.5f);
    EXPECT_FLOAT_EQ (processor.valueTreeState.getParameter ("wetMeter")->getValue(), 0.5f);

    auto silent = constantBuffer (2, 256, 0.0f);
    process (processor, silent);
    // A silent block decays each meter by the factor 0.86, so 0.5 becomes 0.43.
    EXPECT_FLOAT_EQ (processor.frame.peakMeters[0][0].load(), 0.5f * 0.86f);
    EXPECT_FLOAT_EQ (processor.frame.peakMeters[1][1].load(), 0.5f * 0.86f);

    juce::AudioBuffer<float> empty (2, 0);
    process (processor, empty);
    // A block of zero samples decays the meters too: 0.43 × 0.86 = 0.3698.
    EXPECT_FLOAT_EQ (processor.frame.peakMeters[0][1].load(), 0.5f * 0.86f * 0.86f);
    // After the empty block the wet meter reads exactly 0.
    EXPECT_EQ (processor.valueTreeState.getParameter ("wetMeter")->getValue(), 0.0f);
}

TEST (TailLength, ReadsFreezeDecayAndPredelayFromTheParameters)
{
    // The formula itself is the engine's (tested there); this checks what the processor feeds it.
    DovrasenAudioProcessor processor;
    setRaw (processor, "decay", 20.0f);
    setRaw (processor, "predelay", 250.0f);
    // The expected 23.6 s comes from the engine's formula applied to a 20 s decay and 250 ms
    // predelay, both set raw.
    EXPECT_NEAR (processor.getTailLengthSeconds(), 23.6, 1.0e-6);

    setRaw (processor, "freeze", 1.0f);
    // With freeze on, the tail is reported as infinite.
    EXPECT_TRUE (std::isinf (processor.getTailLengthSeconds()));
}

TEST (Realtime, TheCheckSeesAllocationsAndLocks)
{
    std::mutex mutex;
    testsupport::ScopedRealtimeCheck check;
    ::operator delete (::operator new (16));   // a direct call cannot be optimised away
    {
        std::lock_guard<std::mutex> lock (mutex);
    }
    // At least one, since the check may also see other calls made in its scope.
    EXPECT_GE (check.violations().allocations, 1);
    EXPECT_GE (check.violations().locks, 1);
}

TEST (Realtime, ProcessBlockNeitherAllocatesNorLocks)
{
    // Every control except bypass, model and the meter. The model is fixed for each processor by
    // family.
    const char* automated[] = { "predelay", "decay", "size", "damping", "lowcut", "diffusion", "width", "mix", "output", "intensity", "freeze" };
    std::mt19937 random (11);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (int family = 0; family < 5; ++family)
        {
            DovrasenAudioProcessor processor;
            setValue (processor, "model", (float) family);
            processor.prepareToPlay (rate, 512);
            auto buffer = constantBuffer (2, 512, 0.0f);

            for (int block = 0; block < 8; ++block)
            {
                for (const auto* id : automated)   // every block changes every control
                    testsupport::parameter (processor, id).setValueNotifyingHost (unit (random));
                for (int s = 0; s < 512; ++s)
                    buffer.setSample (s % 2, s, unit (random) - 0.5f);

                juce::MidiBuffer midi;
                // The check covers only processBlock; the parameter changes and buffer filling
                // before it are not counted.
                testsupport::ScopedRealtimeCheck check;
                processor.processBlock (buffer, midi);
                const auto v = check.violations();
                ASSERT_EQ (v.allocations, 0) << rate << " family " << family;
                ASSERT_EQ (v.locks, 0) << rate << " family " << family;
            }
        }
}
}   // namespace
