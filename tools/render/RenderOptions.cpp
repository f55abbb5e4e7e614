/*
 * Parses velmor-render's arguments into RenderOptions, or into a one-line error, and builds the
 * help text. parseNumber is the strict number reader that every numeric option uses, and the
 * demo-signal tool uses it too. The Parameters section of the help is generated from the plug-in's
 * parameter table, so it follows whatever that table holds. parseCommandLine reads options in any
 * order. It checks only the form and range of each value; whether a parameter or program exists is
 * decided later, against the processor.
 */
#include "RenderOptions.h"

#include "PluginCore/ParameterTable.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace kestrune::render
{
std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return {};

    const auto* start = trimmed.toRawUTF8();
    char* end = nullptr;
    errno = 0;
    const auto value = std::strtod (start, &end);

    // The whole trimmed string must be consumed, and overflow, inf and nan are refused. "3.5"
    // gives 3.5, "3.5x" stops at 'x' and gives nothing, "1e999" sets ERANGE and gives nothing.
    if (end == start || *end != '\0' || errno == ERANGE || ! std::isfinite (value))
        return {};

    return value;
}

namespace
{
// The parameters --set takes, from the plug-in's parameter table: one line each, with the values it
// takes. The meter is the plug-in's to write.
juce::String parameterLines()
{
    juce::String lines;
    for (const auto& row : kestrune::parameterTable)
    {
        juce::String values;
        switch (row.text)
        {
            // With choiceCount 3 this prints "0 to 2 or a name: " followed by the three names.
            case kestrune::ValueText::choice:
            {
                juce::StringArray names;
                for (std::size_t i = 0; i < row.choiceCount; ++i)
                    names.add (row.choices[i]);
                values = "0 to " + juce::String (row.choiceCount - 1) + " or a name: " + names.joinIntoString (", ");
                break;
            }
            case kestrune::ValueText::toggle: values = "on or off"; break;
            // continue applies to the for loop, so plain parameters get no line at all.
            case kestrune::ValueText::plain: continue;
            case kestrune::ValueText::milliseconds:
            case kestrune::ValueText::seconds:
            case kestrune::ValueText::percent:
            case kestrune::ValueText::frequency:
            case kestrune::ValueText::decibels:
                values = juce::String (row.start) + " to " + juce::String (row.end) + " " + row.label;
                break;
        }
        // Pads the ID to 11 columns so the names line up in a column.
        lines << "  " << juce::String (row.id).paddedRight (' ', 11) << row.name << ": " << values << "\n";
    }
    return lines;
}
}   // namespace

juce::String usageText()
{
    return "Usage: velmor-render IN OUT [options]\n"
           "  or:  velmor-render --ir [OUT] [--plot FILE.png] [options]\n"
           "\n"
           "Renders an audio file (WAV or AIFF, mono or stereo) through Velmor at the file's rate.\n"
           "\n"
           "Options:\n"
           "  --program NAME|NUMBER  load a factory program first (1 to 50, or its name)\n"
           "  --set ID=VALUE         set a parameter in its own unit (decay=3.5, model=2, freeze=on);\n"
           "                         repeatable, applied after --program; switches take on/off, yes/no,\n"
           "                         true/false or a whole number (0 is off), as in a host, but other\n"
           "                         text, which a host reads by its leading digits, is refused\n"
           "  --block N              block size handed to the processor (default 512)\n"
           "  --tail [SECONDS]       append silence so the reverb rings out: the reported tail length,\n"
           "                         or SECONDS (needed when frozen)\n"
           "  --ir                   render the impulse response of the settings instead of a file\n"
           "  --rate HZ              sample rate of the impulse response (default 48000)\n"
           "  --plot FILE.png        with --ir: draw the energy decay curve and a spectrogram\n"
           "  --plugin PATH          render through a VST3 or LV2 bundle instead of the linked processor\n"
           "  --bits 16|24|32        output sample format (32 is float); default: the input's, float for --ir\n"
           "  -h, --help             show this help\n"
           "  --version              show the version\n"
           "\n"
           "Parameters:\n"
           + parameterLines();
}

ParsedCommandLine parseCommandLine (const juce::StringArray& arguments)
{
    ParsedCommandLine result;
    RenderOptions options;
    juce::StringArray positional;

    // Returns a copy of result with only the error set; options stays empty, which is how the
    // caller tells failure apart.
    auto fail = [&result] (const juce::String& message) {
        result.error = message;
        return result;
    };

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        // Accepts both "--name=value" and "--name value". In the second form it advances the loop
        // index, so the consumed argument is never read as a positional.
        auto takeValue = [&] (juce::String& value) -> bool {
            if (argument.contains ("="))
            {
                value = argument.fromFirstOccurrenceOf ("=", false, false);
                return true;
            }
            if (i + 1 >= arguments.size())
                return false;
            value = arguments[++i];
            return true;
        };

        const auto name = argument.upToFirstOccurrenceOf ("=", false, false);

        // Help and version return at once, but only if no earlier argument already failed.
        if (name == "-h" || name == "--help")
        {
            result.helpRequested = true;
            return result;
        }

        if (name == "--version")
        {
            result.versionRequested = true;
            return result;
        }

        // A single dash or a bare "--" counts as a file name, so "-" or "-5" become positionals.
        if (! name.startsWith ("--") || name == "--")
        {
            positional.add (argument);
            continue;
        }

        juce::String value;

        if (name == "--tail")
        {
            options.appendTail = true;

            // The length is optional. The next argument is taken only if it parses as a number, so
            // in "--tail in.wav out.wav" the files stay positional and the reported tail length is
            // used.
            if (argument.contains ("="))
                value = argument.fromFirstOccurrenceOf ("=", false, false);
            else if (i + 1 < arguments.size() && parseNumber (arguments[i + 1]).has_value())
                value = arguments[++i];
            else
                continue;

            const auto seconds = parseNumber (value);
            if (! seconds || *seconds < 0.0 || *seconds > 3600.0)
                return fail ("--tail: '" + value + "' is not a length in seconds from 0 to 3600");
            options.tailSeconds = *seconds;
        }
        else if (name == "--ir")
        {
            options.impulseResponse = true;
        }
        else if (! takeValue (value))
        {
            return fail (name + " needs a value");
        }
        else if (name == "--program")
        {
            options.program = value;
        }
        else if (name == "--set")
        {
            if (! value.contains ("=") || value.upToFirstOccurrenceOf ("=", false, false).trim().isEmpty())
                return fail ("--set: '" + value + "' is not of the form ID=VALUE");
            options.settings.push_back ({ value.upToFirstOccurrenceOf ("=", false, false).trim(),
                                          value.fromFirstOccurrenceOf ("=", false, false).trim() });
        }
        else if (name == "--block")
        {
            const auto block = parseNumber (value);
            // Accepts "512" and "512.0" but refuses "512.5" and 0.
            if (! block || *block < 1.0 || *block > 65536.0 || *block != std::floor (*block))
                return fail ("--block: '" + value + "' is not a whole number from 1 to 65536");
            options.blockSize = (int) *block;
        }
        else if (name == "--rate")
        {
            const auto rate = parseNumber (value);
            if (! rate || *rate < 8000.0 || *rate > 384000.0)
                return fail ("--rate: '" + value + "' is not a sample rate from 8000 to 384000 Hz");
            options.sampleRate = *rate;
        }
        else if (name == "--plot")
        {
            options.plot = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
        else if (name == "--plugin")
        {
            options.plugin = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
        else if (name == "--bits")
        {
            // A literal string comparison, so "024" or "24.0" are refused.
            if (value != "16" && value != "24" && value != "32")
                return fail ("--bits: '" + value + "' is not 16, 24 or 32");
            options.bitsPerSample = value.getIntValue();
        }
        else
        {
            return fail ("unknown option " + name);
        }
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (options.impulseResponse)
    {
        // In --ir mode the only file allowed is the output.
        if (positional.size() > 1)
            return fail ("--ir takes at most one file, the output");
        if (positional.isEmpty() && options.plot == juce::File())
            return fail ("--ir needs an output file, a --plot file, or both");
        if (! positional.isEmpty())
            options.output = cwd.getChildFile (positional[0]);
    }
    else
    {
        // With three or more positionals, positional[2] is the first extra one and is named in the
        // error.
        if (positional.size() != 2)
            return fail (positional.size() < 2 ? "need an input and an output file (see --help)"
                                               : "too many files: '" + positional[2] + "'");
        if (options.plot != juce::File())
            return fail ("--plot draws an impulse response: use it with --ir");
        options.input = cwd.getChildFile (positional[0]);
        options.output = cwd.getChildFile (positional[1]);
    }

    result.options = options;
    return result;
}
}   // namespace kestrune::render
