/*
 * Builds the demo signal by rendering three parts, each into its own stereo Section sized to its
 * stretch in demoSections: drum hits, a strummed string chord and whispered syllables. Each part
 * is then scaled to a set RMS, faded at its end and mixed in at its start time, and the whole is
 * finally normalised to a fixed peak. Every part draws its randomness from a Noise seeded per
 * part, so the result depends only on the sample rate. The instruments share two helpers:
 * StateVariableFilter, which keeps its state across setup calls so cutoffs can move per sample,
 * and Section::add, which pans each sample and drops any that fall past the part's end.
 */
#include "DemoSignal.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kestrune::render
{
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
// Final peak of the mixed signal in dBFS, applied after the per-part RMS balance.
constexpr double peakDecibels = -3.0;
// Length of the linear fade at the end of each part; at 48 kHz this is 2400 samples.
constexpr double sectionFadeSeconds = 0.05;

// White noise with the same level per hertz at every sample rate, so the parts keep their
// balance whatever the rate. A fixed-seed LCG keeps the output identical from run to run.
class Noise
{
public:
    // The scale is the square root of the rate ratio: at 96 kHz each sample is sqrt(2) louder, so
    // the doubled bandwidth leaves the power in any fixed band unchanged.
    Noise (double sampleRate, std::uint32_t seed) : scale (std::sqrt (sampleRate / 48000.0)), state (seed) {}

    double next()
    {
        // Unsigned arithmetic wraps modulo 2^32, which is part of the generator's step.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^23 span 0 to just under 2, so before scaling the value lies
        // in [-1, 1).
        return scale * ((double) (state >> 8) / 8388608.0 - 1.0);
    }

private:
    double scale;
    std::uint32_t state;
};

// Trapezoidal state-variable filter; stable for any cutoff below Nyquist, so it can glide per sample.
class StateVariableFilter
{
public:
    struct Outputs
    {
        double low, band, high;
    };

    void setup (double cutoff, double q, double sampleRate)
    {
        // The cutoff is clamped to between 10 Hz and 0.45 of the rate so the tangent stays finite;
        // at 8 kHz a 15 kHz request becomes 3600 Hz.
        g = std::tan (pi * juce::jlimit (10.0, 0.45 * sampleRate, cutoff) / sampleRate);
        k = 1.0 / q;
        // Setup only recomputes coefficients and leaves ic1 and ic2 alone, so calling it every
        // sample continues from the current filter state.
        a1 = 1.0 / (1.0 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }

    Outputs process (double input)
    {
        const auto v3 = input - ic2;
        const auto v1 = a1 * ic1 + a2 * v3;
        const auto v2 = ic2 + a2 * ic1 + a3 * v3;
        // Each integrator state is updated as twice its new output minus its old state.
        ic1 = 2.0 * v1 - ic1;
        ic2 = 2.0 * v2 - ic2;
        // The high-pass is recovered as the input minus the damped band output and the low output.
        return { v2, v1, input - k * v1 - v2 };
    }

    // Band-pass with unity gain at the centre.
    double bandPass (double input) { return k * process (input).band; }

    // The damping term 1/q; the band output's gain at the centre is 1/k, which bandPass undoes by
    // multiplying by k.
    double k = 1.0;

private:
    double g = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0, ic1 = 0.0, ic2 = 0.0;
};

struct Section
{
    std::vector<double> left, right;

    explicit Section (size_t length) : left (length, 0.0), right (length, 0.0) {}

    // Constant-power pan, -1 left to +1 right.
    void add (size_t index, double value, double pan)
    {
        // Samples past the part's end are dropped, so a hit that runs over its stretch is cut
        // short rather than written out of bounds.
        if (index >= left.size())
            return;
        // Pan -1 gives angle 0 (all left), 0 gives pi/4 (0.707 in each channel) and +1 gives pi/2
        // (all right); since cos² + sin² = 1 the power stays constant.
        const auto angle = (pan + 1.0) * pi / 4.0;
        left[index] += value * std::cos (angle);
        right[index] += value * std::sin (angle);
    }
};

size_t samplesFor (double seconds, double sampleRate) { return (size_t) std::llround (seconds * sampleRate); }

void addKick (Section& out, double start, double sampleRate, Noise& noise)
{
    StateVariableFilter clickFilter;
    clickFilter.setup (3000.0, 0.7, sampleRate);
    const auto first = samplesFor (start, sampleRate);
    double phase = 0.0;

    for (size_t i = 0; i < samplesFor (0.45, sampleRate); ++i)
    {
        const auto t = (double) i / sampleRate;
        // The pitch starts at 158 Hz and glides towards 48 Hz with a 30 ms time constant.
        const auto frequency = 48.0 + 110.0 * std::exp (-t / 0.03);   // the pitch drop makes the thump
        // The phase is accumulated rather than computed from t because the frequency changes every
        // sample.
        phase += 2.0 * pi * frequency / sampleRate;
        const auto body = std::sin (phase) * std::exp (-t / 0.16);
        // Low-passed noise with a 4 ms decay gives the beater's click.
        const auto click = clickFilter.process (noise.next()).low * std::exp (-t / 0.004);
        out.add (first + i, 0.9 * body + 0.5 * click, 0.0);
    }
}

void addSnare (Section& out, double start, double sampleRate, Noise& noise)
{
    StateVariableFilter band, top;
    band.setup (1900.0, 0.9, sampleRate);
    top.setup (9000.0, 0.7, sampleRate);
    const auto first = samplesFor (start, sampleRate);

    for (size_t i = 0; i < samplesFor (0.32, sampleRate); ++i)
    {
        const auto t = (double) i / sampleRate;
        // Two tonal partials fade over 45 ms while the noisy rattle lasts longer, at 75 ms.
        const auto tone = (std::sin (2.0 * pi * 185.0 * t) + 0.5 * std::sin (2.0 * pi * 330.0 * t)) * std::exp (-t / 0.045);
        // Band-passed noise around 1.9 kHz plus some broadband noise, low-passed at 9 kHz.
        const auto rattle = top.process (band.bandPass (noise.next()) + 0.3 * noise.next()).low * std::exp (-t / 0.075);
        out.add (first + i, 0.45 * tone + 1.4 * rattle, -0.15);
    }
}

void addHat (Section& out, double start, double level, double sampleRate, Noise& noise)
{
    StateVariableFilter high, top;
    high.setup (7000.0, 0.7, sampleRate);
    top.setup (15000.0, 0.7, sampleRate);
    const auto first = samplesFor (start, sampleRate);

    for (size_t i = 0; i < samplesFor (0.1, sampleRate); ++i)
    {
        const auto t = (double) i / sampleRate;
        // Noise high-passed at 7 kHz and then low-passed at 15 kHz leaves a narrow bright band for
        // the tick.
        const auto tick = top.process (high.process (noise.next()).high).low * std::exp (-t / 0.022);
        out.add (first + i, level * tick, 0.35);
    }
}

// Two bars of eighth notes at 120 bpm; the last step leaves room before the chord.
Section makeDrums (double length, double sampleRate, Noise& noise)
{
    Section out (samplesFor (length, sampleRate));
    // A step of 0.25 s is an eighth note at 120 bpm.
    constexpr double step = 0.25;
    // Kick and snare are placed by step index. Hats fall on steps 0 to 9, louder on even steps,
    // and the last hat ends by 2.35 s.
    constexpr int kicks[] = { 0, 3, 4, 7, 8 };
    constexpr int snares[] = { 2, 6 };

    for (auto s : kicks)
        addKick (out, s * step, sampleRate, noise);
    for (auto s : snares)
        addSnare (out, s * step, sampleRate, noise);
    for (int s = 0; s < 10; ++s)
        addHat (out, s * step, s % 2 == 0 ? 0.9 : 0.55, sampleRate, noise);

    return out;
}

// Karplus-Strong: a delay loop filled by the pluck, with a low-pass for the string's damping and an
// all-pass for the fraction of a sample the integer delay cannot reach.
class PluckedString
{
public:
    PluckedString (double frequency, double decaySeconds, double sampleRate, Noise& noise)
    {
        const auto omega = 2.0 * pi * frequency / sampleRate;
        // One-pole low-pass coefficient for a cutoff of 4500 Hz, or 0.4 of the rate when that is
        // lower.
        damping = std::exp (-2.0 * pi * juce::jmin (4500.0, 0.4 * sampleRate) / sampleRate);

        // Phase delay of that low-pass at the fundamental, in samples. It is taken out of the loop
        // length so the pitch stays in tune.
        const auto dampingDelay = std::atan2 (damping * std::sin (omega), 1.0 - damping * std::cos (omega)) / omega;
        // Magnitude of that low-pass at the fundamental, divided out of the loop gain below so the
        // decay time holds.
        const auto dampingGain = (1.0 - damping) / std::hypot (1.0 - damping * std::cos (omega), damping * std::sin (omega));

        const auto period = sampleRate / frequency;
        // Subtracting 0.5 before the floor leaves a fraction from 0.5 to 1.5 for the all-pass,
        // keeping its coefficient between 1/3 and -0.2. The line is at least 2 samples long. For
        // 82.41 Hz at 48 kHz the period is about 582.4 samples.
        const auto length = juce::jmax (2, (int) std::floor (period - dampingDelay - 0.5));
        const auto fraction = period - dampingDelay - length;
        // First-order all-pass coefficient whose low-frequency delay approximates the leftover
        // fraction of a sample.
        allpass = (1.0 - fraction) / (1.0 + fraction);

        // Loss per trip so the fundamental falls 60 dB over the decay time.
        loopGain = juce::jmin (0.9999, std::pow (10.0, -3.0 / (decaySeconds * frequency)) / dampingGain);

        // The pluck: the string pulled into a triangle at a fifth of its length, with a little
        // softened noise for the pick. The triangle keeps the attack's peak the same at every rate.
        StateVariableFilter pick;
        // The pick noise is low-passed at 2.5 kHz so it only softens the triangle's shape.
        pick.setup (2500.0, 0.6, sampleRate);
        line.resize ((size_t) length);
        constexpr double pickPosition = 0.2;
        double mean = 0.0;
        for (size_t i = 0; i < line.size(); ++i)
        {
            // x is the centre of cell i as a fraction of the line; the triangle reaches 1 at the
            // pick position.
            const auto x = ((double) i + 0.5) / (double) line.size();
            const auto shape = x < pickPosition ? x / pickPosition : (1.0 - x) / (1.0 - pickPosition);
            line[i] = shape + 0.15 * pick.process (noise.next()).low;
            mean += line[i];
        }
        // The mean is removed so the string carries no DC offset into the output.
        mean /= (double) line.size();
        for (auto& v : line)
            v -= mean;
    }

    double next()
    {
        // The stored sample is returned before the write, so the first line.size() outputs are the
        // pluck shape itself.
        const auto out = line[position];
        lowPass = (1.0 - damping) * out + damping * lowPass;
        // All-pass difference equation: y = a·x + x[-1] - a·y[-1].
        const auto shifted = allpass * lowPass + allpassInput - allpass * allpassOutput;
        allpassInput = lowPass;
        allpassOutput = shifted;
        // The filtered value goes back where it was read, to come out again one loop length later.
        line[position] = loopGain * shifted;
        position = (position + 1) % line.size();
        return out;
    }

private:
    std::vector<double> line;
    size_t position = 0;
    // loopGain is the per-trip factor 10^(-3/(T·f)). For the low string, T = 3 s and f = 82.41 Hz
    // give about 247 trips and roughly 0.972, before dividing by dampingGain. It is capped at
    // 0.9999 so the loop always loses energy.
    double damping = 0.0, allpass = 0.0, loopGain = 0.0;
    double lowPass = 0.0, allpassInput = 0.0, allpassOutput = 0.0;
};

// An open E major chord strummed downwards, the strings spread a little across the stereo field.
Section makeChord (double length, double sampleRate, Noise& noise)
{
    Section out (samplesFor (length, sampleRate));
    constexpr double frequencies[] = { 82.41, 123.47, 164.81, 207.65, 246.94, 329.63 };
    constexpr double strumGap = 0.028;
    constexpr double muteAt = 1.5, muteSeconds = 0.35;

    for (size_t s = 0; s < std::size (frequencies); ++s)
    {
        // Decay times fall by 0.3 s per string, from 3.0 s for the lowest to 1.5 s for the
        // highest.
        PluckedString string (frequencies[s], 3.0 - 0.3 * (double) s, sampleRate, noise);
        // Pans spread evenly from -0.4 for the lowest string to +0.4 for the highest.
        const auto pan = -0.4 + 0.8 * (double) s / (double) (std::size (frequencies) - 1);
        // Each string starts 28 ms after the one below it, the first at 50 ms.
        const auto first = samplesFor (0.05 + strumGap * (double) s, sampleRate);

        for (size_t i = first; i < out.left.size(); ++i)
        {
            const auto t = (double) i / sampleRate;
            // Hand mute in the part's own time: a half cosine from 1 at 1.5 s to 0 at 1.85 s.
            const auto mute = t < muteAt ? 1.0 : t > muteAt + muteSeconds ? 0.0
                                                                          : 0.5 + 0.5 * std::cos (pi * (t - muteAt) / muteSeconds);
            // Once fully muted the string is no longer run, leaving the rest of the part silent
            // for that string.
            if (mute == 0.0)
                break;
            // Each string is built and run only over its own span, then summed into the shared
            // Section.
            out.add (i, 0.5 * mute * string.next(), pan);
        }
    }

    return out;
}

struct Vowel
{
    double f1, f2, f3;
};

// Whispered syllables: noise through three formant resonators gliding between vowels,
// opened and closed at a syllable rate, some syllables led by a hiss.
Section makeVoice (double length, double sampleRate, Noise& noise)
{
    Section out (samplesFor (length, sampleRate));

    struct Syllable
    {
        Vowel vowel;
        double duration;
        bool hiss;
    };
    const Syllable syllables[] = {
        { { 730.0, 1090.0, 2440.0 }, 0.22, false },   // a
        { { 530.0, 1840.0, 2480.0 }, 0.19, true },   // se
        { { 270.0, 2290.0, 3010.0 }, 0.2, false },   // i
        { { 570.0, 840.0, 2410.0 }, 0.24, true },   // so
        { { 300.0, 870.0, 2240.0 }, 0.28, false },   // u
    };
    constexpr double gap = 0.05;

    // The formant filters persist across syllables, so glides carry on without resetting the
    // filter state.
    std::array<StateVariableFilter, 3> formants;
    StateVariableFilter hissFilter, hissTop, tilt;
    hissFilter.setup (6000.0, 0.8, sampleRate);
    hissTop.setup (12000.0, 0.7, sampleRate);
    tilt.setup (5000.0, 0.7, sampleRate);
    constexpr double formantGains[] = { 1.0, 0.6, 0.3 };

    Vowel current = syllables[0].vowel;
    // One-pole smoothing coefficient with a 40 ms time constant, applied each sample to every
    // formant frequency.
    const auto glide = 1.0 - std::exp (-1.0 / (0.04 * sampleRate));
    // The first syllable starts 50 ms into the part.
    double start = 0.05;

    for (size_t s = 0; s < std::size (syllables); ++s)
    {
        const auto& syllable = syllables[s];
        const auto first = samplesFor (start, sampleRate);
        const auto count = samplesFor (syllable.duration, sampleRate);
        // Levels fall from 1.0 to 0.68 over the five syllables.
        const auto level = 1.0 - 0.08 * (double) s;   // the phrase falls away towards its end

        for (size_t i = 0; i < count; ++i)
        {
            const auto t = (double) i / sampleRate;
            current.f1 += glide * (syllable.vowel.f1 - current.f1);
            current.f2 += glide * (syllable.vowel.f2 - current.f2);
            current.f3 += glide * (syllable.vowel.f3 - current.f3);
            // Q is the frequency divided by a fixed 90, 110 or 150 Hz, so each band keeps its
            // width in hertz as it glides.
            formants[0].setup (current.f1, current.f1 / 90.0, sampleRate);
            formants[1].setup (current.f2, current.f2 / 110.0, sampleRate);
            formants[2].setup (current.f3, current.f3 / 150.0, sampleRate);

            // A 30 ms attack and a release over the last 90 ms, each shaped by a quarter sine, so
            // the envelope starts at 0 and nears 0 at the syllable's end.
            const auto attack = juce::jmin (1.0, t / 0.03);
            const auto release = juce::jmin (1.0, (syllable.duration - t) / 0.09);
            const auto envelope = std::sin (0.5 * pi * attack) * std::sin (0.5 * pi * release);

            // Noise low-passed at 5 kHz is the shared source for all three formants.
            const auto source = tilt.process (noise.next()).low;
            double voiced = 0.0;
            for (size_t f = 0; f < formants.size(); ++f)
                voiced += formantGains[f] * formants[f].bandPass (source);

            // The hiss rises over 10 ms and then decays with a 50 ms time constant; syllables
            // without it add zero.
            const auto hissEnvelope = syllable.hiss ? std::exp (-t / 0.05) * juce::jmin (1.0, t / 0.01) : 0.0;
            const auto hiss = hissEnvelope * hissTop.process (hissFilter.process (noise.next()).high).low;
            out.add (first + i, level * (envelope * voiced + 0.25 * hiss), 0.05);
        }

        // Syllables are separated by 50 ms gaps; the five end at 1.38 s, inside the 1.5 s part.
        start += syllable.duration + gap;
    }

    return out;
}

double rmsOf (const Section& section)
{
    double sum = 0.0;
    for (size_t i = 0; i < section.left.size(); ++i)
        sum += section.left[i] * section.left[i] + section.right[i] * section.right[i];
    // RMS over both channels together; an empty section gives 0 rather than dividing by zero.
    return section.left.empty() ? 0.0 : std::sqrt (sum / (2.0 * (double) section.left.size()));
}
}   // namespace

juce::AudioBuffer<float> makeDemoSignal (double sampleRate)
{
    jassert (sampleRate >= 8000.0 && sampleRate <= 384000.0);
    // The negated test also catches NaN; a non-positive rate yields an empty two-channel buffer.
    if (! (sampleRate > 0.0))
        return juce::AudioBuffer<float> (2, 0);

    juce::AudioBuffer<float> result (2, (int) samplesFor (demoLengthSeconds, sampleRate));
    // Cleared because the parts are accumulated with addSample.
    result.clear();

    using Maker = Section (*) (double, double, Noise&);
    const Maker makers[] = { makeDrums, makeChord, makeVoice };
    // Balance between the parts as RMS levels, which unlike peaks of noise hold at every rate;
    // the whole is then brought to its final peak.
    constexpr double sectionLevels[] = { 0.2, 0.16, 0.14 };
    // Makers and sectionLevels are indexed by the same s as demoSections, so their orders must
    // match.
    static_assert (std::size (makers) == std::size (demoSections));

    // Each part gets the next seed, so the parts differ from each other but stay the same on every
    // run.
    std::uint32_t seed = 0x5eed1234u;
    for (size_t s = 0; s < std::size (demoSections); ++s)
    {
        const auto& place = demoSections[s];
        Noise noise (sampleRate, seed++);
        auto section = makers[s](place.endSeconds - place.startSeconds, sampleRate, noise);

        const auto rms = rmsOf (section);
        // A silent part gets zero gain instead of a division by zero.
        const auto gain = rms > 0.0 ? sectionLevels[s] / rms : 0.0;
        const auto first = samplesFor (place.startSeconds, sampleRate);
        const auto fadeLength = samplesFor (sectionFadeSeconds, sampleRate);

        // A short fade closes each part inside its own stretch.
        for (size_t i = 0; i < section.left.size() && first + i < (size_t) result.getNumSamples(); ++i)
        {
            // fromEnd runs from the part's length down to 1.
            const auto fromEnd = section.left.size() - i;
            // Over the last fadeLength samples the gain falls linearly to exactly 0 on the final
            // sample. At 48 kHz the sample 2400 from the end gets 2399/2400.
            const auto fade = fromEnd <= fadeLength ? (double) (fromEnd - 1) / (double) fadeLength : 1.0;
            result.addSample (0, (int) (first + i), (float) (gain * fade * section.left[i]));
            result.addSample (1, (int) (first + i), (float) (gain * fade * section.right[i]));
        }
    }

    // Peak over both channels after all parts are mixed; a silent result is left unscaled.
    const auto peak = result.getMagnitude (0, result.getNumSamples());
    if (peak > 0.0f)
        result.applyGain ((float) (juce::Decibels::decibelsToGain (peakDecibels) / peak));

    return result;
}
}   // namespace kestrune::render
