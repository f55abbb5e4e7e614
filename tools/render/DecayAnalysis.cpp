#include "DecayAnalysis.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace kestrune::render
{
namespace
{
constexpr double edcFloorDecibels = -200.0;
constexpr double fitStartDecibels = -5.0;
constexpr double fitEndDecibels = -35.0;
constexpr float spectrumFloorDecibels = -120.0f;

// Cutting a response off early bends its backward integral down at the end, which can fake a
// -35 dB crossing. Below this fall from the loudest 10 ms to the last 10 ms the bend reaches
// into the fitted range.
constexpr double shortestUsableFallDecibels = 45.0;
constexpr double levelWindowSeconds = 0.01;

// remaining[i] is the energy from sample i to the end.
bool fallsTooLittleBeforeTheEnd (const std::vector<double>& remaining, double sampleRate)
{
    const auto numSamples = remaining.size();
    const auto window = juce::jlimit ((size_t) 1, numSamples, (size_t) std::lround (levelWindowSeconds * sampleRate));
    const auto energyFrom = [&] (size_t start) { return remaining[start] - (start + window < numSamples ? remaining[start + window] : 0.0); };

    double loudest = 0.0;
    for (size_t start = 0; start + window <= numSamples; start += window)
        loudest = std::max (loudest, energyFrom (start));

    return energyFrom (numSamples - window) > loudest * std::pow (10.0, -shortestUsableFallDecibels / 10.0);
}

std::vector<double> channelSum (const juce::AudioBuffer<float>& signal)
{
    std::vector<double> sum ((size_t) signal.getNumSamples(), 0.0);
    for (int channel = 0; channel < signal.getNumChannels(); ++channel)
    {
        const auto* samples = signal.getReadPointer (channel);
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] += samples[i];
    }
    return sum;
}
}   // namespace

EnergyDecay measureEnergyDecay (const juce::AudioBuffer<float>& impulseResponse, double sampleRate)
{
    EnergyDecay decay;
    decay.sampleRate = sampleRate;

    const auto numSamples = (size_t) impulseResponse.getNumSamples();
    if (numSamples == 0 || sampleRate <= 0.0)
        return decay;

    // Summed from the end, so each partial sum is built from its own small terms first.
    std::vector<double> remaining (numSamples, 0.0);
    double total = 0.0;
    for (size_t i = numSamples; i-- > 0;)
    {
        for (int channel = 0; channel < impulseResponse.getNumChannels(); ++channel)
        {
            const auto sample = (double) impulseResponse.getSample (channel, (int) i);
            total += sample * sample;
        }
        remaining[i] = total;
    }

    decay.decibels.resize (numSamples, (float) edcFloorDecibels);
    if (! (total > 0.0) || ! std::isfinite (total))
        return decay;

    for (size_t i = 0; i < numSamples; ++i)
        decay.decibels[i] = remaining[i] > 0.0 ? (float) std::max (edcFloorDecibels, 10.0 * std::log10 (remaining[i] / total))
                                               : (float) edcFloorDecibels;

    const auto firstAtOrBelow = [&] (double level) {
        return (size_t) (std::find_if (decay.decibels.begin(), decay.decibels.end(),
                                       [level] (float value) { return value <= level; })
                         - decay.decibels.begin());
    };

    if (fallsTooLittleBeforeTheEnd (remaining, sampleRate))
        return decay;

    const auto fitStart = firstAtOrBelow (fitStartDecibels);
    const auto fitEnd = firstAtOrBelow (fitEndDecibels);
    if (fitEnd >= numSamples || fitEnd <= fitStart)
        return decay;

    // Least squares over sample indices measured from the fit start, which keeps the sums well conditioned.
    const auto count = (double) (fitEnd - fitStart + 1);
    double sumX = 0.0, sumY = 0.0, sumXX = 0.0, sumXY = 0.0;
    for (size_t i = fitStart; i <= fitEnd; ++i)
    {
        const auto x = (double) (i - fitStart);
        const auto y = (double) decay.decibels[i];
        sumX += x;
        sumY += y;
        sumXX += x * x;
        sumXY += x * y;
    }

    const auto denominator = count * sumXX - sumX * sumX;
    if (! (denominator > 0.0))
        return decay;

    const auto slopePerSample = (count * sumXY - sumX * sumY) / denominator;
    if (! (slopePerSample < 0.0))
        return decay;

    const auto interceptAtFitStart = (sumY - slopePerSample * sumX) / count;
    decay.t30Seconds = -60.0 / (slopePerSample * sampleRate);
    decay.fitDecibelsAtZero = interceptAtFitStart - slopePerSample * (double) fitStart;
    decay.fitStartSeconds = (double) fitStart / sampleRate;
    decay.fitEndSeconds = (double) fitEnd / sampleRate;
    return decay;
}

Spectrogram measureSpectrogram (const juce::AudioBuffer<float>& signal, double sampleRate, int fftOrder)
{
    jassert (fftOrder >= 4 && fftOrder <= 16);
    fftOrder = juce::jlimit (4, 16, fftOrder);

    const int size = 1 << fftOrder;
    const int hop = size / 4;

    Spectrogram result;
    result.numBins = size / 2 + 1;
    result.secondsPerFrame = sampleRate > 0.0 ? hop / sampleRate : 0.0;
    result.hertzPerBin = sampleRate > 0.0 ? sampleRate / size : 0.0;

    const auto mono = channelSum (signal);
    if (mono.empty())
        return result;

    result.numFrames = (int) ((mono.size() - 1) / (size_t) hop) + 1;

    // Periodic Hann: at a quarter-size hop the windows add up to a constant.
    std::vector<double> window ((size_t) size);
    for (int i = 0; i < size; ++i)
        window[(size_t) i] = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / size);

    // The framework's real-input transform, in place: size samples in, size / 2 + 1 complex bins out. It runs
    // in single precision, which moves a cell within 100 dB of the loudest (the plot's colours) by under 0.1 dB.
    juce::dsp::FFT fft (fftOrder);
    std::vector<float> frame ((size_t) size * 2);
    std::vector<double> power ((size_t) result.numFrames * (size_t) result.numBins);
    double loudest = 0.0;

    for (int f = 0; f < result.numFrames; ++f)
    {
        // Frame f is centred on sample f × hop; outside the signal counts as silence.
        const auto first = (long long) f * hop - size / 2;
        for (int i = 0; i < size; ++i)
        {
            const auto index = first + i;
            const auto sample = index >= 0 && index < (long long) mono.size() ? mono[(size_t) index] : 0.0;
            frame[(size_t) i] = (float) (sample * window[(size_t) i]);
        }

        fft.performRealOnlyForwardTransform (frame.data(), true);

        for (int bin = 0; bin < result.numBins; ++bin)
        {
            const auto re = (double) frame[2 * (size_t) bin];
            const auto im = (double) frame[2 * (size_t) bin + 1];
            const auto p = re * re + im * im;
            power[(size_t) f * (size_t) result.numBins + (size_t) bin] = p;
            loudest = std::max (loudest, p);
        }
    }

    result.decibels.assign (power.size(), spectrumFloorDecibels);
    if (! (loudest > 0.0) || ! std::isfinite (loudest))
        return result;

    for (size_t i = 0; i < power.size(); ++i)
        if (power[i] > 0.0)
            result.decibels[i] = (float) std::max ((double) spectrumFloorDecibels, 10.0 * std::log10 (power[i] / loudest));

    return result;
}
}   // namespace kestrune::render
