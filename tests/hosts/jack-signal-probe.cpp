// A JACK client that plays a test signal into another client's audio inputs, records what comes
// back from its audio outputs and checks it: a burst of noise that comes back with a reverb tail
// after it stops, or unchanged; or a single impulse that comes back as a reverb's impulse response.
// Two channels, or one with a client that has one input and one output. One line per check; exit
// status 0 when all pass, 1 on a failure, 2 when it cannot run (no server, no such client).
//
// usage: jack-signal-probe CLIENT tail|dry|impulse
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The port and buffer arrays are always sized for two channels; Recording::used limits how many
// carry signal.
constexpr int channels = 2;   // at most
constexpr double leadInSeconds = 0.25;   // silence before the burst
constexpr double burstSeconds = 0.5;   // stereo noise
constexpr float impulseHeight = 0.5f;
constexpr double runSeconds = 3.0;   // the whole recording
// checkDry rejects any delay beyond this many frames.
constexpr int maximumLag = 16384;   // JACK's graph may delay the return by a few periods

// Shared between the JACK process thread and main. The vectors are sized before activation and
// written only by the callback; main reads them after deactivation. frames and running are atomic
// because both threads touch them.
struct Recording
{
    // Indexed by frame from the start of the recording; both are sized to runSeconds times the
    // sample rate.
    std::vector<float> sent[channels];
    std::vector<float> received[channels];
    std::atomic<size_t> frames { 0 };
    std::atomic<bool> running { false };
    size_t burstStart = 0, burstEnd = 0;
    bool impulse = false;   // a single sample at burstStart in place of the noise
    int used = channels;   // the target's channels, set before running (the other port stays silent)
    jack_port_t* out[channels] {};
    jack_port_t* in[channels] {};
};

// Different noise on each channel, the same on every run.
float noise (uint32_t& seed)
{
    // A linear congruential step. The top 24 bits divided by 2^23 give [0, 2), shifted to [-1, 1)
    // and scaled to [-0.25, 0.25).
    seed = seed * 1664525u + 1013904223u;
    return ((float) (seed >> 8) / 8388608.0f - 1.0f) * 0.25f;
}

int process (jack_nframes_t count, void* argument)
{
    auto& recording = *static_cast<Recording*> (argument);
    // Static, so each channel's noise continues across callbacks. It advances only for burst
    // samples of used channels.
    static uint32_t seeds[channels] = { 1u, 2u };
    float* outputs[channels];
    const float* inputs[channels];
    for (int c = 0; c < channels; ++c)
    {
        outputs[c] = static_cast<float*> (jack_port_get_buffer (recording.out[c], count));
        inputs[c] = static_cast<const float*> (jack_port_get_buffer (recording.in[c], count));
    }

    // Read once per callback; sample i of this period is frame start + i.
    const auto start = recording.frames.load();
    const auto capacity = recording.sent[0].size();
    for (jack_nframes_t i = 0; i < count; ++i)
    {
        const auto frame = start + i;
        // Before running is set, or past capacity, the probe sends silence and records nothing.
        const bool recordingNow = recording.running.load() && frame < capacity;
        for (int c = 0; c < channels; ++c)
        {
            // A channel the target does not use stays silent.
            const bool inBurst = recordingNow && c < recording.used && frame >= recording.burstStart && frame < recording.burstEnd;
            // In impulse mode burstEnd is burstStart + 1, so exactly one sample of 0.5 is sent.
            outputs[c][i] = ! inBurst ? 0.0f : recording.impulse ? impulseHeight
                                                                 : noise (seeds[c]);
            if (recordingNow)
            {
                recording.sent[c][frame] = outputs[c][i];
                recording.received[c][frame] = inputs[c][i];
            }
        }
    }
    // Clamped so the count stops at capacity. For example, with capacity 144000, start 143872 and
    // count 256, it stores 144000 and main's wait loop ends.
    if (recording.running.load())
        recording.frames.store (std::min (start + count, capacity));
    return 0;
}

std::vector<std::string> portsOf (jack_client_t* client, const std::string& name, unsigned long flags)
{
    std::vector<std::string> result;
    // The anchored pattern ends at the colon, so only this client's ports match, not ports of a
    // client whose name starts the same way.
    const auto pattern = "^" + name + ":";
    if (const char** ports = jack_get_ports (client, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, flags))
    {
        for (int i = 0; ports[i] != nullptr; ++i)
            result.emplace_back (ports[i]);
        jack_free (ports);
    }
    // Sorting pairs inputs and outputs by name order, so probe channel c connects to the target's
    // c-th input and output.
    std::sort (result.begin(), result.end());
    return result;
}

double rms (const std::vector<float>& signal, size_t from, size_t to)
{
    double sum = 0.0;
    for (auto i = from; i < to; ++i)
        sum += (double) signal[i] * signal[i];
    // An empty range yields 0 instead of dividing by zero.
    return to > from ? std::sqrt (sum / (double) (to - from)) : 0.0;
}

// The delay of the returned signal: where its first sound is against the first sound sent.
long firstSound (const std::vector<float>& signal)
{
    // This is an exact non-zero test, and it returns -1 when the signal is all silence.
    for (size_t i = 0; i < signal.size(); ++i)
        if (signal[i] != 0.0f)
            return (long) i;
    return -1;
}

int checkTail (const Recording& recording, double sampleRate)
{
    int failures = 0;
    // At 48 kHz, the burst spans 12000 to 36000, so the tail window is 45600 to 93600 and the
    // later part runs from 93600 to 144000.
    const auto tailFrom = recording.burstEnd + (size_t) (0.2 * sampleRate);
    const auto tailTo = recording.burstEnd + (size_t) (1.2 * sampleRate);
    for (int c = 0; c < recording.used; ++c)
    {
        const auto burst = rms (recording.sent[c], recording.burstStart, recording.burstEnd);
        const auto tail = rms (recording.received[c], tailFrom, tailTo);
        const auto late = rms (recording.received[c], tailTo, recording.received[c].size());
        // The 1e-12 floor keeps the logarithm finite on silence. A channel passes when the tail is
        // within 45 dB of the burst's RMS and the later part is quieter still.
        const auto ratio = 20.0 * std::log10 (std::max (tail, 1.0e-12) / burst);
        const bool ok = ratio > -45.0 && late < tail;
        std::printf ("%s: channel %d: 0.2 to 1.2 s after the signal stops the output is at %.1f dB of the signal, "
                     "decaying (later %.1f dB)\n",
                     ok ? "ok" : "FAIL", c + 1, ratio, 20.0 * std::log10 (std::max (late, 1.0e-12) / burst));
        failures += ok ? 0 : 1;
    }
    return failures;
}

// A reverb answers an impulse with sound that goes on long after it: energy between 0.2 and 1.2 s
// later, less after that. A dry or delayed copy leaves nothing there.
int checkImpulseResponse (const Recording& recording, double sampleRate)
{
    int failures = 0;
    // The windows are measured from the impulse frame rather than from the end of a burst.
    const auto tailFrom = recording.burstStart + (size_t) (0.2 * sampleRate);
    const auto tailTo = recording.burstStart + (size_t) (1.2 * sampleRate);
    const double impulseEnergy = (double) impulseHeight * impulseHeight;
    for (int c = 0; c < recording.used; ++c)
    {
        const auto& received = recording.received[c];
        const auto tail = rms (received, tailFrom, tailTo);
        const auto late = rms (received, tailTo, received.size());
        // RMS squared times the frame count gives the window's sum of squares. That energy is
        // compared in dB with the impulse's 0.25 and must exceed -40.
        const auto tailEnergy = tail * tail * (double) (tailTo - tailFrom);
        const auto ratio = 10.0 * std::log10 (std::max (tailEnergy, 1.0e-30) / impulseEnergy);
        // Any NaN or infinity in the return fails the channel.
        const bool finite = std::all_of (received.begin(), received.end(), [] (float x) { return std::isfinite (x); });
        const bool ok = finite && ratio > -40.0 && late < tail;
        std::printf ("%s: channel %d: 0.2 to 1.2 s after the impulse the answer holds %.1f dB of its energy, "
                     "decaying (later at %.1f dB of the level before)\n",
                     ok ? "ok" : "FAIL", c + 1, ratio, 20.0 * std::log10 (std::max (late, 1.0e-15) / std::max (tail, 1.0e-15)));
        failures += ok ? 0 : 1;
    }
    return failures;
}

int checkDry (const Recording& recording)
{
    int failures = 0;
    // Every channel's delay is measured against channel 0's first sent sample.
    const auto sentStart = firstSound (recording.sent[0]);
    for (int c = 0; c < recording.used; ++c)
    {
        const auto lag = firstSound (recording.received[c]) - sentStart;
        // A silent return gives firstSound -1 and so a negative lag, which counts as not returned.
        if (lag < 0 || lag > maximumLag)
        {
            std::printf ("FAIL: channel %d: the signal did not come back (delay %ld frames)\n", c + 1, lag);
            ++failures;
            continue;
        }
        double largest = 0.0;
        size_t compared = 0;
        // Each sent frame is compared with the received frame lag later, for as long as that index
        // stays inside the recording.
        for (size_t i = 0; i + (size_t) lag < recording.received[c].size(); ++i, ++compared)
            largest = std::max (largest, (double) std::abs (recording.received[c][i + (size_t) lag] - recording.sent[c][i]));
        // The overlap must reach past burstEnd so the whole burst is compared. For example, a lag
        // of 1024 in 144000 frames compares 142976 frames, which is more than 36000.
        const bool ok = largest <= 1.0e-6 && compared > recording.burstEnd;
        std::printf ("%s: channel %d: the output is the input %ld frames later, largest difference %.3g over %zu frames\n",
                     ok ? "ok" : "FAIL", c + 1, lag, largest, compared);
        failures += ok ? 0 : 1;
    }
    return failures;
}
}   // namespace

int main (int argc, char** argv)
{
    // Any argument count other than two leaves the mode empty, so argv[1] is only read once the
    // usage check has passed.
    const std::string mode = argc == 3 ? argv[2] : "";
    if (mode != "tail" && mode != "dry" && mode != "impulse")
    {
        std::fprintf (stderr, "usage: jack-signal-probe CLIENT tail|dry|impulse\n");
        return 2;
    }
    const std::string target = argv[1];

    jack_status_t status {};
    // Without a running server the probe exits with 2 rather than starting one.
    auto* client = jack_client_open ("velmor-probe", JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf (stderr, "jack-signal-probe: no JACK server (status 0x%x)\n", (unsigned) status);
        return 2;
    }

    const double sampleRate = jack_get_sample_rate (client);
    Recording recording;
    // For example, 3 s at 48 kHz is 144000 frames.
    const auto frames = (size_t) (runSeconds * sampleRate);
    for (int c = 0; c < channels; ++c)
    {
        recording.sent[c].assign (frames, 0.0f);
        recording.received[c].assign (frames, 0.0f);
        // Both probe channels are registered before activation, even when the target uses one.
        recording.out[c] = jack_port_register (client, ("out_" + std::to_string (c + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        recording.in[c] = jack_port_register (client, ("in_" + std::to_string (c + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    recording.burstStart = (size_t) (leadInSeconds * sampleRate);
    recording.impulse = mode == "impulse";
    recording.burstEnd = recording.burstStart + (recording.impulse ? 1 : (size_t) (burstSeconds * sampleRate));

    // The callback must be set before jack_activate for JACK to call it.
    jack_set_process_callback (client, process, &recording);
    if (jack_activate (client) != 0)
    {
        std::fprintf (stderr, "jack-signal-probe: cannot activate the client\n");
        return 2;
    }

    // Ports are looked up after activation. The target must have equally many inputs and outputs,
    // one or two of each, or the probe exits with 2.
    const auto targetInputs = portsOf (client, target, JackPortIsInput);
    const auto targetOutputs = portsOf (client, target, JackPortIsOutput);
    if (targetInputs.size() != targetOutputs.size() || targetInputs.empty() || targetInputs.size() > (size_t) channels)
    {
        std::fprintf (stderr, "jack-signal-probe: client '%s' has %zu audio inputs and %zu outputs, not one or two of each\n",
                      target.c_str(), targetInputs.size(), targetOutputs.size());
        jack_client_close (client);
        return 2;
    }
    recording.used = (int) targetInputs.size();
    for (int c = 0; c < recording.used; ++c)
    {
        jack_connect (client, jack_port_name (recording.out[c]), targetInputs[(size_t) c].c_str());
        jack_connect (client, targetOutputs[(size_t) c].c_str(), jack_port_name (recording.in[c]));
    }

    // The recording starts only after connections are made, so frame 0 falls after the target is
    // wired in.
    recording.running = true;
    // The wall-clock limit is 3 × 4 + 10 = 22 s, polled every 20 ms, so a stalled graph cannot
    // hang the probe.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (runSeconds * 4.0 + 10.0);
    while (recording.frames.load() < frames && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    jack_deactivate (client);
    jack_client_close (client);

    // A recording that falls short is a failure (1), not an inability to run (2).
    if (recording.frames.load() < frames)
    {
        std::printf ("FAIL: the JACK graph stopped after %zu of %zu frames\n", recording.frames.load(), frames);
        return 1;
    }
    const auto failures = mode == "tail"      ? checkTail (recording, sampleRate)
                          : mode == "impulse" ? checkImpulseResponse (recording, sampleRate)
                                              : checkDry (recording);
    return failures == 0 ? 0 : 1;
}
