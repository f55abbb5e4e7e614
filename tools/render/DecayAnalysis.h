#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Measurements of an impulse response: its energy decay and its spectrum over time.
namespace kestrune::render
{
struct EnergyDecay
{
    double sampleRate = 0.0;
    std::vector<float> decibels;   // Schroeder backward integral, 0 dB at the start, one value per sample
    // Reverberation time from the -5 to -35 dB fit; 0 when the curve never gets there, or when the
    // response is cut off less than 45 dB below its loudest 10 ms, which would bend the fitted range.
    double t30Seconds = 0.0;

    // The fitted line, for drawing it: its level at time 0 and the stretch it was fitted over.
    double fitDecibelsAtZero = 0.0;
    double fitStartSeconds = 0.0;
    double fitEndSeconds = 0.0;
};

// Backward-integrates the squared samples of all channels.
EnergyDecay measureEnergyDecay (const juce::AudioBuffer<float>& impulseResponse, double sampleRate);

struct Spectrogram
{
    int numFrames = 0;
    int numBins = 0;
    double secondsPerFrame = 0.0;
    double hertzPerBin = 0.0;
    std::vector<float> decibels;   // numFrames × numBins, frame-major; frame f is centred on f × secondsPerFrame
    float at (int frame, int bin) const { return decibels[(size_t) frame * (size_t) numBins + (size_t) bin]; }
};

// Short-time spectrum of the channels' sum (Hann window, 75 % overlap).
Spectrogram measureSpectrogram (const juce::AudioBuffer<float>& signal, double sampleRate, int fftOrder = 10);
}   // namespace kestrune::render
