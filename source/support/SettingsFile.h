#pragma once

#include <juce_events/juce_events.h>

namespace kestrune
{
// A per-user settings file in the framework's XML properties format (a "PROPERTIES" element with a
// "VALUE" element per key, holding the value as its "val" attribute, or as a child element when the
// value is XML), so files juce::PropertiesFile wrote read as before and the other way round. It
// stands in for juce::PropertiesFile because that class reads the file, and parses every value
// again when it saves, with the framework's XML reader: a damaged file would take the editor, and
// the host with it, down. Here the file goes through readXmlTree, and an XML value is kept as the
// framework writes it from the tree read; a file that is missing, too large, or not a well-formed
// "PROPERTIES" document gives no keys.
//
// Changes are written millisecondsBeforeSaving after the last one (from the message thread's
// timer) and at the latest when the object is destroyed; the file is replaced whole. Read whole
// numbers with wholeNumber: PropertySet::getIntValue goes through the framework's reader.
class SettingsFile : public juce::PropertySet, private juce::Timer
{
public:
    SettingsFile (const juce::File& file, int millisecondsBeforeSaving);
    ~SettingsFile() override;

    // The leading whole number of the key's value (leadingInteger), or fallback when there is none.
    int wholeNumber (const juce::String& key, int fallback) const;

    // Writes the file if anything changed since it was read or last written; false if that failed.
    bool saveIfNeeded();

    const juce::File& getFile() const noexcept { return file; }

    // Larger files are not settings these programs wrote, and are not read.
    static constexpr juce::int64 maxFileSize = 1 << 20;

private:
    void propertyChanged() override;
    void timerCallback() override;

    const juce::File file;
    const int millisecondsBeforeSaving;
    bool needsWriting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};
}   // namespace kestrune
