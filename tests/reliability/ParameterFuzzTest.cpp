/*
 * Drives the processor's parameters with host-like and hostile input and checks that the audio
 * stays finite, bounded and free of allocations and locks. The input covers random normalised
 * values set between and inside sub-blocks, values set from a second thread while blocks run,
 * every model, intensity, freeze and bypass combination, and text read back or garbage text fed to
 * each parameter. The processing tests share one pattern: process through RealtimeTally, feed the
 * engine's coefficients to PeakBound, and scan the output with SampleScan for non-finite or
 * subnormal samples and a peak within the bound. Each test prints a count of what it exercised.
 */
#include "ReliabilitySupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>

namespace
{
using namespace reliability;

// A normalised value as hosts send them: mostly inside [0, 1], sometimes exactly at an end, and
// sometimes outside it or not a number at all.
float hostValue (std::mt19937& random)
{
    // Ends of the range, values just inside and far outside it, negative zero, the smallest
    // subnormal, NaN and both infinities.
    static constexpr float odd[] = { 0.0f, 1.0f, -1.0f, 2.0f, -0.0f, 1.0e-30f, 0.99999994f, 1.0e30f, -1.0e30f,
                                     std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min() };
    // A quarter of the draws take one of these; the rest are uniform in [0, 1).
    if (random() % 4 == 0)
        return odd[random() % std::size (odd)];
    return std::uniform_real_distribution<float> (0.0f, 1.0f) (random);
}

// Looks up each id in kestrune::paramid::all, in that order, so for a given seed an index always
// names the same parameter.
std::vector<juce::AudioProcessorParameter*> allParameters (DovrasenAudioProcessor& processor)
{
    std::vector<juce::AudioProcessorParameter*> parameters;
    for (const auto* id : kestrune::paramid::all)
        parameters.push_back (&parameter (processor, id));
    return parameters;
}

struct FuzzTally
{
    long parameterSets = 0;
    long blocks = 0;
};

// One processor through many host blocks, each processed as random sub-blocks (some empty), with
// random values set on random parameters before every sub-block. Every output sample is checked.
void fuzzBetweenBlocks (std::uint32_t seed, FuzzTally& tally)
{
    std::mt19937 random (seed);
    // The seed alone picks the rate and a channel count of 1 or 2, so a failure replays from the
    // seed shown in its context.
    const auto rate = allRates[random() % std::size (allRates)];
    const int channels = 1 + (int) (random() % 2);
    constexpr int hostBlock = 512;

    DovrasenAudioProcessor processor;
    useLayout (processor, channels);
    processor.prepareToPlay (rate, hostBlock);
    const auto parameters = allParameters (processor);

    std::vector<std::vector<float>> audio ((size_t) channels, std::vector<float> (hostBlock));
    juce::MidiBuffer midi;
    RealtimeTally realtime;
    PeakBound bound;
    // The bound is fed the coefficients before any processing and after each sub-block, so it sees
    // each setting the engine ran with.
    bound.observe (processor.frame.engine->algorithm().coefficients);
    // Sub-block lengths run from 0 to 160, so empty sub-blocks occur and a 512-sample host block
    // always takes at least four calls.
    std::uniform_int_distribution<int> subBlock (0, 160);

    for (int block = 0; block < 150; ++block)
    {
        for (int ch = 0; ch < channels; ++ch)
            fillNoise (audio[(size_t) ch].data(), hostBlock, seed * 31u + (std::uint32_t) (block * 2 + ch));

        for (int start = 0; start < hostBlock;)
        {
            // Zero to three parameter changes come before each sub-block, so values change in the
            // middle of a host block.
            for (int n = (int) (random() % 4); n > 0; --n)
            {
                parameters[random() % parameters.size()]->setValueNotifyingHost (hostValue (random));
                ++tally.parameterSets;
            }

            // The min keeps the last sub-block inside the host block, and start reaching 512 ends
            // the loop.
            const auto length = std::min (subBlock (random), hostBlock - start);
            // The view processes the audio vectors in place, so the scan after the loop reads the
            // output.
            BlockView view (audio, start, length);
            realtime.process (processor, view.get(), midi);
            bound.observe (processor.frame.engine->algorithm().coefficients);
            start += length;
            ++tally.blocks;
        }

        SampleScan scan;
        for (const auto& channel : audio)
            scan.add (channel.data(), hostBlock);

        const auto context = "seed " + std::to_string (seed) + " at " + std::to_string ((int) rate) + " Hz, block "
                             + std::to_string (block);
        ASSERT_TRUE (scan.clean()) << context << ": " << scan.nonFinite << " non-finite, " << scan.subnormal << " subnormal";
        // forInputPeak(1.0f) treats the input noise as peaking at full scale.
        ASSERT_LE (scan.peak, bound.forInputPeak (1.0f)) << context;
        ASSERT_TRUE (realtime.clean()) << context;

        // The tail length must stay a positive number whatever values the parameters hold.
        const auto tail = processor.getTailLengthSeconds();
        ASSERT_FALSE (std::isnan (tail)) << context;
        ASSERT_GT (tail, 0.0) << context;
    }
}

TEST (ParameterFuzz, RandomValuesBetweenAndInsideBlocksKeepTheOutputFiniteAndBounded)
{
    FuzzTally tally;
    for (std::uint32_t seed = 1; seed <= 24; ++seed)
        fuzzBetweenBlocks (seed, tally);

    std::printf ("[ fuzz     ] %ld parameter sets over %ld blocks\n", tally.parameterSets, tally.blocks);
}

// A host thread automates every parameter with host-style values while the audio thread processes.
TEST (ParameterFuzz, ValuesSetFromAnotherThreadWhileBlocksRun)
{
    // Each channel count gets a fresh processor and its own host thread.
    for (const int channels : { 2, 1 })
    {
        DovrasenAudioProcessor processor;
        useLayout (processor, channels);
        processor.prepareToPlay (48000.0, 256);
        const auto parameters = allParameters (processor);

        std::atomic<bool> done { false };
        std::atomic<long> sets { 0 };
        // With no pause until done is raised, this thread sets values and reads the tail length
        // while every block runs.
        std::thread host ([&] {
            std::mt19937 random (5u + (unsigned) channels);
            while (! done.load())
            {
                parameters[random() % parameters.size()]->setValueNotifyingHost (hostValue (random));
                processor.getTailLengthSeconds();
                ++sets;
            }
        });

        std::vector<std::vector<float>> audio ((size_t) channels, std::vector<float> (256));
        juce::MidiBuffer midi;
        RealtimeTally realtime;
        PeakBound bound;
        SampleScan scan;
        // The largest value addBlock returns over all blocks; the test requires it to stay at or
        // below 1.
        float worstRatio = 0.0f;

        for (int block = 0; block < 1500; ++block)
        {
            for (int ch = 0; ch < channels; ++ch)
                fillNoise (audio[(size_t) ch].data(), 256, (std::uint32_t) (block * 2 + ch));

            BlockView view (audio, 0, 256);
            realtime.process (processor, view.get(), midi);
            // The coefficients are observed after each block, since the host thread may have
            // changed them during it.
            bound.observe (processor.frame.engine->algorithm().coefficients);

            worstRatio = std::max (worstRatio, scan.addBlock (view.get(), bound));
        }

        // done is raised only after all blocks. join waits for the host thread before the
        // processor and parameters it uses go out of scope.
        done = true;
        host.join();

        EXPECT_TRUE (scan.clean()) << scan.nonFinite << " non-finite, " << scan.subnormal << " subnormal";
        EXPECT_LE (worstRatio, 1.0f);
        EXPECT_TRUE (realtime.clean()) << realtime.allocations << " allocations, " << realtime.locks << " locks";
        std::printf ("[ fuzz     ] %ld parameter sets from a host thread during 1500 blocks (%d channel%s)\n",
                     sets.load(), channels, channels == 1 ? "" : "s");
    }
}

// Every algorithm with every macro, frozen or not, bypassed or not.
TEST (ParameterFuzz, EveryChoiceKeepsTheOutputFiniteAndBounded)
{
    long renders = 0;
    // Three rates times every model, intensity, freeze and bypass choice, each with a new
    // processor.
    for (const double rate : { 8000.0, 48000.0, 192000.0 })
        for (int model = 0; model < (int) kestrune::modelChoiceNames.size(); ++model)
            for (int intensity = 0; intensity < (int) kestrune::intensityChoiceNames.size(); ++intensity)
                for (const bool freeze : { false, true })
                    for (const bool bypass : { false, true })
                    {
                        DovrasenAudioProcessor processor;
                        auto set = [&] (const char* id, float value) { setValue (processor, id, value); };
                        // Model and intensity are set by index before prepareToPlay, so the engine
                        // is prepared with them already in place.
                        set (kestrune::paramid::model, (float) model);
                        set (kestrune::paramid::intensity, (float) intensity);
                        set (kestrune::paramid::decay, 20.0f);   // the longest build-up
                        set (kestrune::paramid::output, 12.0f);
                        processor.prepareToPlay (rate, 512);

                        // Noise first, so a frozen tank holds something; then the switches.
                        const auto length = (int) (rate * 0.25);
                        std::vector<std::vector<float>> audio (2, std::vector<float> ((size_t) length));
                        fillNoise (audio[0].data(), length, 1u);
                        fillNoise (audio[1].data(), length, 2u);
                        juce::MidiBuffer midi;
                        RealtimeTally realtime;
                        PeakBound bound;
                        SampleScan scan;
                        // Pass 0 plays noise before the switches are touched. Pass 1 sets freeze
                        // and bypass and plays different noise, so the switches act on a tank that
                        // already holds sound.
                        for (int pass = 0; pass < 2; ++pass)
                        {
                            if (pass == 1)
                            {
                                set (kestrune::paramid::freeze, freeze ? 1.0f : 0.0f);
                                set (kestrune::paramid::bypass, bypass ? 1.0f : 0.0f);
                                fillNoise (audio[0].data(), length, 3u);
                                fillNoise (audio[1].data(), length, 4u);
                            }
                            for (int start = 0; start < length; start += 512)
                            {
                                BlockView view (audio, start, std::min (512, length - start));
                                realtime.process (processor, view.get(), midi);
                                bound.observe (processor.frame.engine->algorithm().coefficients);
                                scan.add (view.get());
                            }
                        }
                        ++renders;

                        const auto context = std::string (kestrune::modelChoiceNames[(size_t) model]) + " "
                                             + kestrune::intensityChoiceNames[(size_t) intensity] + " at "
                                             + std::to_string ((int) rate) + (freeze ? " frozen" : "") + (bypass ? " bypassed" : "");
                        ASSERT_TRUE (scan.clean()) << context;
                        ASSERT_LE (scan.peak, bound.forInputPeak (1.0f)) << context;
                        ASSERT_TRUE (realtime.clean()) << context;
                    }

    std::printf ("[ fuzz     ] %ld choice renders\n", renders);
}

// A value's text, read back as a host would read typed text, gives the same text again.
TEST (ParameterFuzz, TextsReadBackToTheSameText)
{
    DovrasenAudioProcessor processor;
    long checked = 0;

    for (const auto* id : kestrune::paramid::all)
    {
        auto& p = parameter (processor, id);
        // 2001 evenly spaced normalised values, from 0 through 0.0005 steps up to 1, both ends
        // included.
        for (int step = 0; step <= 2000; ++step)
        {
            const auto value = (float) step / 2000.0f;
            const auto text = p.getText (value, 128);
            const auto readBack = p.getValueForText (text);
            ASSERT_TRUE (readBack >= 0.0f && readBack <= 1.0f) << id << " \"" << text << "\"";

            // Typed text is read as a plain number in the parameter's unit, so a value shown in kHz
            // reads as that many hertz and lands on the bottom of the range.
            auto expected = text;
            // For example, "7.2 kHz" reads as 7.2, so the expected text is what the parameter
            // shows for 7.2 Hz after conversion to its range.
            if (text.endsWith (" kHz"))
                expected = p.getText (p.convertTo0to1 (text.getFloatValue()), 128);

            // Texts are compared rather than values, so a read-back that lands on a nearby value
            // with the same displayed text still passes.
            EXPECT_EQ (p.getText (readBack, 128), expected) << id << " at " << value;
            ++checked;
        }
    }

    std::printf ("[ fuzz     ] %ld text round trips\n", checked);
}

// Whatever a host hands over as text yields a usable value or none (NaN, which the wrappers refuse),
// and processing goes on.
TEST (ParameterFuzz, GarbageTextGivesAUsableValueOrNone)
{
    // Empty and blank text, NaN and infinity spellings, huge, tiny and hex numbers, malformed
    // numbers, non-ASCII UTF-8 bytes, and words alone or mixed with numbers.
    const char* texts[] = { "", " ", "abc", "nan", "NaN", "inf", "-inf", "1e30", "-1e30", "1e-45", "0x7f800000",
                            "99999999999999999999999", "-", ".", "12.5.3 s", "\xc3\xa9\xe2\x82\xac", "Live", "On",
                            "off", "yes", "10 Immense", "Studio 5000 Hall" };
    DovrasenAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    std::vector<std::vector<float>> audio (2, std::vector<float> (64));
    juce::MidiBuffer midi;
    RealtimeTally realtime;

    for (const auto* id : kestrune::paramid::all)
        for (const auto* text : texts)
        {
            auto& p = parameter (processor, id);
            const auto value = p.getValueForText (juce::String::fromUTF8 (text));
            // NaN means the text gave no value. The parameter then keeps what it held, and only
            // its current text is checked.
            if (! std::isnan (value))
            {
                EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << id << " \"" << text << "\"";
                p.setValueNotifyingHost (value);
            }
            // Every parameter must still show non-empty text for whatever value it now holds.
            EXPECT_FALSE (p.getText (p.getValue(), 128).isEmpty()) << id << " \"" << text << "\"";

            fillNoise (audio[0].data(), 64, 1u);
            fillNoise (audio[1].data(), 64, 2u);
            BlockView view (audio, 0, 64);
            realtime.process (processor, view.get(), midi);
            // A fresh scan for each text, so a failure names the parameter and text that produced
            // the block.
            SampleScan scan;
            scan.add (view.get());
            ASSERT_TRUE (scan.clean()) << id << " \"" << text << "\"";
        }

    // Allocations and locks are tallied over every call and checked once at the end.
    EXPECT_TRUE (realtime.clean());
}
}   // namespace
