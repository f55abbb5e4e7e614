#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// What the plug-in saved, read as a host test reads it: the processor's blob (a magic, the XML
// text's length, the text) at the start of a VST3 component state or inside an LV2 state string.
namespace rawhost
{
// The XML text of the processor's blob at the start of `state`; empty when there is none.
std::string stateText (const std::vector<std::uint8_t>& state);

// Each saved parameter's value text, by parameter ID.
std::map<std::string, std::string> savedValues (const std::string& xml);

// The saved value of one parameter, read in the "C" locale; NaN when it is not saved.
double savedValue (const std::string& xml, const std::string& id);

// An LV2 state string as the framework writes it: the byte count, a dot, then six bits a
// character, least significant first.
std::vector<std::uint8_t> decodeFrameworkBase64 (const std::string& text);
}   // namespace rawhost
