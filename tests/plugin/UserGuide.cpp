/*
 * Rewrites the generated sections of the guide from the processor's parameters, the factory
 * programs and the editor's parts, and draws the numbered editor picture. rewrite walks the text
 * from marker to marker and picks a builder by the section's name. Each builder fills a Table, and
 * tableText turns it into markdown, taking the last column from the old section's rows by key.
 * Keys left without words gather per section in the result. editorParts is built once, and its
 * order gives both the legend's numbers and the picture's discs.
 */
#include "UserGuide.h"

#include "PluginCore/ParameterTable.h"
#include "PluginEditor/EditorFont.h"
#include "PluginProcessor/FactoryPrograms.h"

#include <map>

namespace guide
{
namespace
{
// The space ends the marker, so the section's name is the first word after it; the end marker is
// completed with the name and " -->" where it is used.
const juce::String beginMarker = "<!-- BEGIN GENERATED ";
const juce::String endMarker = "<!-- END GENERATED ";

// A markdown table. With words, its last column is the guide's own, kept by each row's key cell.
struct Table
{
    juce::StringArray header;
    std::vector<juce::StringArray> rows;   // without the words column
    bool hasWords = false;
    int keyColumn = 0;
};

juce::StringArray cellsOf (const juce::String& line)
{
    auto inner = line.trim();
    // A lone "|" starts and ends with '|', but it is one character long, so the length check keeps
    // it from being cut to nothing.
    if (! inner.startsWithChar ('|') || ! inner.endsWithChar ('|') || inner.length() < 2)
        return {};
    inner = inner.substring (1, inner.length() - 1);

    juce::StringArray cells;
    cells.addTokens (inner, "|", "");
    cells.trim();
    return cells;
}

// Written so that cellsOf reads the same cells back, which is what lets a second rewrite change
// nothing.
juce::String rowText (const juce::StringArray& cells) { return "| " + cells.joinIntoString (" | ") + " |"; }

// The words of each row of the tables in an old section, by key: from rows as wide as the table.
std::map<juce::String, juce::String> wordsByKey (const juce::String& oldSection, const Table& table)
{
    std::map<juce::String, juce::String> words;
    for (const auto& line : juce::StringArray::fromLines (oldSection))
        if (const auto cells = cellsOf (line); cells.size() == table.header.size() && ! cells[0].startsWith ("---"))
            words[cells[table.keyColumn]] = cells[cells.size() - 1];
    return words;
}

// Keys of rows left without words are added to `missing`.
juce::String tableText (const Table& table, const juce::String& oldSection, juce::StringArray& missing)
{
    const auto words = wordsByKey (oldSection, table);
    juce::StringArray lines { rowText (table.header) };

    juce::StringArray rule;
    for (int i = 0; i < table.header.size(); ++i)
        rule.add ("---");
    // The rule has no spaces, unlike rowText, and takes one "---" per header cell, the words
    // column included.
    lines.add ("|" + rule.joinIntoString ("|") + "|");

    // Each row is a copy, so adding the words cell leaves table.rows as it was.
    for (auto row : table.rows)
    {
        if (table.hasWords)
        {
            const auto found = words.find (row[table.keyColumn]);
            row.add (found != words.end() ? found->second : juce::String());
            // A row is missing its words both when no old row has its key and when the old row's
            // last cell was empty.
            if (row[row.size() - 1].isEmpty())
                missing.add (row[table.keyColumn]);
        }
        lines.add (rowText (row));
    }
    return lines.joinIntoString ("\n");
}

juce::RangedAudioParameter& parameterOf (DovrasenAudioProcessor& processor, const juce::String& id)
{
    // The ID must name a parameter of the processor's value tree state.
    return *processor.valueTreeState.getParameter (id);
}

juce::String textOf (juce::RangedAudioParameter& parameter, float valueInUnits)
{
    // getText wants a normalised value, so the value in units is mapped to 0..1 first.
    return parameter.getText (parameter.convertTo0to1 (valueInUnits), 100);
}

// Where the editor offers a parameter: a knob by its caption, the two selectors, or nowhere.
juce::String controlName (const juce::String& id)
{
    // Knobs are looked up first, so a knob's caption wins over the selector names.
    for (const auto& knob : kestrune::editorKnobs)
        if (id == knob.parameterID)
            return knob.caption;
    if (id == kestrune::paramid::model)
        return "algorithm selector";
    if (id == kestrune::paramid::intensity)
        return "macro selector";
    return "(host only)";
}

juce::String rangeText (juce::RangedAudioParameter& parameter)
{
    // A choice shows its first and last names and the count: choices A, B, C give "A to C (3
    // choices)". A bool shows its off and on texts.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
        return choice->choices[0] + " to " + choice->choices[choice->choices.size() - 1] + " ("
               + juce::String (choice->choices.size()) + " choices)";
    if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
        return parameter.getText (0.0f, 100) + ", " + parameter.getText (1.0f, 100);

    const auto& range = parameter.getNormalisableRange();
    return juce::String (range.start) + " to " + juce::String (range.end) + " " + parameter.getLabel();
}

juce::String controlsSection (DovrasenAudioProcessor& processor, const juce::String& oldSection, juce::StringArray& missing)
{
    // The key is column 2, the ID in backticks, so the words follow a control by its ID even when
    // its host name changes. Rows have five cells, and the words make the sixth.
    Table table { { "In the editor", "Name in the host", "ID", "Range", "Default", "What it does" }, {}, true, 2 };
    for (const auto* id : kestrune::paramid::all)
    {
        auto& parameter = parameterOf (processor, id);
        if (parameter.getCategory() != juce::AudioProcessorParameter::genericParameter)
            continue;   // the meter the host may show; it controls nothing
        table.rows.push_back ({ controlName (id), parameter.getName (100), "`" + juce::String (id) + "`",
                                rangeText (parameter), parameter.getText (parameter.getDefaultValue(), 100) });
    }
    return tableText (table, oldSection, missing);
}

juce::String programsSection (DovrasenAudioProcessor& processor, const juce::String& oldSection, juce::StringArray& missing)
{
    // Every program sets these; the ones that also sit in every program alike are said once.
    const auto sample = kestrune::factoryProgramSettings (0);
    juce::StringArray commonSettings, header { "#", "Program" };
    std::vector<size_t> tabled;
    for (size_t i = 0; i < sample.size(); ++i)
    {
        const auto id = juce::String (sample[i].parameterID);
        auto alike = true;
        for (int program = 0; program < (int) kestrune::factoryPrograms.size(); ++program)
            alike = alike && kestrune::factoryProgramSettings (program)[i].value == sample[i].value;

        // This is checked after the comparison, so the model never becomes a column or a common
        // setting, even if every program had the same one.
        if (id == kestrune::paramid::model)
            continue;   // the programs go by family
        if (alike)
        {
            commonSettings.add (controlName (id) + " to " + textOf (parameterOf (processor, id), sample[i].value));
            continue;
        }
        header.add (parameterOf (processor, id).getName (100));
        tabled.push_back (i);
    }
    header.add ("Sound and use");

    juce::StringArray parts;
    // With MIX and OUTPUT alike in all programs, this reads "Loading a program also sets MIX to
    // 100 % and OUTPUT to 0.0 dB.".
    parts.add ("Loading a program also sets " + commonSettings.joinIntoString (" and ") + ".");

    const auto families = kestrune::modelChoiceNames;
    for (size_t family = 0; family < families.size(); ++family)
    {
        // The key is the program's name. All family tables share one header, so each table reads
        // its words from every row of the old section.
        Table table { header, {}, true, 1 };
        int first = 0, last = 0;
        for (int program = 0; program < (int) kestrune::factoryPrograms.size(); ++program)
        {
            const auto settings = kestrune::factoryProgramSettings (program);
            // The first setting is taken as the family: its value, rounded, must be the family's
            // index.
            if ((size_t) juce::roundToInt (settings[0].value) != family)
                continue;
            // Numbers count from 1. If programs 0 to 4 are family 0, the heading says 1 to 5. A
            // family with no program says 0 to 0.
            first = first == 0 ? program + 1 : first;
            last = program + 1;

            juce::StringArray row { juce::String (program + 1), kestrune::factoryPrograms[(size_t) program].name };
            for (auto i : tabled)
                row.add (textOf (parameterOf (processor, settings[i].parameterID), settings[i].value));
            table.rows.push_back (row);
        }
        parts.add ("**" + juce::String (families[family]) + "**, programs " + juce::String (first) + " to " + juce::String (last) + ":");
        parts.add (tableText (table, oldSection, missing));
    }
    return parts.joinIntoString ("\n\n");
}

juce::String editorPartsSection()
{
    // No words column, so tableText gets no old section and no missing list to fill.
    Table table { { "#", "Part" }, {}, false, 0 };
    int number = 0;
    for (const auto& part : editorParts())
        table.rows.push_back ({ juce::String (++number), part.name });
    juce::StringArray none;
    return tableText (table, {}, none);
}

// Where a number goes beside a component: left of it, on the line through its centre.
juce::Point<int> leftOf (juce::Rectangle<int> bounds)
{
    // The centre sits numberRadius + 4 left of the bounds, so a disc of radius 12 ends 4 px before
    // the component.
    return { bounds.getX() - numberRadius - 4, bounds.getCentreY() };
}

EditorPart knobPart (size_t index)
{
    return { juce::String (kestrune::editorKnobs[index].caption) + " knob",
             [index] (juce::Component&, const testsupport::EditorView& view) { return view.knobs[index]->getBounds().getTopLeft(); } };
}

std::vector<EditorPart> makeEditorParts()
{
    using View = testsupport::EditorView;
    std::vector<EditorPart> parts {
        { "Input meter", [] (juce::Component&, const View& view) { return view.inputMeter->getBounds().getTopLeft(); } },
        { "Program selector", [] (juce::Component&, const View& view) { return view.programBox->getBounds().getTopLeft(); } },
        { "Algorithm selector", [] (juce::Component&, const View& view) { return view.modelBox->getBounds().getTopLeft(); } },
        { "Macro selector", [] (juce::Component&, const View& view) { return view.intensityBox->getBounds().getTopLeft(); } },
        { "Readout", [] (juce::Component&, const View& view) {
             // Beside the text, which is centred in a wide label.
             const auto& label = *view.readoutLabel;
             // The label is wider than its text, so the number goes beside a box of the measured
             // text width, centred as the text is.
             const auto textWidth = juce::roundToInt (label.getFont().getStringWidthFloat (label.getText()));
             return leftOf (label.getBounds().withSizeKeepingCentre (textWidth, label.getHeight()));
         } },
        { "Output meter", [] (juce::Component&, const View& view) { return view.outputMeter->getBounds().getTopLeft(); } },
    };

    // Knobs 0 to 5, then the value box, then the rest: this order is the numbering. At least six
    // knobs are assumed.
    for (size_t i = 0; i < 6; ++i)
        parts.push_back (knobPart (i));
    parts.push_back ({ "Value box (under every knob)", [] (juce::Component&, const View& view) {
                          const auto& knob = *view.knobs[0];
                          // The value box's bounds are in the knob's coordinates, so the knob's
                          // position moves them into the editor's.
                          return leftOf (testsupport::valueBox (*view.knobs[0]).getBounds() + knob.getPosition());
                      } });
    for (size_t i = 6; i < kestrune::editorKnobs.size(); ++i)
        parts.push_back (knobPart (i));

    parts.push_back ({ "Resize corner", [] (juce::Component& editor, const View&) {
                          for (auto* child : editor.getChildren())
                              if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
                                  return child->getBounds().getTopLeft().translated (-numberRadius, -numberRadius);
                          return juce::Point<int> { -100, -100 };   // none: off the picture
                      } });
    return parts;
}
}   // namespace

const std::vector<EditorPart>& editorParts()
{
    // Built on the first call; every later call returns the same list.
    static const auto parts = makeEditorParts();
    return parts;
}

Rewritten rewrite (const juce::String& guideText)
{
    // One processor serves every section for reading parameters.
    DovrasenAudioProcessor processor;
    Rewritten result;
    auto rest = guideText;

    // rest is cut after each section, so each search starts from the front of what remains.
    for (auto begin = rest.indexOf (beginMarker); begin >= 0; begin = rest.indexOf (beginMarker))
    {
        const auto lineEnd = rest.indexOfChar (begin, '\n');
        const auto name = rest.substring (begin + beginMarker.length()).upToFirstOccurrenceOf (" ", false, false).trim();
        const auto end = rest.indexOf (begin, endMarker + name + " -->");
        if (lineEnd < 0 || end < 0)
        {
            result.problems.add ("section '" + name + "' has no end line \"" + endMarker + name + " -->\"");
            break;
        }

        const auto oldSection = rest.substring (lineEnd + 1, end);
        juce::String section;
        juce::StringArray missing;
        if (name == "controls")
            section = controlsSection (processor, oldSection, missing);
        else if (name == "programs")
            section = programsSection (processor, oldSection, missing);
        else if (name == "editor-parts")
            section = editorPartsSection();
        else
        {
            result.problems.add ("no section is called '" + name + "'");
            // An unknown name keeps its old section, trimmed, and adds nothing to the missing
            // rows.
            section = oldSection.trim();
        }
        for (const auto& key : missing)
            result.rowsWithoutWords.add (name + ": " + key);

        // The begin line, a blank line, the section, a blank line, and the end marker. On the next
        // run the old section is this same padding around the tables, so the rewrite is stable.
        result.text += rest.substring (0, lineEnd + 1) + "\n" + section + "\n\n" + endMarker + name + " -->";
        rest = rest.substring (end + (endMarker + name + " -->").length());
    }

    result.text += rest;
    return result;
}

juce::Image numberedPicture (const juce::Image& editorPicture, const std::vector<juce::Point<int>>& numberCentres)
{
    // Drawing goes on a copy, leaving the caller's image as it was.
    auto picture = editorPicture.createCopy();
    juce::Graphics g (picture);
    g.setFont (kestrune::makeFont (15.0f, true));

    int number = 0;
    for (const auto centre : numberCentres)
    {
        // Each disc is 24 px across, centred on its point. The numbers run from 1 in the order of
        // the centres, which is editorParts' order.
        const auto disc = juce::Rectangle<float> (2.0f * numberRadius, 2.0f * numberRadius).withCentre (centre.toFloat());
        g.setColour (juce::Colours::white);
        g.fillEllipse (disc);
        g.setColour (juce::Colour (0xFF0B0D0Cu));
        g.drawEllipse (disc.reduced (1.0f), 2.0f);
        g.drawText (juce::String (++number), disc, juce::Justification::centred, false);
    }
    return picture;
}
}   // namespace guide
