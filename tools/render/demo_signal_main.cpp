// velmor-demo-signal: writes the built-in dry demo signal (drum hits, a plucked chord, a spoken-like
// burst) as a 24-bit stereo WAV, so demos need no sample files.
#include "AudioFiles.h"
#include "DemoSignal.h"
#include "RenderOptions.h"

#include <iostream>

int main (int argc, char* argv[])
{
    double rate = 48000.0;
    juce::String output;

    for (int i = 1; i < argc; ++i)
    {
        // The rate must follow --rate directly. A trailing "--rate", a second file name or any
        // other dash argument prints usage and exits with 2.
        const juce::String argument (argv[i]);
        if (argument == "--rate" && i + 1 < argc)
        {
            // Uses the same strict parser and range as velmor-render's --rate.
            const auto value = kestrune::render::parseNumber (argv[++i]);
            if (! value || *value < 8000.0 || *value > 384000.0)
            {
                std::cerr << "velmor-demo-signal: --rate: '" << argv[i] << "' is not a sample rate from 8000 to 384000 Hz" << std::endl;
                return 2;
            }
            rate = *value;
        }
        else if (! argument.startsWith ("-") && output.isEmpty())
        {
            output = argument;
        }
        else
        {
            std::cerr << "usage: velmor-demo-signal OUT.wav [--rate HZ]" << std::endl;
            return 2;
        }
    }

    if (output.isEmpty())
    {
        std::cerr << "usage: velmor-demo-signal OUT.wav [--rate HZ]" << std::endl;
        return 2;
    }

    // The output is always 24-bit integer at the chosen rate, whatever the rate is.
    kestrune::render::AudioFile audio;
    audio.samples = kestrune::render::makeDemoSignal (rate);
    audio.sampleRate = rate;
    audio.bitsPerSample = 24;
    audio.isFloat = false;

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (output);
    // A write failure exits with 1, keeping 2 for usage errors as velmor-render does.
    if (const auto error = kestrune::render::writeAudioFile (file, audio); error.isNotEmpty())
    {
        std::cerr << "velmor-demo-signal: " << error << std::endl;
        return 1;
    }
    std::cout << "wrote " << file.getFullPathName() << std::endl;
    return 0;
}
