#pragma once

#include <juce_events/juce_events.h>

namespace kestrune
{
// A per-user settings file in the framework's XML properties format (a "PROPERTIES" element with a
// "VALUE" element per key, attributes "name" and "val"), so files juce::PropertiesFile wrote read
// as before. It stands in for juce::PropertiesFile because that class reads the file, and parses
// every value again when it saves, with the framework's XML reader: a damaged file would take the
// editor, and the host with it, down. Here the file goes through readXmlTree and its numbers
// through leadingInteger; a file that is missing, too large, or not a well-formed "PROPERTIES"
// document gives no keys.
//
// Changes are written millisecondsBeforeSaving after the last one (from the message thread's
// timer) and at the latest when the object is destroyed; the file is replaced whole.
class SettingsFile : private juce::Timer
{
public:
    SettingsFile (const juce::File& file, int millisecondsBeforeSaving);
    ~SettingsFile() override;

    int getIntValue (const juce::String& key, int fallback) const;
    void setValue (const juce::String& key, int value);

    // Writes the file if anything changed since it was read or last written; false if that failed.
    bool saveIfNeeded();

    const juce::File& getFile() const noexcept { return file; }

    // Larger files are not settings this class wrote, and are not read.
    static constexpr juce::int64 maxFileSize = 1 << 20;

private:
    void timerCallback() override;

    const juce::File file;
    const int millisecondsBeforeSaving;
    juce::StringPairArray values { false };   // in the file's order; keys compared with case
    bool needsWriting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};
} // namespace kestrune
