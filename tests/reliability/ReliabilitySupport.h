#pragma once

#include "../plugin/ParameterTestSupport.h"
#include "../support/RealtimeCheck.h"
#include "PluginCore/ParameterTable.h"
#include "PluginProcessor/FactoryPrograms.h"
#include "PluginProcessor/PluginProcessor.h"
#include "engine/ReverbEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

// Driving the processor the way a host does, with every processBlock call checked for real-time
// safety and every output sample checked for NaN, infinity, subnormals and its magnitude.
namespace reliability
{
inline constexpr double allRates[] = { 8000.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 };
inline constexpr int allBlockSizes[] = { 1, 7, 64, 512, 4096 };

// A bound for the output's peak while white noise of peak A (uniform, rms A/√3) plays, worked out
// from the coefficients in force. A stable engine stays far below it (the factory programs reach
// less than a tenth of it); a runaway loop (a gain of 1 or more, a matrix that is not orthogonal, a
// write into the wrong line) passes it within the two seconds of a render.
//
// out = (dry × in + mix × wet) × outputGain with dry + mix = 1. The wet pair is
// 3.5 × (earlyLevel × early + tank taps), spread by the width: mid + width × side is at most
// max(1, width) times the larger side.
// - early: four taps weighted 0.46, 0.29, 0.18, 0.12 (1.05) of the low-cut signal, whose impulse
//   response sums to at most 2 in magnitude: at most 2.1 A;
// - tank: every line is fed 0.32 × the diffused input (the rate-reduction average, the low cut and
//   the allpass diffusers do not raise its rms) and keeps its feedback gain g per pass; the mixing
//   matrix is orthogonal, so noise builds up to 1/√(1 − g²) of what one pass brings, with the
//   largest g of the eight the worst case (the decay rate is the same in every line). A tap sum (at
//   most five lines at 0.22, or four at 0.25) is then at most 1.1 line rms even if the lines were
//   fully correlated;
// - the wet rms is at most 3.5 × max(1, width) × (earlyLevel × 2.1 A + 1.1 × 0.32 × A/√3 / √(1 − g²)),
//   and a noise peak stays within 6 rms (a normal deviate passes 6σ once in 5 × 10^8 samples).
struct PeakBound
{
    float largestFeedbackGain = 0.0f;
    float earlyLevel = 0.0f;
    float width = 0.0f;
    float outputGain = 0.0f;

    // Energy built up under earlier coefficients stays in the lines, so a bound for a run with changing
    // coefficients takes the largest of each.
    void observe (const dovrasen::aaxdsp::CoefficientPacket& c)
    {
        for (const auto g : c.feedbackGain)
            largestFeedbackGain = std::max (largestFeedbackGain, g);
        earlyLevel = std::max (earlyLevel, c.earlyLevel);
        width = std::max (width, c.width);
        outputGain = std::max (outputGain, c.outputGain);
    }

    float forInputPeak (float a) const
    {
        const auto g = (double) largestFeedbackGain;
        const auto lineRms = 0.32 * (a / std::sqrt (3.0)) / std::sqrt (1.0 - g * g);
        const auto wetRms = 3.5 * std::max (1.0, (double) width) * (earlyLevel * 2.1 * a + 1.1 * lineRms);
        return (float) (outputGain * std::max ((double) a, 6.0 * wetRms));
    }
};

// What scanning a block of output found.
struct SampleScan
{
    long nonFinite = 0;
    long subnormal = 0;
    float peak = 0.0f;

    void add (const float* samples, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto x = samples[i];
            if (! std::isfinite (x))
                ++nonFinite;
            else
            {
                if (std::fpclassify (x) == FP_SUBNORMAL)
                    ++subnormal;
                peak = std::max (peak, std::abs (x));
            }
        }
    }

    void add (const juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            add (buffer.getReadPointer (c), buffer.getNumSamples());
    }

    bool clean() const { return nonFinite == 0 && subnormal == 0; }

    // Adds one block's counts and returns the block's own peak over the bound for a full-scale
    // input (the bound moves with the coefficients from block to block).
    float addBlock (const juce::AudioBuffer<float>& block, const PeakBound& bound)
    {
        SampleScan blockScan;
        blockScan.add (block);
        nonFinite += blockScan.nonFinite;
        subnormal += blockScan.subnormal;
        peak = std::max (peak, blockScan.peak);
        return blockScan.peak / bound.forInputPeak (1.0f);
    }
};

// Counts real-time violations over many processBlock calls.
struct RealtimeTally
{
    long allocations = 0;
    long locks = 0;
    long calls = 0;

    void process (DovrasenAudioProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        testsupport::ScopedRealtimeCheck check;
        processor.processBlock (buffer, midi);
        const auto v = check.violations();
        allocations += v.allocations;
        locks += v.locks;
        ++calls;
    }

    bool clean() const { return allocations == 0 && locks == 0; }
};

// Uniform white noise at full scale, a different sequence per channel and seed.
inline void fillNoise (float* samples, int count, std::uint32_t seed, float amplitude = 1.0f)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-amplitude, amplitude);
    for (int i = 0; i < count; ++i)
        samples[i] = distribution (generator);
}

// A buffer of `channels` channels viewing [start, start + count) of separate channel arrays. Refers
// to the arrays (no allocation), so it can be made and handed to processBlock in a checked region.
class BlockView
{
public:
    BlockView (std::vector<std::vector<float>>& channels, int start, int count)
        : pointers { channels[0].data() + start, channels.size() > 1 ? channels[1].data() + start : nullptr },
          buffer (pointers, (int) channels.size(), count)
    {
    }

    juce::AudioBuffer<float>& get() { return buffer; }

private:
    float* pointers[2];
    juce::AudioBuffer<float> buffer;
};

inline void useLayout (DovrasenAudioProcessor& processor, int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    if (! processor.setBusesLayout ({ { set }, { set } }))
        throw std::runtime_error ("layout refused");
}

using testsupport::parameter;
using testsupport::rawValue;
using testsupport::setValue;

inline juce::MemoryBlock saveState (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void restoreState (juce::AudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}
}   // namespace reliability
