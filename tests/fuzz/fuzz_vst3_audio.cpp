// libFuzzer target: the host's audio calls to the built Velmor.vst3, as a host makes them. The bytes
// choose the setup (sample rate, maximum block size, sample size), the bus arrangements and which
// buses are active or handed over, then a run of blocks of any length (above the maximum, zero,
// negative), each with parameter queues whose points have any offset and any value (NaN and the
// infinities among them), in place or not.
//
// Whatever the bytes, nothing may read or write outside the buffers (the bundle is built with the
// sanitizers), every output sample stays finite, and the saved state and the controller hold only
// finite values.
//
// The bytes, front to back (a missing byte reads as 0):
//   rate      1 byte, an entry of sampleRates
//   maximum   2 bytes, signed little-endian
//   flags     1 byte, the Setup bits below
//   gain      1 byte, the input's level in 128ths
//   blocks    each: a length (2 bytes, 0xffff meaning -1), a point count (its low 4 bits), and per
//             point a parameter (1 byte; past the last one, an ID the plug-in does not have), an
//             offset (2 bytes, signed) and a value (1 byte, an entry of specialValues, or beyond
//             them a fraction of the range)

#include "../hosts/raw/SavedState.h"
#include "../hosts/raw/Vst3Host.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

// libFuzzer's entry points.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace
{
using namespace Steinberg;

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

constexpr std::array sampleRates { 44100.0, 48000.0, 96000.0, 192000.0, 8000.0, 22050.0, 1.0, 0.0,
                                   -48000.0, 1.0e9, notANumber, infinity };
constexpr std::array specialValues { notANumber, infinity, -infinity, -0.0, 1.0e30, -1.0e30, 0.0, 1.0 };

// Audio beyond this many samples in one input is not processed: a long run finds nothing a short
// one does not, and costs the fuzzer its speed.
constexpr long sampleBudget = 1L << 17;

enum Setup : std::uint8_t
{
    doublePrecision = 1 << 0,   // asks for 64-bit samples, which the plug-in refuses
    inputArrangement = 3 << 1,   // 0: no channels, 1: mono, 2 or 3: stereo
    monoOutput = 1 << 3,
    inputBusInactive = 1 << 4,
    inPlace = 1 << 5,
    noInputBusHandedOver = 1 << 6,
};

class Bytes
{
public:
    Bytes (const std::uint8_t* data, std::size_t size) : next (data), end (data + size) {}

    bool empty() const { return next == end; }
    std::uint8_t byte() { return next == end ? 0 : *next++; }
    std::uint16_t word() { return (std::uint16_t) (byte() | byte() << 8); }

private:
    const std::uint8_t* next;
    const std::uint8_t* end;
};

Vst::SpeakerArrangement arrangementOf (int channels)
{
    return channels == 0 ? 0 : channels == 1 ? Vst::SpeakerArr::kMono
                                             : Vst::SpeakerArr::kStereo;
}

int channelsOf (Vst::SpeakerArrangement arrangement)
{
    int count = 0;
    for (; arrangement != 0; arrangement &= arrangement - 1)
        ++count;
    return count;
}

[[noreturn]] void finding (const char* what, int block)
{
    std::fprintf (stderr, "fuzz_vst3_audio: %s (block %d)\n", what, block);
    std::abort();
}

// One channel per vector, and the pointers the host hands over.
struct Channels
{
    std::vector<std::vector<float>> samples;
    std::vector<float*> pointers;

    Channels (int count, int32 length) : samples ((std::size_t) count, std::vector<float> ((std::size_t) std::max (length, 0)))
    {
        for (auto& channel : samples)
            pointers.push_back (channel.data());
    }
};
}   // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    Bytes bytes (data, size);
    const auto sampleRate = sampleRates[bytes.byte() % sampleRates.size()];
    const auto maximum = (int32) (std::int16_t) bytes.word();
    const auto setup = bytes.byte();
    const auto gain = (float) bytes.byte() / 128.0f;

    // A fresh instance for every input, so that a finding replays from its bytes alone.
    rawvst3::Plugin plugin (VELMOR_VST3_MODULE);
    const auto ids = plugin.parameterIds();

    const auto inputChannels = std::min ((setup & inputArrangement) >> 1, 2);
    auto inputArrangementAsked = arrangementOf (inputChannels);
    auto outputArrangementAsked = arrangementOf ((setup & monoOutput) != 0 ? 1 : 2);
    plugin.processor->setBusArrangements (&inputArrangementAsked, 1, &outputArrangementAsked, 1);
    if ((setup & inputBusInactive) != 0)
        plugin.component->activateBus (Vst::kAudio, Vst::kInput, 0, false);

    // Whatever the plug-in accepted is what a host then hands over.
    Vst::SpeakerArrangement inputInForce = 0, outputInForce = 0;
    plugin.processor->getBusArrangement (Vst::kInput, 0, inputInForce);
    plugin.processor->getBusArrangement (Vst::kOutput, 0, outputInForce);

    plugin.setup (sampleRate, maximum, (setup & doublePrecision) != 0 ? Vst::kSample64 : Vst::kSample32);
    plugin.activate();

    std::uint32_t noise = 12345;
    long samplesLeft = sampleBudget;
    for (int block = 0; ! bytes.empty() && samplesLeft > 0; ++block)
    {
        const auto word = bytes.word();
        const auto numSamples = word == 0xffff ? -1 : (int32) std::min<long> (word, samplesLeft);
        samplesLeft -= std::max (numSamples, 1);

        rawvst3::ParameterChanges changes;
        for (auto points = bytes.byte() & 15; points > 0; --points)
        {
            const auto parameter = bytes.byte();
            const auto id = parameter < ids.size() ? ids[parameter] : (Vst::ParamID) 0xdeadbeef;
            const auto offset = (int32) (std::int16_t) bytes.word();
            const auto kind = bytes.byte();
            const auto value = kind < specialValues.size() ? specialValues[kind]
                                                           : (double) (kind - specialValues.size()) / (255.0 - specialValues.size());
            changes.add (id, value, offset);
        }

        Channels input (channelsOf (inputInForce), numSamples);
        for (auto& channel : input.samples)
            for (auto& sample : channel)
            {
                noise = noise * 1664525u + 1013904223u;
                sample = gain * ((float) (noise >> 8) / 8388608.0f - 1.0f);
            }
        Channels output (channelsOf (outputInForce), numSamples);
        if ((setup & inPlace) != 0)
            for (std::size_t i = 0; i < std::min (input.pointers.size(), output.pointers.size()); ++i)
                output.pointers[i] = input.pointers[i];

        // A refused 64-bit setup leaves 32-bit samples in force.
        plugin.process (input.pointers.data(), (int32) input.pointers.size(), output.pointers.data(),
                        (int32) output.pointers.size(), numSamples, &changes, (setup & noInputBusHandedOver) == 0);

        for (auto* channel : output.pointers)
            for (int32 i = 0; i < numSamples; ++i)
                if (! std::isfinite (channel[i]))
                    finding ("an output sample is not finite", block);
    }

    const auto saved = rawhost::stateText (plugin.state());
    const auto values = rawhost::savedValues (saved);
    if (values.empty())
        finding ("the saved state holds no parameter", -1);
    for (const auto& value : values)
        if (! std::isfinite (rawhost::savedValue (saved, value.first)))
            finding ("the saved state holds a value that is not finite", -1);
    for (auto id : ids)
        if (! std::isfinite (plugin.controller->getParamNormalized (id)))
            finding ("the controller holds a value that is not finite", -1);
    return 0;
}
