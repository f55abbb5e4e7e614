/*
 * Reads a whole WAV or AIFF file into memory and writes one back, returning an empty string on
 * success or a one-line reason. Reading checks the channel count, length and sample rate before it
 * sizes the buffer. Writing picks the format from the file's extension and checks the bit depth
 * against that format. It then writes into a temporary file beside the target and swaps it in only
 * after every sample was written.
 */
#include "AudioFiles.h"

namespace kestrune::render
{
namespace
{
// Lengths must stay below 2^31 frames because the buffer size and the read count are passed as
// int.
constexpr juce::int64 maximumFrames = (juce::int64) 1 << 31;

// Picks the writer from the lower-cased extension alone, so 'OUT.WAV' works too; any other
// extension gives null, which writeAudioFile turns into an error.
std::unique_ptr<juce::AudioFormat> formatForExtension (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();
    if (extension == ".wav")
        return std::make_unique<juce::WavAudioFormat>();
    if (extension == ".aif" || extension == ".aiff")
        return std::make_unique<juce::AiffAudioFormat>();
    return {};
}
}   // namespace

juce::String readAudioFile (const juce::File& file, AudioFile& result)
{
    if (! file.existsAsFile())
        return "cannot read '" + file.getFullPathName() + "': no such file";

    // The reader is chosen from the file's content rather than its name, with WAV registered as
    // the default.
    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return "cannot read '" + file.getFullPathName() + "': not a WAV or AIFF file";

    if (reader->numChannels < 1 || reader->numChannels > 2)
        return "cannot render '" + file.getFullPathName() + "': " + juce::String (reader->numChannels)
               + " channels (only mono and stereo)";
    // A zero length and one too long to index share this message.
    if (reader->lengthInSamples <= 0 || reader->lengthInSamples >= maximumFrames)
        return "cannot render '" + file.getFullPathName() + "': it holds no audio";
    if (reader->sampleRate < 8000.0 || reader->sampleRate > 384000.0)
        return "cannot render '" + file.getFullPathName() + "': sample rate " + juce::String (reader->sampleRate)
               + " Hz is outside 8000 to 384000 Hz";

    // The buffer is as long as the file, so one read fills it from sample 0.
    result.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    if (! reader->read (&result.samples, 0, (int) reader->lengthInSamples, 0, true, true))
        return "cannot read '" + file.getFullPathName() + "': the file is damaged";

    // These fields are only filled after a successful read; on an error, result may already hold a
    // sized buffer while its format fields are left as they were.
    result.sampleRate = reader->sampleRate;
    result.bitsPerSample = (int) reader->bitsPerSample;
    result.isFloat = reader->usesFloatingPointData;
    return {};
}

juce::String writeAudioFile (const juce::File& file, const AudioFile& audio)
{
    auto format = formatForExtension (file);
    if (format == nullptr)
        return "cannot write '" + file.getFullPathName() + "': the name must end in .wav, .aif or .aiff";

    // Float audio is always written as 32-bit; integer audio keeps its own depth, e.g. 24-bit
    // input gives bits 24.
    const auto bits = audio.isFloat ? 32 : audio.bitsPerSample;
    // Float samples are only allowed into WAV, so AIFF refuses them here even when 32 is among its
    // depths.
    if (! format->getPossibleBitDepths().contains (bits) || (audio.isFloat && format->getFormatName() != "WAV file"))
        return "cannot write '" + file.getFullPathName() + "': " + format->getFormatName() + " does not take "
               + (audio.isFloat ? juce::String ("32-bit float") : juce::String (bits) + "-bit") + " samples";

    if (! file.getParentDirectory().isDirectory())
        return "cannot write '" + file.getFullPathName() + "': no such folder";

    // The temporary file sits beside the target and is removed on return unless it was moved over
    // it.
    juce::TemporaryFile temporary (file);
    {
        // The inner scope ends the writer before the swap, so the file is complete and closed when
        // it replaces the target.
        auto stream = temporary.getFile().createOutputStream();
        if (stream == nullptr)
            return "cannot write '" + file.getFullPathName() + "': the folder is not writable";

        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), audio.sampleRate,
                                                                                  (unsigned int) audio.samples.getNumChannels(),
                                                                                  bits, {}, 0));
        if (writer == nullptr)
            return "cannot write '" + file.getFullPathName() + "': the format refused these settings";
        // Released only after createWriterFor succeeds, so when the writer is refused the stream
        // is still owned here and freed on return.
        stream.release();   // the writer owns it now

        if (! writer->writeFromAudioSampleBuffer (audio.samples, 0, audio.samples.getNumSamples()))
            return "cannot write '" + file.getFullPathName() + "': the disk refused the data";
    }

    // Only reached after every sample was written; the target is replaced in one step.
    if (! temporary.overwriteTargetFileWithTemporary())
        return "cannot write '" + file.getFullPathName() + "': the file could not be replaced";

    return {};
}
}   // namespace kestrune::render
