/*
 * Checks makeDemoSignal, which yields a stereo buffer demoLengthSeconds long: sound in each
 * demoSections range, then silence. The tests cover length, a peak near -3 dBFS, the level of each
 * section, the silent tail, bit-identical repeat calls, and a level envelope that matches across
 * rates. They also check that the chord section is mostly central. rmsDecibels gives the
 * channel-averaged power of a time range in dB.
 */
#include "render/DemoSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
using namespace kestrune::render;

// Times are rounded to the nearest sample, so boundaries agree with buffer lengths at any rate.
// For example, 0.25 s at 44100 Hz is sample 11025.
int sampleAt (double seconds, double sampleRate) { return (int) std::lround (seconds * sampleRate); }

double rmsDecibels (const juce::AudioBuffer<float>& signal, double fromSeconds, double toSeconds, double sampleRate)
{
    const auto from = sampleAt (fromSeconds, sampleRate);
    const auto count = sampleAt (toSeconds, sampleRate) - from;
    double sum = 0.0;
    for (int channel = 0; channel < signal.getNumChannels(); ++channel)
    {
        const auto rms = (double) signal.getRMSLevel (channel, from, count);
        sum += rms * rms;
    }
    // The 1e-30 term keeps silence finite, at -300 dB, instead of -infinity.
    return 10.0 * std::log10 (sum / signal.getNumChannels() + 1e-30);
}

TEST (DemoSignal, EveryPartIsThereAtEveryRateThenSilence)
{
    // Rates from 8 kHz to 384 kHz, so the timing and the noise band are exercised at both
    // extremes.
    for (auto sampleRate : { 8000.0, 44100.0, 48000.0, 96000.0, 384000.0 })
    {
        const auto signal = makeDemoSignal (sampleRate);
        ASSERT_EQ (signal.getNumChannels(), 2);
        ASSERT_EQ (signal.getNumSamples(), sampleAt (demoLengthSeconds, sampleRate));

        float peak = 0.0f;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < signal.getNumSamples(); ++i)
            {
                const auto sample = signal.getSample (channel, i);
                ASSERT_TRUE (std::isfinite (sample)) << sampleRate;
                peak = std::max (peak, std::abs (sample));
            }
        EXPECT_LT (peak, 1.0f);
        // The peak is expected within 0.1 dB of -3 dBFS.
        EXPECT_NEAR (juce::Decibels::gainToDecibels (peak), -3.0f, 0.1f) << sampleRate;

        for (const auto& section : demoSections)
            EXPECT_GT (rmsDecibels (signal, section.startSeconds, section.endSeconds, sampleRate), -30.0) << section.name << " at " << sampleRate;

        // The last entry is taken as the one that ends latest, so this relies on demoSections
        // being in time order.
        const auto lastSound = std::end (demoSections)[-1].endSeconds;
        EXPECT_GE (demoLengthSeconds - lastSound, 0.9);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = sampleAt (lastSound, sampleRate); i < signal.getNumSamples(); ++i)
                ASSERT_EQ (signal.getSample (channel, i), 0.0f) << "at " << i / sampleRate << " s, " << sampleRate;
    }
}

TEST (DemoSignal, SameOutputOnEveryCall)
{
    for (auto sampleRate : { 44100.0, 48000.0 })
    {
        const auto first = makeDemoSignal (sampleRate);
        const auto second = makeDemoSignal (sampleRate);
        ASSERT_EQ (first.getNumSamples(), second.getNumSamples());
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_EQ (std::memcmp (first.getReadPointer (channel), second.getReadPointer (channel), sizeof (float) * (size_t) first.getNumSamples()), 0);
    }
}

TEST (DemoSignal, SoundsAlikeAtEveryRate)
{
    // Quarter-second levels against the whole signal's level: timing kept in seconds and noise
    // limited to the audible band make them match, whatever the rate.
    constexpr double referenceRate = 44100.0, block = 0.25;
    const auto reference = makeDemoSignal (referenceRate);
    const auto referenceOverall = rmsDecibels (reference, 0.0, demoLengthSeconds, referenceRate);

    for (auto sampleRate : { 96000.0, 384000.0 })
    {
        const auto signal = makeDemoSignal (sampleRate);
        const auto overall = rmsDecibels (signal, 0.0, demoLengthSeconds, sampleRate);

        // The 1e-9 lets the final block, which ends exactly at demoLengthSeconds, survive rounding
        // error in the summed starts.
        for (double start = 0.0; start + block <= demoLengthSeconds + 1e-9; start += block)
        {
            const auto expected = rmsDecibels (reference, start, start + block, referenceRate) - referenceOverall;
            // Only blocks within 25 dB of the whole signal's level are compared.
            if (expected > -25.0)
            {
                // Each block's level relative to its own signal must match the 44.1 kHz reference
                // within 1.5 dB.
                EXPECT_NEAR (rmsDecibels (signal, start, start + block, sampleRate) - overall, expected, 1.5)
                    << "at " << start << " s, " << sampleRate;
            }
        }
    }
}

TEST (DemoSignal, ChordIsSpreadAcrossTheStereoField)
{
    constexpr double sampleRate = 48000.0;
    const auto signal = makeDemoSignal (sampleRate);
    // The second section is taken to be the chord.
    const auto& chord = demoSections[1];
    const auto from = sampleAt (chord.startSeconds, sampleRate);
    const auto count = sampleAt (chord.endSeconds, sampleRate) - from;

    double difference = 0.0, sum = 0.0;
    for (int i = from; i < from + count; ++i)
    {
        const auto left = signal.getSample (0, i), right = signal.getSample (1, i);
        // difference sums side energy and sum sums mid energy. Identical channels give a ratio of
        // 0, and one hard-panned voice gives a ratio of 1, so the bounds of 0.01 and 0.5 demand
        // some width but a mostly central image.
        difference += (left - right) * (left - right);
        sum += (left + right) * (left + right);
    }
    // Panned strings leave a side signal, but the chord stays mostly central.
    EXPECT_GT (difference, 0.01 * sum);
    EXPECT_LT (difference, 0.5 * sum);
}
}   // namespace
