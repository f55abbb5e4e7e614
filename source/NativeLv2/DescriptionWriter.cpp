// Writes the native LV2 bundle's description (manifest.ttl, the plug-ins' .ttl and their presets)
// and MOD's web interface for them (modgui.ttl and each plug-in's icon template) from the parameter
// table and the factory program table, at build time. The interface's stylesheet and pictures are
// resources/modgui's.
// usage: velmor-pedal-ttl OUTPUT-FOLDER BINARY-NAME
#include "NativeLv2/Ports.h"
#include "PluginCore/FactoryProgramTable.h"
#include "PluginCore/ParameterTable.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace
{
using namespace kestrune;
using nativelv2::Variant;

// The shortest decimal without an exponent that reads back as the same float, always with a
// decimal point (Turtle's decimal).
std::string number (float value)
{
    // The loop below tries 1 to 9 significant digits with %g and keeps the first text that reads
    // back as exactly this float and has no exponent. For 2.5f, one digit gives "2", which reads
    // back as 2 and is rejected, so two digits give "2.5". Nine digits are always enough for a
    // float to read back.
    char text[32] = {};
    for (int digits = 1; digits <= 9; ++digits)
    {
        std::snprintf (text, sizeof (text), "%.*g", digits, static_cast<double> (value));
        if (std::strtof (text, nullptr) == value && std::string (text).find ('e') == std::string::npos)
            break;
    }
    std::string result = text;
    // Integral results such as "1000" or "0" get ".0" appended. Text that still has an exponent
    // after all nine tries is left as it is.
    if (result.find_first_of (".e") == std::string::npos)
        result += ".0";
    return result;
}

// Makes a Turtle string literal. Only double quotes and backslashes get a backslash in front;
// every other character is copied unchanged.
std::string quoted (const std::string& text)
{
    std::string result = "\"";
    for (const auto c : text)
    {
        if (c == '"' || c == '\\')
            result += '\\';
        result += c;
    }
    return result + "\"";
}

// Gives the LV2 unit for a row's value text. Choice, toggle and plain rows give nullptr, so
// writeControlPort writes no units:unit line for them.
const char* unitOf (ValueText text)
{
    switch (text)
    {
        case ValueText::milliseconds: return "units:ms";
        case ValueText::seconds: return "units:s";
        case ValueText::percent: return "units:pc";
        case ValueText::frequency: return "units:hz";
        case ValueText::decibels: return "units:db";
        case ValueText::choice:
        case ValueText::toggle:
        case ValueText::plain: break;
    }
    return nullptr;
}

// A program's name as the last part of its presets' URIs: "GM-HALL" is gm-hall.
std::string slug (const char* name)
{
    // Each byte that is not a letter or digit becomes one '-', and runs are not collapsed, so "A
    // B" gives "a--b".
    std::string result;
    for (const char* c = name; *c != '\0'; ++c)
        result += std::isalnum (static_cast<unsigned char> (*c)) ? static_cast<char> (std::tolower (static_cast<unsigned char> (*c))) : '-';
    return result;
}

// Numbered first, so that the URIs sort in program order.
std::string presetUri (const Variant& variant, std::size_t program)
{
    // Programs are numbered from 1 and zero-padded to two digits, so program index 4 becomes "05".
    // The manifest and the preset files both build their URIs here, which keeps the two files
    // naming the same presets.
    char number[4] = {};
    std::snprintf (number, sizeof (number), "%02zu", program + 1);
    return std::string (variant.uri) + "/preset/" + number + "-" + slug (factoryPrograms[program].name);
}

// A stem s gives "presets-s.ttl". The manifest's rdfs:seeAlso and main's output file both use this
// name.
std::string presetFile (const Variant& variant) { return std::string ("presets-") + variant.presetStem + ".ttl"; }

// Shared by manifest.ttl, velmor-pedal.ttl and the preset files. modgui.ttl writes its own two
// prefixes.
const char* const prefixes = "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                             "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                             "@prefix mod: <http://moddevices.com/ns/mod#> .\n"
                             "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
                             "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                             "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                             "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                             "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n\n";

// For each variant, writes the plug-in's binary and its two description files, then each preset's
// label and the file that holds its values.
std::string manifest (const std::string& binary)
{
    std::ostringstream out;
    out << prefixes;
    for (const auto& variant : nativelv2::variants)
    {
        // These two file names must match the ones main writes.
        out << "<" << variant.uri << ">\n    a lv2:Plugin ;\n    lv2:binary <" << binary << "> ;\n    rdfs:seeAlso <velmor-pedal.ttl>, <modgui.ttl> .\n\n";
        // Hosts list the presets from here, without reading their values.
        for (std::size_t program = 0; program < factoryPrograms.size(); ++program)
            out << "<" << presetUri (variant, program) << ">\n    a pset:Preset ;\n    lv2:appliesTo <" << variant.uri
                << "> ;\n    rdfs:label " << quoted (factoryPrograms[program].name) << " ;\n    rdfs:seeAlso <"
                << presetFile (variant) << "> .\n\n";
    }
    return out.str();
}

// Writes one input and one output audio port per channel. Their indices and symbols come from
// Ports.h, which is also what the plug-in's connect uses. A mono variant's names have no side; a
// stereo variant's names end in " left" or " right".
void writeAudioPorts (std::ostream& out, const Variant& variant)
{
    const char* sides[] = { "left", "right" };
    for (std::uint32_t c = 0; c < variant.channels; ++c)
    {
        const std::string side = variant.channels == 1 ? "" : std::string (" ") + sides[c];
        out << "    lv2:port [\n        a lv2:InputPort, lv2:AudioPort ;\n        lv2:index " << nativelv2::inputPort (variant.channels, c)
            << " ;\n        lv2:symbol \"" << nativelv2::inputSymbol (variant.channels, c) << "\" ;\n        lv2:name \"Input" << side
            << "\"\n    ] , [\n        a lv2:OutputPort, lv2:AudioPort ;\n        lv2:index " << nativelv2::outputPort (variant.channels, c)
            << " ;\n        lv2:symbol \"" << nativelv2::outputSymbol (variant.channels, c) << "\" ;\n        lv2:name \"Output" << side
            << "\"\n    ] ;\n";
    }
}

// Writes one parameter row as a port blank node, with no trailing separator; description adds " ;"
// or " .". The wet meter is the only output port. The bypass row is shown as "Enabled" with
// default 1, and the plug-in treats a value above 0.5 there as not bypassed.
void writeControlPort (std::ostream& out, const Variant& variant, std::size_t row)
{
    const auto& r = parameterTable[row];
    const auto isMeter = row == parameterIndex (paramid::wetMeter);
    const auto isEnabled = row == parameterIndex (paramid::bypass);

    out << "    lv2:port [\n        a " << (isMeter ? "lv2:OutputPort" : "lv2:InputPort") << ", lv2:ControlPort ;\n"
        << "        lv2:index " << nativelv2::controlPort (variant.channels, row) << " ;\n"
        << "        lv2:symbol \"" << nativelv2::controlSymbol (row) << "\" ;\n"
        << "        lv2:name " << quoted (isEnabled ? "Enabled" : r.name) << " ;\n"
        << "        lv2:default " << number (isEnabled ? 1.0f : r.defaultValue) << " ;\n"
        << "        lv2:minimum " << number (r.start) << " ;\n"
        << "        lv2:maximum " << number (r.end);
    // Four controls to a page on hosts that page them, in the table's (the editor's) order.
    if (! isMeter)
        out << " ;\n        pprops:displayPriority " << parameterCount - row;
    // The enabled designation lets hosts use this port as the plug-in's on/off switch.
    if (isEnabled)
        out << " ;\n        lv2:designation lv2:enabled";
    // unitOf gives nullptr for rows without a unit, so those rows get no unit line.
    if (const auto* unit = unitOf (r.text))
        out << " ;\n        units:unit " << unit;
    if (r.text == ValueText::toggle)
        out << " ;\n        lv2:portProperty lv2:toggled, lv2:integer";
    if (r.text == ValueText::choice)
    {
        // Scale point i is labelled with choices[i], so a choice port's value is the choice's
        // index, from 0 to choiceCount - 1.
        out << " ;\n        lv2:portProperty lv2:integer, lv2:enumeration";
        for (std::size_t i = 0; i < r.choiceCount; ++i)
            out << (i == 0 ? " ;\n        lv2:scalePoint [\n" : " , [\n") << "            rdfs:label " << quoted (r.choices[i])
                << " ;\n            rdf:value " << i << "\n        ]";
    }
    // Only closes the blank node; the caller ends the statement.
    out << "\n    ]";
}

// Writes one plug-in subject per variant: metadata, then the audio ports, then every parameter row
// as a control port.
std::string description()
{
    std::ostringstream out;
    out << prefixes;
    for (const auto& variant : nativelv2::variants)
    {
        out << "<" << variant.uri << ">\n    a lv2:Plugin, lv2:ReverbPlugin ;\n    doap:name " << quoted (variant.name) << " ;\n"
            << "    doap:license <https://spdx.org/licenses/GPL-3.0-only> ;\n"
            << "    rdfs:comment " << quoted (variant.channels == 1 ? "Algorithmic reverb, one channel in and out" : "Stereo algorithmic reverb")
            << " ;\n    lv2:minorVersion " << nativelv2::minorVersion << " ;\n    lv2:microVersion " << nativelv2::microVersion << " ;\n"
            << "    mod:brand " << quoted (nativelv2::brand) << " ;\n    mod:label " << quoted (variant.label) << " ;\n"
            << "    lv2:optionalFeature lv2:hardRTCapable ;\n";
        writeAudioPorts (out, variant);
        for (std::size_t row = 0; row < parameterCount; ++row)
        {
            writeControlPort (out, variant, row);
            // With 12 rows, rows 0 to 10 end in " ;" and row 11 ends the subject with " .".
            out << (row + 1 < parameterCount ? " ;\n" : " .\n\n");
        }
    }
    return out.str();
}

// What loading a program sets, as each preset's port values.
std::string presets (const Variant& variant)
{
    std::ostringstream out;
    out << prefixes;
    for (std::size_t program = 0; program < factoryPrograms.size(); ++program)
    {
        out << "<" << presetUri (variant, program) << ">\n    a pset:Preset ;\n    lv2:appliesTo <" << variant.uri << "> ;\n    rdfs:label "
            << quoted (factoryPrograms[program].name);
        // Each setting's parameterID is written as the port symbol. Values go through number so
        // that they read back as the same floats.
        for (const auto& setting : factoryProgramSettings (static_cast<int> (program)))
            out << " ;\n    lv2:port [\n        lv2:symbol \"" << setting.parameterID << "\" ;\n        pset:value " << number (setting.value)
                << "\n    ]";
        out << " .\n\n";
    }
    return out.str();
}

// MOD's web interface: a pedal with a knob for each row that has one, a list for each choice, a
// switch for each toggle, and the footswitch for `enabled`.
std::string htmlEscaped (const std::string& text)
{
    // Escapes &, < and double quotes, which makes the text usable both as element content and
    // inside double-quoted attributes.
    std::string result;
    for (const auto c : text)
    {
        if (c == '&')
            result += "&amp;";
        else if (c == '<')
            result += "&lt;";
        else if (c == '"')
            result += "&quot;";
        else
            result += c;
    }
    return result;
}

// Uses the knob caption when there is one, otherwise the row's name, upper-cased byte by byte and
// then escaped. A name such as "Pre-delay" gives "PRE-DELAY".
std::string caption (const ParameterRow& row)
{
    std::string text = row.knobCaption != nullptr ? row.knobCaption : row.name;
    for (auto& c : text)
        c = static_cast<char> (std::toupper (static_cast<unsigned char> (c)));
    return htmlEscaped (text);
}

// Builds the pedal's HTML in order: the choice lists and switches, then the knobs, then the bypass
// light, footswitch and audio jacks. "{{{cns}}}" is passed through unchanged for MOD's template to
// fill.
std::string iconTemplate (const Variant& variant)
{
    std::ostringstream out;
    out << "<div class=\"mod-pedal velmor-pedal{{{cns}}}\">\n"
        << "    <div mod-role=\"drag-handle\" class=\"mod-drag-handle\"></div>\n"
        << "    <div class=\"velmor-title\">" << htmlEscaped (variant.name) << "</div>\n"
        << "    <div class=\"velmor-choices\">\n";
    for (std::size_t row = 0; row < parameterCount; ++row)
    {
        const auto& r = parameterTable[row];
        // The list's title shows the default choice, taking defaultValue as an index: a default of
        // 2.0 shows choices[2]. This needs the default to be a valid index.
        if (r.text == ValueText::choice)
        {
            out << "        <div class=\"mod-enumerated-group velmor-choice\">\n"
                << "            <span class=\"velmor-caption\">" << caption (r) << "</span>\n"
                << "            <div class=\"mod-enumerated\" mod-role=\"input-control-port\" mod-port-symbol=\"" << r.id
                << "\" mod-widget=\"custom-select\">\n"
                << "                <div class=\"mod-enumerated-title\" mod-role=\"input-control-value\" mod-port-symbol=\"" << r.id
                << "\">" << htmlEscaped (r.choices[static_cast<std::size_t> (r.defaultValue)]) << "</div>\n"
                << "                <div class=\"mod-enumerated-list\">\n";
            // Option values are the same indices as the scale points in velmor-pedal.ttl.
            for (std::size_t i = 0; i < r.choiceCount; ++i)
                out << "                    <div mod-role=\"enumeration-option\" mod-port-value=\"" << i << "\">" << htmlEscaped (r.choices[i])
                    << "</div>\n";
            out << "                </div>\n            </div>\n        </div>\n";
        }
        else if (r.text == ValueText::toggle && row != parameterIndex (paramid::bypass))
        {
            out << "        <div class=\"velmor-switch\">\n"
                << "            <span class=\"velmor-caption\">" << caption (r) << "</span>\n"
                << "            <div class=\"mod-switch-image\" mod-role=\"input-control-port\" mod-port-symbol=\"" << r.id
                << "\" mod-widget=\"switch\"></div>\n"
                << "        </div>\n";
        }
    }
    out << "    </div>\n    <div class=\"velmor-knobs\">\n";
    for (std::size_t row = 0; row < parameterCount; ++row)
    {
        const auto& r = parameterTable[row];
        // Rows get a knob only when they have a knob caption, whatever their value text.
        if (r.knobCaption != nullptr)
            out << "        <div class=\"mod-knob\">\n"
                << "            <div class=\"mod-knob-image\" mod-role=\"input-control-port\" mod-port-symbol=\"" << r.id << "\"></div>\n"
                << "            <span class=\"velmor-caption\">" << caption (r) << "</span>\n"
                << "        </div>\n";
    }
    out << "    </div>\n"
        << "    <div class=\"mod-light velmor-light on\" mod-role=\"bypass-light\"></div>\n"
        << "    <div class=\"mod-footswitch velmor-footswitch\" mod-role=\"bypass\" mod-port-symbol=\"" << nativelv2::enabledSymbol
        << "\"></div>\n"
        << "    <div class=\"mod-pedal-input\">\n";
    // The jack symbols are the same ones writeAudioPorts gives these ports.
    for (std::uint32_t c = 0; c < variant.channels; ++c)
        out << "        <div class=\"mod-input mod-input-audio\" mod-role=\"input-audio-port\" mod-port-symbol=\""
            << nativelv2::inputSymbol (variant.channels, c) << "\"><div class=\"mod-pedal-input-image\"></div></div>\n";
    out << "    </div>\n    <div class=\"mod-pedal-output\">\n";
    for (std::uint32_t c = 0; c < variant.channels; ++c)
        out << "        <div class=\"mod-output mod-output-audio\" mod-role=\"output-audio-port\" mod-port-symbol=\""
            << nativelv2::outputSymbol (variant.channels, c) << "\"><div class=\"mod-pedal-output-image\"></div></div>\n";
    out << "    </div>\n</div>\n";
    return out.str();
}

std::string iconFile (const Variant& variant) { return std::string ("modgui/icon-") + variant.presetStem + ".html"; }

// For each variant, points MOD at the icon template, the stylesheet and the pictures under modgui,
// and lists the ports the interface shows.
std::string modgui()
{
    std::ostringstream out;
    out << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n@prefix modgui: <http://moddevices.com/ns/modgui#> .\n\n";
    for (const auto& variant : nativelv2::variants)
    {
        const std::string stem = variant.presetStem;
        out << "<" << variant.uri << ">\n    modgui:gui [\n"
            << "        modgui:resourcesDirectory <modgui> ;\n"
            << "        modgui:iconTemplate <" << iconFile (variant) << "> ;\n"
            << "        modgui:stylesheet <modgui/stylesheet.css> ;\n"
            << "        modgui:screenshot <modgui/screenshot-" << stem << ".png> ;\n"
            << "        modgui:thumbnail <modgui/thumbnail-" << stem << ".png> ;\n"
            << "        modgui:brand " << quoted (nativelv2::brand) << " ;\n"
            << "        modgui:label " << quoted (variant.label);
        // Counts only the listed ports, since the meter is skipped, so an entry's lv2:index is its
        // place in this list rather than its LV2 port index. If the meter were row 3, row 4 would
        // be listed with index 3.
        std::uint32_t shown = 0;
        for (std::size_t row = 0; row < parameterCount; ++row)
        {
            if (row == parameterIndex (paramid::wetMeter))
                continue;
            out << (shown == 0 ? " ;\n        modgui:port [\n" : " , [\n") << "            lv2:index " << shown
                << " ;\n            lv2:symbol \"" << nativelv2::controlSymbol (row) << "\" ;\n            lv2:name "
                << quoted (row == parameterIndex (paramid::bypass) ? std::string ("Enabled") : std::string (parameterTable[row].name))
                << "\n        ]";
            ++shown;
        }
        out << "\n    ] .\n\n";
    }
    return out.str();
}

// Binary mode keeps the "\n" line endings on every platform. The stream is checked after close so
// that a failed flush also counts as a failure, which is reported and returned as false.
bool write (const std::string& folder, const std::string& name, const std::string& text)
{
    const auto path = folder + "/" + name;
    std::ofstream file (path, std::ios::binary);
    file << text;
    file.close();
    if (! file)
        std::cerr << "velmor-pedal-ttl: cannot write " << path << "\n";
    return static_cast<bool> (file);
}

}   // namespace

// Exits with 2 on wrong usage, 1 if any file could not be written, and 0 otherwise.
int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::cerr << "usage: velmor-pedal-ttl OUTPUT-FOLDER BINARY-NAME\n";
        return 2;
    }

    const std::string folder = argv[1];
    // The binary name goes into the manifest unchanged as the relative lv2:binary URI. Because of
    // &&, once one write fails, no later file is generated or written.
    auto written = write (folder, "manifest.ttl", manifest (argv[2])) && write (folder, "velmor-pedal.ttl", description());
    written = written && write (folder, "modgui.ttl", modgui());
    for (const auto& variant : nativelv2::variants)
        written = written && write (folder, presetFile (variant), presets (variant)) && write (folder, iconFile (variant), iconTemplate (variant));
    return written ? 0 : 1;
}
