/*
 * Tests the render tool's command-line parser and its parameter setter. Each command line is first
 * split into words the way a shell would, then handed to parseCommandLine, whose result holds
 * either options or a one-line error. The parameter tests build a fresh processor, set values by
 * id through setParameter, which returns an empty string on success, and read each one back
 * through findParameter as the parameter's own display text.
 */
#include "render/ParameterControl.h"
#include "render/RenderOptions.h"

#include "PluginProcessor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
using kestrune::render::parseCommandLine;

// Splits on spaces but keeps double-quoted stretches as one token, so a test line arrives like the
// words a shell would pass in.
juce::StringArray words (const char* line) { return juce::StringArray::fromTokens (line, " ", "\""); }

TEST (RenderCommandLine, ReadsFilesAndOptions)
{
    // --set takes both a separate value and the joined --set=id=value form; only the first '='
    // after the id splits id from value, as settings[1] shows with 'model' and '2'.
    const auto parsed = parseCommandLine (words ("in.wav out.aiff --program 12 --set decay=3.5 --set=model=2 --block 64 --tail --bits 24"));
    ASSERT_TRUE (parsed.options) << parsed.error;
    const auto& o = *parsed.options;
    EXPECT_EQ (o.input.getFileName(), "in.wav");
    EXPECT_EQ (o.output.getFileName(), "out.aiff");
    EXPECT_EQ (o.program, "12");
    ASSERT_EQ (o.settings.size(), 2u);
    EXPECT_EQ (o.settings[0].id, "decay");
    EXPECT_EQ (o.settings[0].value, "3.5");
    EXPECT_EQ (o.settings[1].id, "model");
    EXPECT_EQ (o.settings[1].value, "2");
    EXPECT_EQ (o.blockSize, 64);
    // A bare --tail sets appendTail but leaves tailSeconds empty.
    EXPECT_TRUE (o.appendTail);
    EXPECT_FALSE (o.tailSeconds);
    EXPECT_EQ (o.bitsPerSample, 24);
}

TEST (RenderCommandLine, TailTakesAnOptionalLength)
{
    // A number right after --tail is read as its length in seconds.
    auto parsed = parseCommandLine (words ("in.wav out.wav --tail 12.5"));
    ASSERT_TRUE (parsed.options);
    EXPECT_DOUBLE_EQ (*parsed.options->tailSeconds, 12.5);

    // When --tail is followed by something that is not a number, that word stays a positional
    // argument, here the input file.
    parsed = parseCommandLine (words ("--tail in.wav out.wav"));
    ASSERT_TRUE (parsed.options) << parsed.error;
    EXPECT_FALSE (parsed.options->tailSeconds);
    EXPECT_EQ (parsed.options->input.getFileName(), "in.wav");
}

TEST (RenderCommandLine, ImpulseResponseNeedsAnOutputOrAPlot)
{
    auto parsed = parseCommandLine (words ("--ir --plot decay.png --rate 96000"));
    ASSERT_TRUE (parsed.options) << parsed.error;
    EXPECT_TRUE (parsed.options->impulseResponse);
    EXPECT_EQ (parsed.options->plot.getFileName(), "decay.png");
    EXPECT_EQ (parsed.options->sampleRate, 96000.0);

    // --ir with neither an output file nor a plot is refused.
    EXPECT_FALSE (parseCommandLine (words ("--ir")).options);
}

TEST (RenderCommandLine, MistakesGiveOneLineErrors)
{
    // Each line breaks one rule: too few or too many files, a block size that is zero, not a whole
    // number or too large, a --set missing its value or its id, an unsupported bit depth, a
    // negative tail, an unknown flag, a flag missing its value, a rejected --rate, a plot without
    // --ir, and --ir given two files.
    const char* wrong[] = {
        "in.wav",
        "in.wav out.wav extra.wav",
        "in.wav out.wav --block 0",
        "in.wav out.wav --block 12x",
        "in.wav out.wav --block 100000",
        "in.wav out.wav --set decay",
        "in.wav out.wav --set =3",
        "in.wav out.wav --bits 20",
        "in.wav out.wav --tail -3",
        "in.wav out.wav --frobnicate",
        "in.wav out.wav --program",
        "--ir --rate 1000 out.wav",
        "in.wav out.wav --plot p.png",
        "--ir a.wav b.wav",
    };

    // Every failure must leave options empty and give a non-empty error without a newline, so it
    // prints as one line.
    for (const auto* line : wrong)
    {
        const auto parsed = parseCommandLine (words (line));
        EXPECT_FALSE (parsed.options) << line;
        EXPECT_TRUE (parsed.error.isNotEmpty()) << line;
        EXPECT_FALSE (parsed.error.containsChar ('\n')) << line;
    }
}

TEST (RenderParameters, ValuesInTheParametersOwnUnits)
{
    DovrasenAudioProcessor processor;
    using kestrune::render::setParameter;

    // Values are given in each parameter's display units, not the 0 to 1 normalised range, and are
    // checked against the text the parameter shows afterwards.
    struct Case
    {
        const char* id;
        const char* value;
        const char* text;
    };
    const Case cases[] = {
        { "decay", "3.5", "3.50 s" },
        { "decay", "0.15", "0.15 s" },   // the range's ends, which are floats
        { "decay", "20", "20.0 s" },
        { "predelay", "120", "120 ms" },
        { "model", "2", "Bright Plate" },
        { "model", "Soft Hall", "Soft Hall" },
        { "intensity", "9", "10 Immense" },
        { "freeze", "on", "On" },
        { "freeze", "No", "Off" },
        { "bypass", "2", "On" },   // any whole number but 0, as a host reads it
        { "Low cut", "250", "250 Hz" },
        { "output", "-6", "-6.0 dB" },
    };
    for (const auto& c : cases)
    {
        // An empty string from setParameter means the value was accepted.
        ASSERT_EQ (setParameter (processor, c.id, c.value), juce::String()) << c.id;
        EXPECT_EQ (kestrune::render::findParameter (processor, c.id)->getCurrentValueAsText(), c.text) << c.id;
    }
}

TEST (RenderParameters, BadValuesAreRefusedAndChangeNothing)
{
    DovrasenAudioProcessor processor;
    using kestrune::render::setParameter;

    // Unknown ids, words, numbers with trailing text, values out of range and fractions for a
    // choice must all be refused.
    const std::pair<const char*, const char*> wrong[] = {
        { "volume", "3" },
        { "decay", "long" },
        { "decay", "3.5s" },
        { "predelay", "300" },
        { "model", "7" },
        { "model", "1.5" },
        { "freeze", "maybe" },
        { "freeze", "1abc" },   // a host would read its leading digits
        { "width", "-1" },
    };
    for (const auto& [id, value] : wrong)
    {
        const auto error = setParameter (processor, id, value);
        EXPECT_TRUE (error.isNotEmpty()) << id << "=" << value;
        EXPECT_FALSE (error.containsChar ('\n')) << id << "=" << value;
    }
    // After every refusal these still show the values a fresh processor starts with, so a rejected
    // set leaves the parameter untouched.
    EXPECT_EQ (kestrune::render::findParameter (processor, "decay")->getCurrentValueAsText(), "2.40 s");
    EXPECT_EQ (kestrune::render::findParameter (processor, "model")->getCurrentValueAsText(), "Live Hall");
    EXPECT_EQ (kestrune::render::findParameter (processor, "freeze")->getCurrentValueAsText(), "Off");
}
}   // namespace
