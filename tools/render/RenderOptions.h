#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// The command line of velmor-render.
namespace kestrune::render
{
struct ParameterSetting
{
    juce::String id;   // parameter ID or name
    juce::String value;   // in the parameter's own unit, or a choice name
};

struct RenderOptions
{
    juce::File input;   // none with --ir
    juce::File output;   // may be none with --ir and --plot
    juce::String program;   // factory program name or number, empty for none
    std::vector<ParameterSetting> settings;
    int blockSize = 512;
    bool appendTail = false;
    std::optional<double> tailSeconds;   // --tail SECONDS; otherwise the reported tail length
    bool impulseResponse = false;
    double sampleRate = 48000.0;   // of the impulse response
    juce::File plot;
    juce::File plugin;   // a VST3 or LV2 bundle instead of the linked processor
    int bitsPerSample = 0;   // 16, 24 or 32 (float); 0 keeps the input's, float for --ir
};

struct ParsedCommandLine
{
    std::optional<RenderOptions> options;
    juce::String error;   // one line, when the command line is wrong
    bool helpRequested = false;
    bool versionRequested = false;
};

ParsedCommandLine parseCommandLine (const juce::StringArray& arguments);

juce::String usageText();

// A whole-string decimal number, or nothing.
std::optional<double> parseNumber (const juce::String& text);
}   // namespace kestrune::render
