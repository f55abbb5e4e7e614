#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

namespace kestrune
{
// Reads XML from outside the plug-in (a host's saved state, a settings file) into a value tree, as
// the framework's ValueTree::fromXml (parseXML (text)) does, but with expat, a parser fuzzed
// continuously upstream, in place of the framework's reader, which this version lets read past
// the end of damaged text and recurse without limit.
//
// - The text is UTF-8 whatever its declaration says, and ends at its first zero byte, if any.
// - Each element becomes a tree of its tag's type, each attribute a string property (numbers stay
//   text, and nothing is decoded from base64); text and comments are skipped. Reading ends with the
//   root element: what follows it is never looked at.
// - Refused, as an invalid tree: text that is not well-formed XML up to the end of the root element,
//   a document type declaration (no entity is ever defined or expanded), elements nested more than
//   maxDepth deep (the root is depth 1), and what the framework's reader refused or could not read
//   safely although well-formed: names beyond ASCII letters, digits and "_-:.", and processing
//   instructions after the XML declaration.
// Elements are built from the parser's events with a stack of their own: no recursion.
juce::ValueTree readXmlTree (const char* text, std::size_t numBytes, int maxDepth);
}   // namespace kestrune
