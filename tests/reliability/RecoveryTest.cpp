#include "ReliabilitySupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace
{
using namespace reliability;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// A host that runs layouts the plug-in refuses.
struct PermissiveProcessor : DovrasenAudioProcessor
{
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
};

// Non-finite input never reaches the reverb: the engine replaces a non-finite group average with 0.
// Only the dry share of the very samples that were not finite is not finite; every other sample,
// in the same block and after it, is finite at once, and the reverb goes on ringing.
TEST (Recovery, NonFiniteInputSpoilsOnlyItsOwnSamples)
{
    struct Case
    {
        const char* name;
        float value;
        int every;   // every n-th sample of the bad blocks is bad; 1 = whole blocks
    };
    const Case cases[] = { { "NaN blocks", nan, 1 }, { "+inf blocks", inf, 1 }, { "-inf blocks", -inf, 1 }, { "single NaNs", nan, 97 }, { "single infs", inf, 89 }, { "mixed", -inf, 3 } };

    for (const auto& c : cases)
        for (const float mix : { 100.0f, 35.0f })
            for (const double rate : { 44100.0, 96000.0, 384000.0 })
            {
                DovrasenAudioProcessor processor;
                setValue (processor, kestrune::paramid::mix, mix);
                processor.prepareToPlay (rate, 256);

                std::vector<std::vector<float>> audio (2, std::vector<float> (256));
                juce::MidiBuffer midi;
                RealtimeTally realtime;
                PeakBound bound;
                bound.observe (processor.frame.engine->algorithm().coefficients);
                float lateEnergy = 0.0f;
                const auto context = std::string (c.name) + ", mix " + std::to_string ((int) mix) + " % at "
                                     + std::to_string ((int) rate);

                for (int block = 0; block < 400; ++block)
                {
                    fillNoise (audio[0].data(), 256, (std::uint32_t) block * 2u);
                    fillNoise (audio[1].data(), 256, (std::uint32_t) block * 2u + 1u);
                    const auto bad = block >= 20 && block < 30;
                    if (bad)
                        for (int s = 0; s < 256; s += c.every)
                            audio[(size_t) (s % 2)][(size_t) s] = c.value;
                    const auto input = audio;

                    BlockView view (audio, 0, 256);
                    realtime.process (processor, view.get(), midi);

                    for (int ch = 0; ch < 2; ++ch)
                        for (int s = 0; s < 256; ++s)
                        {
                            const auto in = input[(size_t) ch][(size_t) s];
                            const auto out = audio[(size_t) ch][(size_t) s];
                            if (! std::isfinite (in))
                                continue;
                            ASSERT_TRUE (std::isfinite (out)) << context << ", block " << block << " sample " << s;
                            ASSERT_LE (std::abs (out), bound.forInputPeak (1.0f)) << context;
                            if (block >= 390)
                                lateEnergy += out * out;
                        }
                }

                EXPECT_GT (lateEnergy, 1.0f) << context;   // still reverberating
                EXPECT_TRUE (realtime.clean()) << context;
            }
}

// Finite input far beyond full scale must not drive the engine into infinities it cannot leave:
// once such input stops and its tail has died away, the output is finite again.
TEST (Recovery, HugeFiniteInputDoesNotLeaveTheEngineBroken)
{
    for (const float level : { 1.0e6f, 1.0e20f, 1.0e37f, std::numeric_limits<float>::max() })
    {
        DovrasenAudioProcessor processor;
        setValue (processor, kestrune::paramid::decay, 0.15f);   // a short tail
        processor.prepareToPlay (48000.0, 512);

        std::vector<std::vector<float>> audio (2, std::vector<float> (512));
        juce::MidiBuffer midi;

        for (int block = 0; block < 20; ++block)
        {
            fillNoise (audio[0].data(), 512, (std::uint32_t) block, level);
            fillNoise (audio[1].data(), 512, (std::uint32_t) block + 100u, level);
            BlockView view (audio, 0, 512);
            processor.processBlock (view.get(), midi);
        }

        // Ten seconds of ordinary audio: far longer than the tail.
        SampleScan late;
        for (int block = 0; block < 1000; ++block)
        {
            fillNoise (audio[0].data(), 512, (std::uint32_t) block + 7u);
            fillNoise (audio[1].data(), 512, (std::uint32_t) block + 9u);
            BlockView view (audio, 0, 512);
            processor.processBlock (view.get(), midi);
            if (block >= 900)
                late.add (view.get());
        }

        EXPECT_EQ (late.nonFinite, 0) << "after input at " << level;
        EXPECT_GT (late.peak, 0.0f) << "after input at " << level;
        EXPECT_LE (late.peak, 4.0f) << "after input at " << level;
    }
}

// The host changes the rate without releasing; a prepare cuts the tail at once, and the engine
// runs at the new rate.
TEST (Recovery, PrepareWithANewRateCutsTheTailAndRunsAtThatRate)
{
    const double rates[] = { 44100.0, 96000.0, 8000.0, 384000.0, 48000.0, 192000.0, 88200.0, 44100.0 };

    DovrasenAudioProcessor processor;
    kestrune::writeFactoryProgram (processor.valueTreeState, kestrune::findFactoryProgram ("CATHEDRAL"));
    std::vector<std::vector<float>> audio (2, std::vector<float> (300));
    juce::MidiBuffer midi;
    RealtimeTally realtime;

    for (size_t i = 0; i < std::size (rates); ++i)
    {
        const auto rate = rates[i];
        processor.prepareToPlay (rate, 300);   // in the middle of the previous rate's tail
        EXPECT_EQ (processor.frame.engine->sampleRate(), dovrasen::clampSampleRate (rate));
        EXPECT_EQ (processor.frame.engine->algorithm().coefficients.decimationFactor, rate <= 48000.0 ? 2 : (rate <= 96000.0 ? 4 : 8));

        // Silence right after the prepare comes out silent: nothing of the old tail is left.
        for (auto& channel : audio)
            std::fill (channel.begin(), channel.end(), 0.0f);
        BlockView silent (audio, 0, 300);
        realtime.process (processor, silent.get(), midi);
        SampleScan scan;
        scan.add (silent.get());
        EXPECT_EQ (scan.peak, 0.0f) << rate;

        // Then noise, ending in the middle of a group, so the next prepare meets a partial group too.
        SampleScan played;
        for (int block = 0; block < 200; ++block)
        {
            fillNoise (audio[0].data(), 300, (std::uint32_t) (i * 1000 + (size_t) block));
            fillNoise (audio[1].data(), 300, (std::uint32_t) (i * 1000 + (size_t) block + 500));
            BlockView view (audio, 0, block == 199 ? 299 : 300);
            realtime.process (processor, view.get(), midi);
            played.add (view.get());
        }
        EXPECT_TRUE (played.clean()) << rate;
        EXPECT_GT (played.peak, 0.01f) << rate;
    }

    EXPECT_TRUE (realtime.clean());
}

// Blocks of no samples, or with no channels, change nothing: a run with them interleaved gives the
// same output, bit for bit, as one without.
TEST (Recovery, EmptyBlocksChangeNothing)
{
    for (const int channels : { 1, 2 })
    {
        DovrasenAudioProcessor plain, interrupted;
        useLayout (plain, channels);
        useLayout (interrupted, channels);
        for (auto* p : { &plain, &interrupted })
        {
            kestrune::writeFactoryProgram (p->valueTreeState, 31);
            p->prepareToPlay (96000.0, 128);
        }

        std::vector<std::vector<float>> a ((size_t) channels, std::vector<float> (127)), b = a;
        juce::MidiBuffer midi;
        RealtimeTally realtime;

        for (int block = 0; block < 300; ++block)
        {
            for (int ch = 0; ch < channels; ++ch)
                fillNoise (a[(size_t) ch].data(), 127, (std::uint32_t) (block * 2 + ch));
            b = a;

            BlockView plainView (a, 0, 127);
            plain.processBlock (plainView.get(), midi);

            BlockView empty (b, 0, 0);
            realtime.process (interrupted, empty.get(), midi);
            juce::AudioBuffer<float> noChannels (0, 64);
            realtime.process (interrupted, noChannels, midi);
            BlockView view (b, 0, 127);
            realtime.process (interrupted, view.get(), midi);
            BlockView emptyAfter (b, 127, 0);
            realtime.process (interrupted, emptyAfter.get(), midi);

            ASSERT_EQ (a, b) << channels << " channels, block " << block;
        }

        EXPECT_EQ (std::memcmp (&plain.frame.engine->algorithm(), &interrupted.frame.engine->algorithm(), sizeof (plain.frame.engine->algorithm())), 0);
        EXPECT_TRUE (realtime.clean());
    }
}

// Output channels without an input are cleared before the engine runs, so whatever the host left in
// them never reaches the output: with one input and two outputs the second channel is the reverb's
// right side of a silent right input; channels beyond the second stay silent.
TEST (Recovery, OutputChannelsWithoutInputsAreClearedFirst)
{
    for (const double rate : { 44100.0, 192000.0 })
        for (const int blockSize : { 1, 64, 4096 })
        {
            PermissiveProcessor oneToTwo;
            ASSERT_TRUE (oneToTwo.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::stereo() } }));
            PermissiveProcessor twoToFour;
            ASSERT_TRUE (twoToFour.setBusesLayout ({ { juce::AudioChannelSet::stereo() }, { juce::AudioChannelSet::quadraphonic() } }));
            DovrasenAudioProcessor reference;   // stereo, fed a silent right channel
            for (juce::AudioProcessor* p : { (juce::AudioProcessor*) &oneToTwo, (juce::AudioProcessor*) &twoToFour,
                                             (juce::AudioProcessor*) &reference })
                p->prepareToPlay (rate, blockSize);

            const auto length = (int) (rate * 0.5);
            std::vector<std::vector<float>> left (1, std::vector<float> ((size_t) length));
            fillNoise (left[0].data(), length, 77u);

            std::vector<std::vector<float>> mono { left[0], std::vector<float> ((size_t) length, nan) };
            std::vector<std::vector<float>> quad { left[0], std::vector<float> ((size_t) length),
                                                   std::vector<float> ((size_t) length, inf),
                                                   std::vector<float> ((size_t) length, nan) };
            std::vector<std::vector<float>> stereo { left[0], std::vector<float> ((size_t) length) };

            juce::MidiBuffer midi;
            RealtimeTally realtime;
            for (int start = 0; start < length; start += blockSize)
            {
                const auto n = std::min (blockSize, length - start);
                float* monoPointers[] = { mono[0].data() + start, mono[1].data() + start };
                juce::AudioBuffer<float> monoBlock (monoPointers, 2, n);
                realtime.process (oneToTwo, monoBlock, midi);

                float* quadPointers[] = { quad[0].data() + start, quad[1].data() + start, quad[2].data() + start,
                                          quad[3].data() + start };
                juce::AudioBuffer<float> quadBlock (quadPointers, 4, n);
                realtime.process (twoToFour, quadBlock, midi);

                BlockView stereoBlock (stereo, start, n);
                reference.processBlock (stereoBlock.get(), midi);
            }

            const auto context = std::to_string ((int) rate) + " Hz, blocks of " + std::to_string (blockSize);
            EXPECT_EQ (mono[0], stereo[0]) << context;
            EXPECT_EQ (mono[1], stereo[1]) << context;
            EXPECT_EQ (quad[0], stereo[0]) << context;
            EXPECT_EQ (quad[1], stereo[1]) << context;
            EXPECT_EQ (quad[2], std::vector<float> ((size_t) length)) << context;
            EXPECT_EQ (quad[3], std::vector<float> ((size_t) length)) << context;
            EXPECT_TRUE (realtime.clean()) << context;
        }
}
}   // namespace
