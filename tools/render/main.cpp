// velmor-render: renders audio files, or an impulse response and its decay plot, through Velmor
// (the linked processor, or any VST3/LV2 bundle).
#include "AudioFiles.h"
#include "DecayAnalysis.h"
#include "DecayPlot.h"
#include "ParameterControl.h"
#include "PluginLoader.h"
#include "RenderOptions.h"
#include "Rendering.h"

#include "PluginProcessor/FactoryPrograms.h"
#include "PluginProcessor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>
#include <unistd.h>

using namespace kestrune::render;

namespace
{
// Exit codes: 2 when the command line or a setting is wrong, 1 when loading, reading or writing
// fails.
constexpr int usageError = 2;
constexpr int renderError = 1;

int failWith (const juce::String& message, int code)
{
    std::cerr << "velmor-render: " << message << std::endl;
    return code;
}

// A one-line bar on stderr, only for a person watching a terminal.
struct ProgressBar
{
    bool enabled;

    void operator() (double fraction) const
    {
        if (! enabled)
            return;
        // Draws 40 columns. A fraction of 0.5 gives 20 '#', 20 spaces and "50%". "\r" redraws the
        // same line, and a newline is printed only at 1.0.
        const auto filled = (int) std::lround (fraction * 40.0);
        std::cerr << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (40 - filled), ' ') << "] "
                  << (int) std::lround (fraction * 100.0) << "%" << (fraction >= 1.0 ? "\n" : "") << std::flush;
    }
};

juce::String applyProgram (juce::AudioProcessor& processor, const juce::String& program)
{
    // A name match wins. Only if there is none is the text read as a whole 1-based number, so "3"
    // becomes index 2, while "2.5" or a number past the last program gives -1.
    auto index = kestrune::findFactoryProgram (program.toStdString());
    if (const auto number = parseNumber (program); index < 0 && number && *number == std::floor (*number))
        index = (*number >= 1.0 && *number <= (double) kestrune::factoryPrograms.size()) ? (int) *number - 1 : -1;
    if (index < 0)
        return "--program: '" + program + "' is neither a program number from 1 to 50 nor a program name";

    // Stops at the first setting the processor refuses, so a program can be left partly applied.
    for (const auto& setting : kestrune::factoryProgramSettings (index))
        if (const auto error = setParameter (processor, setting.parameterID, juce::String (setting.value)); error.isNotEmpty())
            return "--program: " + error;
    return {};
}

juce::String writePng (const juce::File& file, const juce::Image& image)
{
    if (! file.getParentDirectory().isDirectory())
        return "cannot write '" + file.getFullPathName() + "': no such folder";

    // Writes to a temporary file beside the target and replaces the target only after a complete,
    // flushed write. The inner scope closes the stream before the move.
    juce::TemporaryFile temporary (file);
    {
        auto stream = temporary.getFile().createOutputStream();
        juce::PNGImageFormat png;
        if (stream == nullptr || ! png.writeImageToStream (image, *stream))
            return "cannot write '" + file.getFullPathName() + "': the folder is not writable";
        stream->flush();
        if (stream->getStatus().failed())
            return "cannot write '" + file.getFullPathName() + "': " + stream->getStatus().getErrorMessage();
    }
    if (! temporary.overwriteTargetFileWithTemporary())
        return "cannot write '" + file.getFullPathName() + "': the file could not be replaced";
    return {};
}

juce::String describeSettings (const RenderOptions& options)
{
    juce::StringArray parts;
    if (options.program.isNotEmpty())
        parts.add (options.program);
    for (const auto& s : options.settings)
        parts.add (s.id + "=" + s.value);
    return parts.isEmpty() ? juce::String ("default settings") : parts.joinIntoString ("  ");
}

int run (const RenderOptions& options)
{
    std::unique_ptr<juce::AudioProcessor> linked;
    LoadedPlugin hosted;
    // A file's own rate is not known until it is read. Loading uses 48000 Hz, and processThrough
    // prepares again at the file's rate.
    const auto rateForLoading = options.impulseResponse ? options.sampleRate : 48000.0;

    if (options.plugin != juce::File())
    {
        hosted = loadPlugin (options.plugin, rateForLoading, options.blockSize);
        if (hosted.instance == nullptr)
            return failWith (hosted.error, renderError);
    }
    else
    {
        linked = std::make_unique<DovrasenAudioProcessor>();
    }
    // When a plug-in is hosted, hosted stays alive to the end of run, which keeps its format
    // manager alive with the instance.
    auto& processor = hosted.instance != nullptr ? static_cast<juce::AudioProcessor&> (*hosted.instance) : *linked;

    AudioFile input;
    if (options.impulseResponse)
    {
        // The impulse is one stereo frame of 1.0 on both channels.
        input.sampleRate = options.sampleRate;
        input.samples.setSize (2, 1);
        input.samples.setSample (0, 0, 1.0f);
        input.samples.setSample (1, 0, 1.0f);
    }
    else if (const auto error = readAudioFile (options.input, input); error.isNotEmpty())
    {
        return failWith (error, renderError);
    }

    // The layout is set first, then the program, then the --set values, so --set overrides the
    // program.
    if (const auto error = useChannelLayout (processor, input.samples.getNumChannels()); error.isNotEmpty())
        return failWith (error, renderError);

    if (options.program.isNotEmpty())
        if (const auto error = applyProgram (processor, options.program); error.isNotEmpty())
            return failWith (error, usageError);

    for (const auto& setting : options.settings)
        if (const auto error = setParameter (processor, setting.id, setting.value); error.isNotEmpty())
            return failWith ("--set: " + error, usageError);

    double tailSeconds = 0.0;
    if (options.appendTail || options.impulseResponse)
    {
        // An explicit --tail length wins over the processor's reported length. An infinite
        // reported length means a frozen reverb.
        tailSeconds = options.tailSeconds ? *options.tailSeconds : processor.getTailLengthSeconds();
        if (! std::isfinite (tailSeconds))
            return failWith ("the reverb is frozen, so its tail never ends: give a length, e.g. --tail 10", usageError);
        if (options.impulseResponse && tailSeconds <= 0.0)
            return failWith ("the plug-in reports no tail: give the impulse response a length, e.g. --tail 5", usageError);
        // Caps a reported tail at the same 3600 s that --tail accepts.
        tailSeconds = juce::jmin (tailSeconds, 3600.0);
    }

    // The impulse frame counts toward the length. A 2 s tail at 48000 Hz gives 96000 frames for a
    // file, but 95999 after the single impulse frame, for 96000 in all.
    const auto extraFrames = (int) std::ceil (tailSeconds * input.sampleRate) - (options.impulseResponse ? 1 : 0);
    const auto totalSeconds = (input.samples.getNumSamples() + extraFrames) / input.sampleRate;
    // The bar shows only when stderr is a terminal and the render exceeds 5 s of audio.
    const ProgressBar progress { isatty (STDERR_FILENO) != 0 && totalSeconds > 5.0 };

    AudioFile output;
    output.sampleRate = input.sampleRate;
    output.samples = processThrough (processor, input.samples, input.sampleRate, options.blockSize,
                                     juce::jmax (0, extraFrames), progress);

    if (options.bitsPerSample != 0)
    {
        output.bitsPerSample = options.bitsPerSample;
        output.isFloat = options.bitsPerSample == 32;
    }
    else if (! options.impulseResponse)
    {
        output.isFloat = input.isFloat;
        // Without --bits a file keeps its format: float stays 32-bit float, and integer depths are
        // clamped, so 8-bit becomes 16 and 32-bit integer becomes 24. For --ir the format is left
        // at AudioFile's defaults.
        output.bitsPerSample = input.isFloat ? 32 : juce::jlimit (16, 24, input.bitsPerSample);
    }

    if (options.output != juce::File())
    {
        if (const auto error = writeAudioFile (options.output, output); error.isNotEmpty())
            return failWith (error, renderError);
        std::cout << "wrote " << options.output.getFullPathName() << std::endl;
    }

    if (options.plot != juce::File())
    {
        const auto decay = measureEnergyDecay (output.samples, output.sampleRate);
        const auto spectrogram = measureSpectrogram (output.samples, output.sampleRate);

        DecayPlotInfo info;
        info.title = processor.getName() + "  " + describeSettings (options);
        // Takes the number before the first space of the parameter's text, so "3.50 s" gives 3.5.
        // Text that does not parse gives 0.
        if (auto* decayControl = findParameter (processor, "decay"))
            info.nominalDecaySeconds = parseNumber (decayControl->getCurrentValueAsText().upToFirstOccurrenceOf (" ", false, false)).value_or (0.0);
        if (auto* predelayControl = findParameter (processor, "predelay"))
            info.predelaySeconds = parseNumber (predelayControl->getCurrentValueAsText().upToFirstOccurrenceOf (" ", false, false)).value_or (0.0) * 0.001;

        if (const auto error = writePng (options.plot, drawDecayPlot (decay, spectrogram, info)); error.isNotEmpty())
            return failWith (error, renderError);
        std::cout << "wrote " << options.plot.getFullPathName() << " (T30 " << juce::String (decay.t30Seconds, 2) << " s)"
                  << std::endl;
    }

    return 0;
}
}   // namespace

int main (int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const auto parsed = parseCommandLine (arguments);
    // Help, version and command-line errors are handled before the framework is initialised.
    if (parsed.helpRequested)
    {
        std::cout << usageText();
        return 0;
    }
    if (parsed.versionRequested)
    {
        std::cout << "velmor-render " << JucePlugin_VersionString << "\n";
        return 0;
    }
    if (! parsed.options)
        return failWith (parsed.error, usageError);

    // Rendering, hosting and plot drawing run inside the framework's GUI initialisation.
    // Singletons created meanwhile are deleted before it goes out of scope.
    juce::ScopedJuceInitialiser_GUI framework;
    const auto result = run (*parsed.options);
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
