#include "support/SettingsFile.h"

#include "support/NumberText.h"
#include "support/XmlTreeReader.h"

namespace kestrune
{
namespace
{
constexpr const char* fileTag = "PROPERTIES";
constexpr const char* valueTag = "VALUE";
constexpr const char* nameAttribute = "name";
constexpr const char* valueAttribute = "val";

// Deeper than the file ever is (a value element inside the root).
constexpr int maxSettingsDepth = 8;

// The framework's reader takes the tags without regard to case.
bool hasTag (const juce::ValueTree& tree, const char* tag)
{
    return tree.getType().toString().equalsIgnoreCase (tag);
}

juce::StringPairArray readValues (const juce::File& file)
{
    juce::StringPairArray values (false);
    juce::MemoryBlock text;

    if (! file.existsAsFile() || file.getSize() > SettingsFile::maxFileSize || ! file.loadFileAsData (text))
        return values;

    const auto root = readXmlTree (static_cast<const char*> (text.getData()), text.getSize(), maxSettingsDepth);
    if (! root.isValid() || ! hasTag (root, fileTag))
        return values;

    for (const auto& entry : root)
        if (hasTag (entry, valueTag))
            if (const auto name = entry.getProperty (nameAttribute).toString(); name.isNotEmpty())
                values.set (name, entry.getProperty (valueAttribute).toString());

    return values;
}
} // namespace

SettingsFile::SettingsFile (const juce::File& settingsFile, int millisecondsBefore)
    : file (settingsFile), millisecondsBeforeSaving (millisecondsBefore), values (readValues (settingsFile))
{
}

SettingsFile::~SettingsFile()
{
    saveIfNeeded();
}

int SettingsFile::getIntValue (const juce::String& key, int fallback) const
{
    const auto index = values.getAllKeys().indexOf (key);
    if (index < 0)
        return fallback;

    const auto text = values.getAllValues()[index];
    return leadingInteger ({ text.toRawUTF8(), text.getNumBytesAsUTF8() });
}

void SettingsFile::setValue (const juce::String& key, int value)
{
    const auto text = juce::String (value);
    const auto index = values.getAllKeys().indexOf (key);
    if (index >= 0 && values.getAllValues()[index] == text)
        return;

    values.set (key, text);
    needsWriting = true;

    if (millisecondsBeforeSaving > 0)
        startTimer (millisecondsBeforeSaving);
    else
        saveIfNeeded();
}

bool SettingsFile::saveIfNeeded()
{
    if (! needsWriting)
        return true;

    stopTimer();

    if (file == juce::File() || file.isDirectory() || ! file.getParentDirectory().createDirectory())
        return false;

    juce::XmlElement document (fileTag);
    for (int i = 0; i < values.size(); ++i)
    {
        auto* entry = document.createNewChildElement (valueTag);
        entry->setAttribute (nameAttribute, values.getAllKeys()[i]);
        entry->setAttribute (valueAttribute, values.getAllValues()[i]);
    }

    // Written to a temporary file and moved over the old one, so a failed write loses nothing.
    if (! document.writeTo (file))
        return false;

    needsWriting = false;
    return true;
}

void SettingsFile::timerCallback()
{
    saveIfNeeded();
}
} // namespace kestrune
