// velmor-peer-bench: the processing cost of several plug-ins, measured in one run by one host with
// the same block size and signal. Each argument is a plug-in bundle (.lv2 or .vst3) or the URI of
// an installed LV2 plug-in; --processor adds Velmor's processor itself, called directly with no
// plug-in format around it. Rounds are interleaved and each plug-in's median is reported.
#include "BenchArguments.h"
#include "PluginProcessor/PluginProcessor.h"
#include "render/PluginLoader.h"
#include "render/RenderOptions.h"
#include "render/Rendering.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <vector>

#if defined(__SSE__)
 #include <xmmintrin.h>
#endif

namespace
{
struct Options
{
    double sampleRate = 48000.0;
    std::vector<int> blockSizes { 256 };   // each plug-in is measured at each, interleaved
    double seconds = 4.0;
    int rounds = 7;
    juce::String signal = "noise";   // noise, silence, or burst: half a second of noise, then silence
    bool processor = false;   // also Velmor's processor, called directly
    juce::StringArray plugins;
};

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

// The same input for everyone: stereo noise at -12 dBFS from a fixed seed, for the whole length
// or its first half second (a burst whose tail then decays through the smallest numbers), or silence.
juce::AudioBuffer<float> makeSignal (int frames, const juce::String& kind, double sampleRate)
{
    juce::AudioBuffer<float> signal (2, frames);
    signal.clear();
    const auto noisy = kind == "noise" ? frames : kind == "burst" ? std::min (frames, (int) (0.5 * sampleRate))
                                                                  : 0;
    juce::Random random (1234);
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < noisy; ++s)
            signal.setSample (c, s, (random.nextFloat() * 2.0f - 1.0f) * 0.25f);
    return signal;
}

struct Subject
{
    juce::String label;
    kestrune::render::LoadedPlugin plugin;
    std::unique_ptr<juce::AudioProcessor> direct;   // Velmor's processor, without a plug-in format
    std::vector<std::vector<double>> nanosecondsPerFrame;   // per block size, one value per round

    juce::AudioProcessor& processor() { return direct != nullptr ? *direct : *plugin.instance; }
};

// Blocks are timed in runs of at least this many frames: the thread CPU clock is a system call
// here, too slow and too disturbing to read around every small block.
constexpr int framesPerTiming = 4096;

int blocksPerTiming (int blockSize)
{
    return std::max (1, framesPerTiming / blockSize);
}

// CPU time of the calls to processBlock over the whole signal, in nanoseconds per stereo frame.
// Each run's input is copied into its own buffers before the clock starts, so only the plug-in's
// processing is timed, block after block as a host calls it.
double measure (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& signal, const Options& options, int blockSize)
{
    const auto channels = std::max ({ 2, processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels() });
    std::vector<juce::AudioBuffer<float>> run ((size_t) blocksPerTiming (blockSize), juce::AudioBuffer<float> (channels, blockSize));
    juce::MidiBuffer midi;

    processor.setRateAndBufferSizeDetails (options.sampleRate, blockSize);
    processor.prepareToPlay (options.sampleRate, blockSize);

    double spent = 0.0;
    const auto blocks = signal.getNumSamples() / blockSize;
    for (int first = 0; first < blocks; first += (int) run.size())
    {
        const auto count = std::min ((int) run.size(), blocks - first);
        for (int b = 0; b < count; ++b)
        {
            run[(size_t) b].clear();
            for (int c = 0; c < 2; ++c)
                run[(size_t) b].copyFrom (c, 0, signal, c, (first + b) * blockSize, blockSize);
        }

        const auto start = threadCpuSeconds();
        for (int b = 0; b < count; ++b)
        {
            midi.clear();
            processor.processBlock (run[(size_t) b], midi);
        }
        spent += threadCpuSeconds() - start;
    }

    processor.releaseResources();
    return spent * 1.0e9 / (double) (blocks * blockSize);
}

// What reading the clock costs per timed run, as a cost per frame, so it can be taken off every figure.
double clockCostPerFrame (int blockSize)
{
    constexpr int calls = 20000;
    double spent = 0.0;
    for (int i = 0; i < calls; ++i)
    {
        const auto start = threadCpuSeconds();
        spent += threadCpuSeconds() - start;
    }
    return spent * 1.0e9 / calls / (blocksPerTiming (blockSize) * blockSize);
}

bool parse (int argc, char* argv[], Options& options, juce::String& error)
{
    using kestrune::bench::readNumberOption;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);
        if (argument == "--rate")
        {
            if (! readNumberOption (argc, argv, i, 8000.0, 384000.0, options.sampleRate, "a sample rate from 8000 to 384000", error))
                return false;
        }
        else if (argument == "--block")
        {
            // One size, or several separated by commas.
            options.blockSizes.clear();
            const auto sizes = i + 1 < argc ? juce::StringArray::fromTokens (argv[++i], ",", {}) : juce::StringArray();
            for (const auto& size : sizes)
            {
                const auto v = kestrune::render::parseNumber (size);
                if (! v || *v < 1.0 || *v > 65536.0 || *v != std::floor (*v))
                {
                    options.blockSizes.clear();
                    break;
                }
                options.blockSizes.push_back ((int) *v);
            }
            if (options.blockSizes.empty())
            {
                error = "--block needs whole numbers from 1 to 65536, separated by commas";
                return false;
            }
        }
        else if (argument == "--seconds")
        {
            if (! readNumberOption (argc, argv, i, 0.1, 600.0, options.seconds, "a length from 0.1 to 600", error))
                return false;
        }
        else if (argument == "--rounds")
        {
            if (! readNumberOption (argc, argv, i, 1.0, 100.0, options.rounds, "a whole number from 1 to 100", error))
                return false;
        }
        else if (argument == "--signal")
        {
            if (i + 1 >= argc || ! juce::StringArray { "noise", "silence", "burst" }.contains (argv[i + 1]))
            {
                error = "--signal needs noise, silence or burst";
                return false;
            }
            options.signal = argv[++i];
        }
        else if (argument == "--processor")
        {
            options.processor = true;
        }
        else if (argument.startsWith ("-"))
        {
            error = "unknown option " + argument;
            return false;
        }
        else
        {
            options.plugins.add (argument);
        }
    }

    if (options.plugins.isEmpty() && ! options.processor)
    {
        error = "usage: velmor-peer-bench [--rate HZ] [--block N] [--seconds S] [--rounds N] [--signal noise|silence|burst] [--processor] PLUGIN...";
        return false;
    }
    return true;
}
}   // namespace

int main (int argc, char* argv[])
{
    Options options;
    juce::String error;
    if (! parse (argc, argv, options, error))
    {
        std::cerr << "velmor-peer-bench: " << error << std::endl;
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI framework;

#if defined(__SSE__)
    // Hosts run their audio threads with denormals flushed; so does this one, for every plug-in.
    _mm_setcsr (_mm_getcsr() | 0x8040);
#endif

    const auto largestBlock = *std::max_element (options.blockSizes.begin(), options.blockSizes.end());
    std::vector<Subject> subjects;
    for (const auto& plugin : options.plugins)
    {
        Subject subject;
        subject.plugin = plugin.contains ("://") || plugin.startsWith ("urn:")
                             ? kestrune::render::loadInstalledLv2Plugin (plugin, options.sampleRate, largestBlock)
                             : kestrune::render::loadPlugin (juce::File::getCurrentWorkingDirectory().getChildFile (plugin),
                                                             options.sampleRate, largestBlock);
        if (subject.plugin.instance == nullptr)
        {
            std::cerr << "velmor-peer-bench: " << subject.plugin.error << std::endl;
            return 1;
        }
        if (const auto layout = kestrune::render::useChannelLayout (*subject.plugin.instance, 2); layout.isNotEmpty())
        {
            std::cerr << "velmor-peer-bench: " << plugin << ": " << layout << std::endl;
            return 1;
        }
        subject.label = subject.plugin.instance->getName();
        subjects.push_back (std::move (subject));
    }

    if (options.processor)
    {
        Subject subject;
        subject.direct = std::make_unique<DovrasenAudioProcessor>();
        subject.direct->setPlayConfigDetails (2, 2, options.sampleRate, largestBlock);
        subject.label = "Velmor processor (no plug-in format)";
        subjects.push_back (std::move (subject));
    }

    const auto signal = makeSignal ((int) (options.seconds * options.sampleRate), options.signal, options.sampleRate);
    std::vector<double> clockCost;
    for (const auto blockSize : options.blockSizes)
        clockCost.push_back (clockCostPerFrame (blockSize));

    for (auto& subject : subjects)   // warm-up round, not counted
    {
        subject.nanosecondsPerFrame.resize (options.blockSizes.size());
        measure (subject.processor(), signal, options, options.blockSizes.front());
    }

    for (int round = 0; round < options.rounds; ++round)
        for (size_t size = 0; size < options.blockSizes.size(); ++size)
            for (auto& subject : subjects)
                subject.nanosecondsPerFrame[size].push_back (measure (subject.processor(), signal, options, options.blockSizes[size]) - clockCost[size]);

    juce::StringArray sizes;
    for (const auto blockSize : options.blockSizes)
        sizes.add (juce::String (blockSize));
    std::cout << "# " << options.sampleRate << " Hz, block " << sizes.joinIntoString (", ") << ", " << options.seconds << " s of stereo " << (options.signal == "noise" ? "noise" : options.signal == "silence" ? "silence"
                                                                                                                                                                                                                : "silence after 0.5 s of noise")
              << ", "
              << options.rounds << " interleaved rounds, thread CPU time of processBlock per stereo frame (median)\n";
    std::cout << std::fixed << std::setprecision (2);
    for (size_t size = 0; size < options.blockSizes.size(); ++size)
    {
        for (auto& subject : subjects)
        {
            const auto& values = subject.nanosecondsPerFrame[size];
            const auto [low, high] = std::minmax_element (values.begin(), values.end());
            std::cout << subject.label << (options.blockSizes.size() > 1 ? " (block " + juce::String (options.blockSizes[size]) + ")" : juce::String())
                      << "\t" << kestrune::bench::median (values) << "\t" << *low << "\t" << *high << "\n";
        }
    }
    return 0;
}
