#include "RenderGrid.h"
#include "ReliabilitySupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace
{
using namespace reliability;

constexpr double signalSeconds = 2.0;

struct GridCase
{
    int program;
    double rate;
    int channels;
    int blockSize;
};

std::string describe (const GridCase& c)
{
    return std::string (kestrune::factoryPrograms[(size_t) c.program].name) + " at " + std::to_string ((int) c.rate)
           + " Hz, " + (c.channels == 1 ? "mono" : "stereo") + ", blocks of " + std::to_string (c.blockSize);
}

struct Render
{
    SampleScan signal;   // the output while the noise plays
    SampleScan tail;   // the output after it, if any was rendered
    RealtimeTally realtime;
    float peakBound = 0.0f;
    double tailLength = 0.0;   // what the processor reported, seconds
    double secondsTo60dB = -1.0;   // after the signal ends, to the last block above -60 dB
    bool keptFalling = false;   // to -120 dB, or to digital silence when asked
    std::string tailProblem;
};

// The tail is watched in windows of this many blocks: long enough that the tank's modulation and
// echo density cannot make a later window louder than an earlier one while the decay goes on.
int tailWindowBlocks (double rate, double tailLength, int blockSize)
{
    return std::max (1, (int) (rate * std::max (0.05, tailLength / 4.0)) / blockSize);
}

enum class RingOut
{
    no,
    to120dB,
    toSilence
};

// Two seconds of full-scale noise through one factory program; then, when asked, silence until the
// output has fallen 60 dB below its peak, and on while it keeps falling, to 120 dB below its peak
// or to digital silence.
Render render (const GridCase& c, RingOut ringOut)
{
    Render result;

    DovrasenAudioProcessor processor;
    useLayout (processor, c.channels);
    kestrune::writeFactoryProgram (processor.valueTreeState, c.program);
    processor.prepareToPlay (c.rate, c.blockSize);
    result.tailLength = processor.getTailLengthSeconds();
    PeakBound bound;
    bound.observe (processor.frame.engine->algorithm().coefficients);
    result.peakBound = bound.forInputPeak (1.0f);

    const auto length = (int) (c.rate * signalSeconds);
    std::vector<std::vector<float>> audio ((size_t) c.channels, std::vector<float> ((size_t) length));
    for (int ch = 0; ch < c.channels; ++ch)
        fillNoise (audio[(size_t) ch].data(), length, (std::uint32_t) (c.program * 7919 + ch * 104729 + c.blockSize));

    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += c.blockSize)
    {
        BlockView block (audio, start, std::min (c.blockSize, length - start));
        result.realtime.process (processor, block.get(), midi);
        result.signal.add (block.get());
    }

    if (ringOut == RingOut::no)
        return result;

    // Silence, block by block, each block's peak remembered.
    const auto peak = result.signal.peak;
    const auto threshold = peak * 0.001f;   // -60 dB
    const auto farBelow = ringOut == RingOut::toSilence ? 0.0f : peak * 1.0e-6f;   // -120 dB, or silence
    const auto deadline = result.tailLength + 1.0;
    const auto blockSeconds = c.blockSize / c.rate;
    const auto windowBlocks = tailWindowBlocks (c.rate, result.tailLength, c.blockSize);
    // Digital silence comes when the last state falls below the smallest normal float, about 760 dB
    // under full scale; the decay time sets the pace (about 60 dB per decay time of the lowest band).
    const auto limitSeconds = deadline + 20.0 * result.tailLength;

    std::vector<std::vector<float>> silence ((size_t) c.channels, std::vector<float> ((size_t) c.blockSize));
    float windowPeak = 0.0f, previousWindowPeak = -1.0f;
    int blocksInWindow = 0;
    long lastLoudBlock = -1;

    for (long n = 0;; ++n)
    {
        const auto seconds = (double) (n + 1) * blockSeconds;
        for (auto& channel : silence)
            std::fill (channel.begin(), channel.end(), 0.0f);

        BlockView block (silence, 0, c.blockSize);
        result.realtime.process (processor, block.get(), midi);

        SampleScan scan;
        scan.add (block.get());
        result.tail.nonFinite += scan.nonFinite;
        result.tail.subnormal += scan.subnormal;
        result.tail.peak = std::max (result.tail.peak, scan.peak);
        if (! scan.clean())
            return result;

        if (scan.peak > threshold)
            lastLoudBlock = n;

        if (seconds > deadline)
        {
            // After the deadline the output must stay 60 dB down and keep falling, window by window.
            if (scan.peak > threshold)
            {
                result.tailProblem = "still above -60 dB after " + std::to_string (seconds) + " s";
                break;
            }

            windowPeak = std::max (windowPeak, scan.peak);
            if (++blocksInWindow == windowBlocks)
            {
                if (windowPeak <= farBelow)
                {
                    result.keptFalling = true;
                    break;
                }
                if (previousWindowPeak >= 0.0f && windowPeak >= previousWindowPeak)
                {
                    result.tailProblem = "stopped falling at " + std::to_string (seconds) + " s, at "
                                         + std::to_string (20.0 * std::log10 (windowPeak / peak)) + " dB";
                    break;
                }
                previousWindowPeak = windowPeak;
                windowPeak = 0.0f;
                blocksInWindow = 0;
            }
        }

        if (seconds > limitSeconds)
        {
            result.tailProblem = "still sounding after " + std::to_string (seconds) + " s";
            break;
        }
    }

    result.secondsTo60dB = (double) (lastLoudBlock + 1) * blockSeconds;
    return result;
}

class RenderGrid : public ::testing::TestWithParam<double>
{
};

// Every program, both layouts and every block size of the grid at one rate: clean, bounded output,
// and no allocation or lock in processBlock. In CI a representative part of the grid runs (see
// RenderGrid.h); --full-grid runs all of it.
TEST_P (RenderGrid, OutputStaysFiniteNormalAndBounded)
{
    const auto rate = GetParam();
    const auto scope = renderGridScope();
    long renders = 0;

    for (int program = 0; program < (int) kestrune::factoryPrograms.size(); ++program)
        for (const int channels : { 1, 2 })
            for (const int blockSize : allBlockSizes)
            {
                if (! scope.includes (program, channels, blockSize))
                    continue;

                const GridCase c { program, rate, channels, blockSize };
                const auto r = render (c, RingOut::no);
                ++renders;

                ASSERT_EQ (r.signal.nonFinite, 0) << describe (c);
                ASSERT_EQ (r.signal.subnormal, 0) << describe (c);
                ASSERT_LE (r.signal.peak, r.peakBound) << describe (c);
                ASSERT_TRUE (r.realtime.clean()) << describe (c) << ": " << r.realtime.allocations << " allocations, "
                                                 << r.realtime.locks << " locks";
            }

    std::printf ("[ grid     ] %ld renders at %d Hz (%s)\n", renders, (int) rate, scope.name);
    EXPECT_GT (renders, 0);
}

// Every program at this rate rings out after the noise (freeze off, blocks of 512): 60 dB down
// within the reported tail length plus a second, then falling window by window, to digital silence
// where the scope asks for it (RenderGrid.h).
TEST_P (RenderGrid, TailFallsSixtyDecibelsWithinTheReportedLengthAndKeepsFalling)
{
    const auto rate = GetParam();
    const auto toSilence = renderGridScope().ringsOutToSilence (rate);
    long renders = 0;
    double worstMargin = 1.0e9;
    const char* worstProgram = "";
    double loudest = 0.0;   // relative to the bound
    const char* loudestProgram = "";

    for (int program = 0; program < (int) kestrune::factoryPrograms.size(); ++program)
    {
        const GridCase c { program, rate, 2, 512 };
        const auto r = render (c, toSilence ? RingOut::toSilence : RingOut::to120dB);
        ++renders;

        ASSERT_TRUE (r.signal.clean() && r.tail.clean()) << describe (c);
        ASSERT_LE (std::max (r.signal.peak, r.tail.peak), r.peakBound) << describe (c);
        ASSERT_TRUE (r.realtime.clean()) << describe (c);
        EXPECT_TRUE (r.keptFalling) << describe (c) << ": " << r.tailProblem;
        EXPECT_LE (r.secondsTo60dB, r.tailLength + 1.0) << describe (c);

        const auto margin = r.tailLength + 1.0 - r.secondsTo60dB;
        if (margin < worstMargin)
        {
            worstMargin = margin;
            worstProgram = kestrune::factoryPrograms[(size_t) program].name;
        }
        if (r.signal.peak / r.peakBound > loudest)
        {
            loudest = r.signal.peak / r.peakBound;
            loudestProgram = kestrune::factoryPrograms[(size_t) program].name;
        }
    }

    std::printf ("[ grid     ] %ld tails at %d Hz, each to %s; least margin %.2f s (%s); loudest output %.3f of its bound (%s)\n",
                 renders, (int) rate, toSilence ? "digital silence" : "-120 dB", worstMargin, worstProgram, loudest,
                 loudestProgram);
}

INSTANTIATE_TEST_SUITE_P (AllRates, RenderGrid, ::testing::ValuesIn (allRates),
                          [] (const ::testing::TestParamInfo<double>& rate) { return std::to_string ((int) rate.param) + "Hz"; });
}   // namespace
