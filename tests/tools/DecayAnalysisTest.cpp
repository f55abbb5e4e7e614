/*
 * Checks measureEnergyDecay and measureSpectrogram against signals whose answers are known in
 * advance. decayingSignal builds noise or a constant under an exponential envelope with a chosen
 * 60 dB decay time. sine builds a tone in one channel that may start late. The decay tests compare
 * T30, the fit bounds and the curve against -60·t/D, and check what happens with truncated,
 * silent, flat and empty input. The spectrogram tests check frame and bin geometry and where the
 * peak falls. They also compare every cell with a direct DFT of the same Hann-windowed stretch of
 * the summed channels, normalised to the loudest cell.
 */
#include "render/DecayAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
using namespace kestrune::render;

// An envelope falling 60 dB over decaySeconds, on independent noise in each channel or on a constant.
juce::AudioBuffer<float> decayingSignal (double decaySeconds, double lengthSeconds, double sampleRate, bool noise,
                                         std::initializer_list<int> activeChannels = { 0, 1 })
{
    juce::AudioBuffer<float> buffer (2, (int) std::lround (lengthSeconds * sampleRate));
    buffer.clear();
    // A fixed seed makes the noise identical on every run, so the tolerances below hold
    // deterministically.
    juce::Random random (20240611);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // Amplitude 10^(-3·i/(D·fs)): at i = D·fs it is 10^-3, -60 dB in energy. For example, D =
        // 2 s at 48 kHz reaches -60 dB at sample 96000.
        const auto envelope = std::pow (10.0, -3.0 * i / (decaySeconds * sampleRate));
        // Channels left out of activeChannels keep the zeros written by clear().
        for (auto channel : activeChannels)
            buffer.setSample (channel, i, (float) (envelope * (noise ? 2.0 * random.nextDouble() - 1.0 : 1.0)));
    }
    return buffer;
}

juce::AudioBuffer<float> sine (double hertz, double lengthSeconds, double sampleRate, int channel, double startSeconds = 0.0)
{
    juce::AudioBuffer<float> buffer (2, (int) std::lround (lengthSeconds * sampleRate));
    buffer.clear();
    // Samples before startSeconds stay zero. Phase is counted from sample 0, not from the onset.
    for (int i = (int) std::lround (startSeconds * sampleRate); i < buffer.getNumSamples(); ++i)
        buffer.setSample (channel, i, (float) std::sin (2.0 * juce::MathConstants<double>::pi * hertz * i / sampleRate));
    return buffer;
}

int loudestBin (const Spectrogram& spectrogram, int frame)
{
    int loudest = 0;
    // The strict comparison keeps the lower bin on a tie.
    for (int bin = 1; bin < spectrogram.numBins; ++bin)
        if (spectrogram.at (frame, bin) > spectrogram.at (frame, loudest))
            loudest = bin;
    return loudest;
}

TEST (EnergyDecay, NoiseWithAKnownDecayGivesThatT30)
{
    struct Case
    {
        double decaySeconds;
        double sampleRate;
    };

    // Decays from 0.3 s to 7.5 s at three rates, each allowed a 5 % error. The length 1.3·D + 0.2
    // gives, for example, 0.59 s for D = 0.3.
    for (const auto c : { Case { 0.3, 48000.0 }, Case { 2.4, 44100.0 }, Case { 7.5, 96000.0 } })
    {
        // Long enough that cutting the tail off does not bend the curve above -35 dB.
        const auto signal = decayingSignal (c.decaySeconds, 1.3 * c.decaySeconds + 0.2, c.sampleRate, true);
        const auto decay = measureEnergyDecay (signal, c.sampleRate);
        EXPECT_NEAR (decay.t30Seconds, c.decaySeconds, 0.05 * c.decaySeconds) << "decay " << c.decaySeconds << " s";
    }
}

TEST (EnergyDecay, ResponseCutOffTooEarlyGivesNoT30)
{
    constexpr double sampleRate = 48000.0, decaySeconds = 2.0;

    // Cut after 36 dB of decay, the curve still plunges through -35 dB at its end.
    const auto cut = measureEnergyDecay (decayingSignal (decaySeconds, 0.6 * decaySeconds, sampleRate, true), sampleRate);
    EXPECT_LT (cut.decibels.back(), -35.0f);
    // A T30 of 0.0 is how the measurement reports that no fit was possible.
    EXPECT_EQ (cut.t30Seconds, 0.0);

    // After 51 dB the bend stays out of the fitted range.
    const auto longEnough = measureEnergyDecay (decayingSignal (decaySeconds, 0.85 * decaySeconds, sampleRate, true), sampleRate);
    EXPECT_NEAR (longEnough.t30Seconds, decaySeconds, 0.05 * decaySeconds);
}

TEST (EnergyDecay, PureExponentialGivesTheExactCurveFromEveryChannel)
{
    constexpr double sampleRate = 48000.0, decaySeconds = 1.5;

    // The same decay in channel 0 alone, in channel 1 alone, or in both must give the same curve,
    // since the curve is normalised to its start.
    for (const auto channels : { std::initializer_list<int> { 0 }, std::initializer_list<int> { 1 }, std::initializer_list<int> { 0, 1 } })
    {
        const auto signal = decayingSignal (decaySeconds, 2.0 * decaySeconds, sampleRate, false, channels);
        const auto decay = measureEnergyDecay (signal, sampleRate);

        ASSERT_EQ (decay.decibels.size(), (size_t) signal.getNumSamples());
        EXPECT_EQ (decay.sampleRate, sampleRate);
        // The curve is normalised so that it starts at 0 dB.
        EXPECT_NEAR (decay.decibels[0], 0.0f, 1e-4f);
        for (auto seconds : { 0.1, 0.5, 0.8, 1.0 })
        {
            const auto index = (size_t) std::lround (seconds * sampleRate);
            // A constant under the envelope gives exactly -60·t/D. For example, with D = 1.5 s the
            // curve is at -20 dB at 0.5 s.
            EXPECT_NEAR (decay.decibels[index], -60.0 * seconds / decaySeconds, 0.01) << "at " << seconds << " s";
        }

        EXPECT_NEAR (decay.t30Seconds, decaySeconds, 0.001 * decaySeconds);
        // The fitted line's intercept at t = 0 matches the true curve's 0 dB start.
        EXPECT_NEAR (decay.fitDecibelsAtZero, 0.0, 0.01);
        // The fit runs from the -5 dB point, 1.5·5/60 = 0.125 s, to the -35 dB point, 0.875 s,
        // each found within one sample.
        EXPECT_NEAR (decay.fitStartSeconds, decaySeconds * 5.0 / 60.0, 1.0 / sampleRate);
        EXPECT_NEAR (decay.fitEndSeconds, decaySeconds * 35.0 / 60.0, 1.0 / sampleRate);
    }
}

TEST (EnergyDecay, CurvesThatNeverFall35DecibelsHaveNoT30AndStayFinite)
{
    constexpr double sampleRate = 48000.0;

    // All-zero input has no energy to normalise by. Every value must still be finite and no lower
    // than the -200 dB floor.
    juce::AudioBuffer<float> silence (2, 4800);
    silence.clear();

    // The last of 1000 equal samples still holds 1/1000 of the energy: -30 dB.
    juce::AudioBuffer<float> shortBurst (1, 1000);
    juce::FloatVectorOperations::fill (shortBurst.getWritePointer (0), 0.5f, 1000);

    for (const auto* signal : { &silence, &shortBurst })
    {
        const auto decay = measureEnergyDecay (*signal, sampleRate);
        ASSERT_EQ (decay.decibels.size(), (size_t) signal->getNumSamples());
        EXPECT_EQ (decay.t30Seconds, 0.0);
        for (auto value : decay.decibels)
            ASSERT_TRUE (std::isfinite (value) && value <= 0.0f && value >= -200.0f);
    }

    // A buffer with no samples gives an empty curve rather than failing.
    EXPECT_EQ (measureEnergyDecay (juce::AudioBuffer<float> (2, 0), sampleRate).decibels.size(), 0u);
}

TEST (EnergyDecay, SilentTailIsFlooredNotInfinite)
{
    // Two unit impulses, one per channel, at samples 0 and 10. From sample 5 on, half the total
    // energy remains, which is -3.01 dB. After sample 10 none remains and the floor applies.
    juce::AudioBuffer<float> impulse (2, 1000);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 10, 1.0f);

    const auto decay = measureEnergyDecay (impulse, 48000.0);
    EXPECT_NEAR (decay.decibels[5], -3.0103f, 1e-3f);   // half the energy is still to come
    EXPECT_EQ (decay.decibels[11], -200.0f);
    EXPECT_EQ (decay.decibels.back(), -200.0f);
}

TEST (Spectrogram, FramesAndBinsFollowTheTransformSize)
{
    constexpr double sampleRate = 44100.0;
    const auto signal = sine (1000.0, 1.0, sampleRate, 0);

    for (auto order : { 8, 10, 12 })
    {
        // For example, order 10 gives a 1024-sample window, 513 bins and a hop of 256.
        const auto size = 1 << order;
        const auto spectrogram = measureSpectrogram (signal, sampleRate, order);
        EXPECT_EQ (spectrogram.numBins, size / 2 + 1);
        EXPECT_DOUBLE_EQ (spectrogram.hertzPerBin, sampleRate / size);
        // The hop is a quarter of the window.
        EXPECT_DOUBLE_EQ (spectrogram.secondsPerFrame, size / 4 / sampleRate);
        // Frame centres cover the whole signal, the last one no more than a hop past its end.
        EXPECT_LE ((spectrogram.numFrames - 1) * (size / 4), signal.getNumSamples() - 1);
        EXPECT_GT (spectrogram.numFrames * (size / 4), signal.getNumSamples() - 1);
        EXPECT_EQ (spectrogram.decibels.size(), (size_t) spectrogram.numFrames * (size_t) spectrogram.numBins);
    }
}

TEST (Spectrogram, SinePeaksInItsBinInEitherChannel)
{
    struct Case
    {
        double sampleRate;
        int order;
        double hertz;
        int channel;
    };

    // The last case, 4687.5 Hz, lies exactly on bin 100, since 48000/1024 = 46.875 Hz per bin.
    for (const auto c : { Case { 48000.0, 10, 1000.0, 0 }, Case { 44100.0, 8, 5000.0, 1 }, Case { 96000.0, 12, 440.0, 0 },
                          Case { 48000.0, 10, 46.875 * 100, 1 } })
    {
        const auto spectrogram = measureSpectrogram (sine (c.hertz, 1.0, c.sampleRate, c.channel), c.sampleRate, c.order);
        // For example, 1000 Hz at 46.875 Hz per bin rounds to bin 21.
        const auto expectedBin = (int) std::lround (c.hertz / spectrogram.hertzPerBin);

        // Frames wholly inside the signal.
        const auto framesPerWindow = 4;
        for (int frame = framesPerWindow; frame < spectrogram.numFrames - framesPerWindow; ++frame)
        {
            ASSERT_EQ (loudestBin (spectrogram, frame), expectedBin) << c.hertz << " Hz, frame " << frame;
            // Cells are relative to the loudest cell, so the tone's bin sits within 1 dB of 0 in
            // every interior frame.
            ASSERT_GT (spectrogram.at (frame, expectedBin), -1.0f);
            // Twelve bins either side must be more than 50 dB down. Every case's peak bin is at
            // least 19 and at most 117 bins below the top bin, so both indices stay in range.
            ASSERT_LT (spectrogram.at (frame, expectedBin + 12), -50.0f);
            ASSERT_LT (spectrogram.at (frame, expectedBin - 12), -50.0f);
        }
    }
}

// Each frame against a direct DFT of the same periodic-Hann-windowed stretch of the channels' sum:
// catches a transform that is wrongly ordered, scaled or read, at every bin and not just the peak.
TEST (Spectrogram, MatchesADirectTransformOfEachWindowedFrame)
{
    constexpr double sampleRate = 48000.0, pi = juce::MathConstants<double>::pi;
    // 0.03 s (1440 samples) of stereo noise decaying fast, with a quarter-amplitude 3 kHz tone
    // added to channel 0. The sum has both broadband and tonal content.
    auto signal = decayingSignal (0.05, 0.03, sampleRate, true);
    signal.addFrom (0, 0, sine (3000.0, 0.03, sampleRate, 0), 0, 0, signal.getNumSamples(), 0.25f);

    // Small orders keep the direct DFT cheap, since its cost is frames × bins × window size.
    for (auto order : { 4, 7, 9 })
    {
        const auto size = 1 << order, hop = size / 4;
        const auto spectrogram = measureSpectrogram (signal, sampleRate, order);
        ASSERT_EQ (spectrogram.numBins, size / 2 + 1);

        std::vector<double> power ((size_t) spectrogram.numFrames * (size_t) spectrogram.numBins);
        for (int frame = 0; frame < spectrogram.numFrames; ++frame)
            for (int bin = 0; bin < spectrogram.numBins; ++bin)
            {
                std::complex<double> sum;
                for (int i = 0; i < size; ++i)
                {
                    // Frame centres fall at frame·hop. Samples before the start or past the end
                    // count as zero, as the frame-count test implies.
                    const auto index = frame * hop - size / 2 + i;
                    if (index < 0 || index >= signal.getNumSamples())
                        continue;
                    const auto sample = (double) signal.getSample (0, index) + (double) signal.getSample (1, index);
                    // Periodic Hann: divided by size, not size − 1.
                    const auto window = 0.5 - 0.5 * std::cos (2.0 * pi * i / size);
                    sum += sample * window * std::polar (1.0, -2.0 * pi * bin * i / size);
                }
                power[(size_t) frame * (size_t) spectrogram.numBins + (size_t) bin] = std::norm (sum);
            }

        // Normalising by the loudest cell puts that cell at 0 dB, the same reference the
        // spectrogram uses.
        const auto loudest = *std::max_element (power.begin(), power.end());
        for (int frame = 0; frame < spectrogram.numFrames; ++frame)
            for (int bin = 0; bin < spectrogram.numBins; ++bin)
            {
                const auto expected = 10.0 * std::log10 (power[(size_t) frame * (size_t) spectrogram.numBins + (size_t) bin] / loudest);
                // The transform runs in single precision: exact to a hundredth of a decibel within 60 dB of the loudest cell.
                if (expected > -60.0)
                    ASSERT_NEAR (spectrogram.at (frame, bin), expected, 0.01) << "order " << order << ", frame " << frame << ", bin " << bin;
                else
                    ASSERT_LT (spectrogram.at (frame, bin), -55.0f) << "order " << order << ", frame " << frame << ", bin " << bin;
            }
    }
}

TEST (Spectrogram, FramesBeforeTheSoundStartAreAtTheFloor)
{
    constexpr double sampleRate = 48000.0, onset = 1.0;
    constexpr int order = 10;
    // Silent for the first second, then a 2 kHz tone until 2 s.
    const auto spectrogram = measureSpectrogram (sine (2000.0, 2.0, sampleRate, 0, onset), sampleRate, order);
    const auto halfWindow = (1 << order) / 2 / sampleRate;

    for (int frame = 0; frame < spectrogram.numFrames; ++frame)
    {
        const auto centre = frame * spectrogram.secondsPerFrame;
        // Frames whose window ends before the onset see only zeros, so every bin must sit exactly
        // at the -120 dB floor.
        if (centre + halfWindow < onset)
        {
            for (int bin = 0; bin < spectrogram.numBins; ++bin)
                ASSERT_EQ (spectrogram.at (frame, bin), -120.0f) << "frame " << frame;
        }
        // Frames wholly inside the tone peak within 1 dB of the loudest cell.
        if (centre - halfWindow > onset && centre + halfWindow < 2.0)
        {
            ASSERT_GT (spectrogram.at (frame, (int) std::lround (2000.0 / spectrogram.hertzPerBin)), -1.0f) << "frame " << frame;
        }
    }

    juce::AudioBuffer<float> silence (2, 10000);
    silence.clear();
    const auto quiet = measureSpectrogram (silence, sampleRate, order);
    // With nothing to normalise by, all-silent input still gives the floor everywhere, not NaN.
    EXPECT_TRUE (std::all_of (quiet.decibels.begin(), quiet.decibels.end(), [] (float v) { return v == -120.0f; }));
}
}   // namespace
