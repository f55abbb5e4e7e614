/*
 * Pins the parameter set that DovrasenAudioProcessor shows a host: count and order, IDs, names,
 * ranges, defaults and their texts, kinds and choices. It also covers how values map to knob
 * positions and back, how typed text is read, and that set values are clamped. The last test
 * computes each held value with kestrune::heldValue over kestrune::parameterTable and compares it
 * bit for bit with what the processor holds after setValue. Parameters are reached through the
 * testsupport helpers, by ID and in their own units.
 */
#include "ParameterTestSupport.h"
#include "PluginCore/ParameterTable.h"
#include "PluginCore/ParameterValues.h"

#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using testsupport::parameter;

// One row per parameter: the range ends and default in the parameter's unit, the label, and the
// text the parameter shows at its default.
struct ParameterRow
{
    const char* id;
    const char* name;
    float start;
    float end;
    float defaultValue;
    const char* label;
    const char* defaultText;
};

// Order, identity, range, default, label and default text of every parameter the host sees.
const ParameterRow expectedParameters[] = {
    { "predelay", "Pre-delay", 0.0f, 250.0f, 24.0f, "ms", "24 ms" },
    { "decay", "Decay", 0.15f, 20.0f, 2.4f, "s", "2.40 s" },
    { "size", "Size", 0.0f, 100.0f, 62.0f, "%", "62 %" },
    { "damping", "Damping", 800.0f, 20000.0f, 7200.0f, "Hz", "7.2 kHz" },
    { "lowcut", "Low cut", 20.0f, 1000.0f, 120.0f, "Hz", "120 Hz" },
    { "diffusion", "Diffusion", 0.0f, 100.0f, 78.0f, "%", "78 %" },
    { "width", "Width", 0.0f, 150.0f, 100.0f, "%", "100 %" },
    { "mix", "Mix", 0.0f, 100.0f, 100.0f, "%", "100 %" },
    { "output", "Output", -24.0f, 12.0f, 0.0f, "dB", "0.0 dB" },
    { "model", "Character", 0.0f, 4.0f, 0.0f, "", "Live Hall" },
    { "intensity", "Macro", 0.0f, 9.0f, 4.0f, "", "05 Balanced" },
    { "freeze", "Freeze", 0.0f, 1.0f, 0.0f, "", "Off" },
    { "bypass", "Bypass", 0.0f, 1.0f, 0.0f, "", "Off" },
    { "wetMeter", "Wet Meter", 0.0f, 1.0f, 0.0f, "", "0.0000000" },   // the framework's default text
};

// Parameter i must match row i and also kestrune::paramid::all[i], so the ID list and the
// processor's order cannot drift apart. Index 13, the wet meter, is the only output meter.
TEST (ParameterLayout, HostSeesFourteenParametersInOrder)
{
    DovrasenAudioProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 14);

    for (int i = 0; i < 14; ++i)
    {
        const auto& row = expectedParameters[i];
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr) << row.id;
        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getParameterID(), kestrune::paramid::all[(size_t) i]);
        EXPECT_EQ (p->getVersionHint(), 1) << row.id;
        EXPECT_EQ (p->getName (64), row.name) << row.id;
        EXPECT_EQ (p->getLabel(), row.label) << row.id;
        EXPECT_FLOAT_EQ (p->getNormalisableRange().start, row.start) << row.id;
        EXPECT_FLOAT_EQ (p->getNormalisableRange().end, row.end) << row.id;
        // The default is checked twice: the normalised default mapped back into the unit, and the
        // value the processor holds right after construction.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), row.defaultValue) << row.id;
        EXPECT_FLOAT_EQ (testsupport::rawValue (processor, row.id), row.defaultValue) << row.id;
        EXPECT_EQ (p->getCurrentValueAsText(), row.defaultText) << row.id;
        EXPECT_TRUE (p->isAutomatable()) << row.id;
        EXPECT_FALSE (p->isMetaParameter()) << row.id;
        EXPECT_FALSE (p->isOrientationInverted()) << row.id;
        EXPECT_EQ (p->getCategory(), i == 13 ? juce::AudioProcessorParameter::outputMeter
                                             : juce::AudioProcessorParameter::genericParameter)
            << row.id;
    }
}

TEST (ParameterLayout, KindsStepsAndChoices)
{
    DovrasenAudioProcessor processor;

    // Percentages step by 0.1. 0.3333 of width's 0 to 150 is 49.995, which the step rounds to the
    // 50 checked next.
    for (const auto* id : { "size", "diffusion", "width", "mix" })
        EXPECT_FLOAT_EQ (parameter (processor, id).getNormalisableRange().interval, 0.1f) << id;

    // Linear percentages step in 0.1 from the range start.
    EXPECT_FLOAT_EQ (parameter (processor, "width").convertFrom0to1 (0.3333f), 50.0f);

    auto* model = dynamic_cast<juce::AudioParameterChoice*> (&parameter (processor, "model"));
    auto* intensity = dynamic_cast<juce::AudioParameterChoice*> (&parameter (processor, "intensity"));
    ASSERT_NE (model, nullptr);
    ASSERT_NE (intensity, nullptr);
    EXPECT_EQ (model->choices, juce::StringArray ("Live Hall", "Soft Hall", "Bright Plate", "Vintage Concert", "Studio 5000 Hall"));
    EXPECT_EQ (intensity->choices, juce::StringArray ("01 Tight", "02 Compact", "03 Focused", "04 Natural", "05 Balanced",
                                                      "06 Open", "07 Spacious", "08 Lush", "09 Grand", "10 Immense"));
    // A choice's default is normalised over its index range: intensity defaults to index 4 of 0 to
    // 9, hence 4 / 9.
    EXPECT_FLOAT_EQ (parameter (processor, "model").getDefaultValue(), 0.0f);
    EXPECT_FLOAT_EQ (parameter (processor, "intensity").getDefaultValue(), 4.0f / 9.0f);

    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (&parameter (processor, "freeze")), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (&parameter (processor, "bypass")), nullptr);
    // An interval of 0 leaves the meter continuous.
    EXPECT_FLOAT_EQ (parameter (processor, "wetMeter").getNormalisableRange().interval, 0.0f);
}

struct MappingCase
{
    const char* id;
    float value;   // in the parameter's unit
    float position;   // where the value lies on the knob
};

TEST (PrintedScales, ValuesLieAtTheirKnobPositions)
{
    // The printed scales are not linear. Predelay 24 lies at 0.169, not at 24 / 250 = 0.096.
    // Output maps -24 to 0 dB onto 0 to 0.5, so -12 lies at 0.25 and -6 at 0.375. Values beyond
    // either end map to 0 or 1.
    const MappingCase cases[] = {
        { "predelay", 24.0f, 0.16898872f },
        { "predelay", 100.0f, 0.50093645f },
        { "predelay", 250.0f, 1.0f },
        { "predelay", 0.0f, 0.0f },
        { "decay", 2.4f, 0.59822875f },
        { "decay", 1.0f, 0.43976182f },
        { "decay", 0.15f, 0.0f },
        { "decay", 20.0f, 1.0f },
        { "damping", 7200.0f, 0.61f },
        { "damping", 800.0f, 0.0f },
        { "lowcut", 120.0f, 0.42666668f },
        { "lowcut", 1000.0f, 1.0f },
        { "output", 0.0f, 0.5f },
        { "output", -12.0f, 0.25f },
        { "output", -6.0f, 0.375f },
        // Beyond either end.
        { "predelay", 300.0f, 1.0f },
        { "predelay", -5.0f, 0.0f },
        { "damping", 50000.0f, 1.0f },
        { "lowcut", 5.0f, 0.0f },
        { "output", -40.0f, 0.0f },
        { "decay", 25.0f, 1.0f },
    };

    DovrasenAudioProcessor processor;
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (parameter (processor, c.id).convertTo0to1 (c.value), c.position) << c.id << " " << c.value;
}

TEST (PrintedScales, PositionsGiveSnappedValues)
{
    // Going back, positions give snapped values. 0.5 gives predelay 99.7, not 100, since 100 lies
    // at 0.5009. Output at 0.4 gives -24 + 0.4 x 48 = -4.8. Positions beyond 0 to 1, such as 1.7
    // and -0.3, give the range's ends.
    const MappingCase cases[] = {
        { "predelay", 99.7f, 0.5f },
        { "decay", 1.43f, 0.5f },
        { "damping", 5000.0f, 0.5f },
        { "lowcut", 175.0f, 0.5f },
        { "output", -4.8f, 0.4f },
        { "output", 12.0f, 1.0f },
        { "predelay", 250.0f, 1.7f },
        { "decay", 0.15f, -0.3f },
        { "damping", 20000.0f, 1.0f },
        { "lowcut", 20.0f, 0.0f },
    };

    DovrasenAudioProcessor processor;
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (parameter (processor, c.id).convertFrom0to1 (c.position), c.value) << c.id << " " << c.position;
}

TEST (PrintedScales, SnapCountsFromZeroAndStaysInRange)
{
    DovrasenAudioProcessor processor;
    const auto& predelay = parameter (processor, "predelay").getNormalisableRange();
    const auto& damping = parameter (processor, "damping").getNormalisableRange();
    const auto& decay = parameter (processor, "decay").getNormalisableRange();

    // Predelay snaps to tenths, with halves going away from zero. 300 clamps to the end 250, and
    // damping's 100 clamps up to its start, 800.
    EXPECT_FLOAT_EQ (predelay.snapToLegalValue (12.34f), 12.3f);
    EXPECT_FLOAT_EQ (predelay.snapToLegalValue (12.35f), 12.4f);   // halves away from zero
    EXPECT_FLOAT_EQ (predelay.snapToLegalValue (300.0f), 250.0f);
    EXPECT_FLOAT_EQ (damping.snapToLegalValue (7200.4f), 7200.0f);
    EXPECT_FLOAT_EQ (damping.snapToLegalValue (100.0f), 800.0f);
    // 0.149 lies below decay's start of 0.15 and comes back as the start; 2.404 lands on 2.4.
    EXPECT_FLOAT_EQ (decay.snapToLegalValue (0.149f), 0.15f);
    EXPECT_FLOAT_EQ (decay.snapToLegalValue (2.404f), 2.4f);
}

TEST (TypedValues, TextIsAPlainNumberInTheParametersUnit)
{
    struct Case
    {
        const char* id;
        const char* text;
        float value;
    };
    // The text is read as a plain number in the parameter's unit and any suffix is ignored, so
    // "7.2 kHz" is 7.2 Hz and clamps to damping's start, 800. An exponent too large for a float
    // but finite as a double gives the range's end. A tiny negative exponent reads as zero. For
    // freeze, "on" gives 1 and "No" gives 0; for bypass, any nonzero whole number, of any length,
    // gives 1.
    const Case cases[] = {
        { "damping", "7.2 kHz", 800.0f },   // read as 7.2 Hz, then clamped
        { "predelay", "150", 150.0f },
        { "predelay", "300", 250.0f },
        { "predelay", "-5 ms", 0.0f },
        { "decay", "3.5 s", 3.5f },
        { "output", "-6", -6.0f },
        { "size", "55.5 %", 55.5f },
        { "lowcut", "250Hz", 250.0f },
        // Exponents and whole numbers of any length, which overflow the framework's readers.
        { "predelay", "-7e-99999999999", 0.0f },
        { "decay", "1e39 s", 20.0f },   // finite, beyond a float: the end of the range
        { "freeze", "on", 1.0f },
        { "freeze", "No", 0.0f },
        { "bypass", "-2147483648", 1.0f },
        { "bypass", "99999999999999999999", 1.0f },
        { "bypass", "0", 0.0f },
    };

    DovrasenAudioProcessor processor;
    for (const auto& c : cases)
    {
        auto& p = parameter (processor, c.id);
        // getValueForText gives a normalised value; converting it back shows the value in units
        // that the parameter would take.
        EXPECT_FLOAT_EQ (p.convertFrom0to1 (p.getValueForText (c.text)), c.value) << c.id << " '" << c.text << "'";
    }
}

// Text whose number is not finite, and blank text, is no value (NaN), on a linear range and on a
// printed scale alike, where the range would otherwise make it one of its ends.
TEST (TypedValues, TextWithoutAFiniteNumberIsNoValue)
{
    DovrasenAudioProcessor processor;
    // 1e309 is beyond a double and reads as infinity, so it falls with "inf" as not finite. Blank
    // and space-only text give NaN as well.
    for (const auto* id : { "size", "decay", "damping", "mix", "output", "wetMeter" })
        for (const auto* text : { "nan", "NaN", "-nan", "inf", "-Infinity", "1e309", "1e9999999999 s", "", "   " })
            EXPECT_TRUE (std::isnan (parameter (processor, id).getValueForText (text))) << id << " '" << text << "'";
}

TEST (ParameterValues, OutOfRangeValuesAreClamped)
{
    DovrasenAudioProcessor processor;
    // 300 ms is past predelay's end of 250, and -20 % is below width's start of 0; the held values
    // come back clamped.
    testsupport::setValue (processor, "predelay", 300.0f);
    EXPECT_FLOAT_EQ (testsupport::rawValue (processor, "predelay"), 250.0f);
    testsupport::setValue (processor, "width", -20.0f);
    EXPECT_FLOAT_EQ (testsupport::rawValue (processor, "width"), 0.0f);
}

// The value a parameter holds once set in its own unit, worked out without the framework (as the
// native LV2 works it out from a control port), is bit for bit the value the processor's parameter
// holds: its ends, values beyond them, between its steps and anywhere in its range.
TEST (ParameterValues, HeldValuesWithoutTheFrameworkAreTheParametersOwn)
{
    // A fixed seed draws the same random values on every run.
    std::mt19937 random (11);
    for (const auto& row : kestrune::parameterTable)
    {
        const auto span = row.end - row.start;
        // The values cover both ends, the default, one unit beyond each end, a whole span below
        // the start, ten times the end, and a point just off the middle, between steps. 200 more
        // are drawn from the range widened by a tenth of its span on each side.
        std::vector<float> values { row.start, row.end, row.defaultValue, row.start - 1.0f, row.end + 1.0f,
                                    row.start - span, row.end * 10.0f, row.start + span * 0.5f + 0.0049f };
        std::uniform_real_distribution<float> inRange (row.start - 0.1f * span, row.end + 0.1f * span);
        for (int i = 0; i < 200; ++i)
            values.push_back (inRange (random));

        // Each row gets a fresh processor.
        DovrasenAudioProcessor processor;
        for (const auto value : values)
        {
            testsupport::setValue (processor, row.id, value);
            const auto held = kestrune::heldValue (row, value);
            const auto raw = testsupport::rawValue (processor, row.id);
            // memcmp rather than float equality, so 0.0 against -0.0, or any one-bit difference,
            // fails. ASSERT ends the test at the first mismatch.
            ASSERT_EQ (std::memcmp (&held, &raw, sizeof (held)), 0) << row.id << " set to " << value << ": " << held << " and " << raw;
        }
    }
}
}   // namespace
