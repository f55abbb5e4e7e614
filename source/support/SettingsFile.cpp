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

// Deeper than the file ever is: the root, a value, and a value's own XML (an audio device set-up
// with its MIDI inputs).
constexpr int maxSettingsDepth = 8;

// The framework's reader takes the tags without regard to case.
bool hasTag (const juce::ValueTree& tree, const char* tag)
{
    return tree.getType().toString().equalsIgnoreCase (tag);
}

juce::ValueTree readTree (const juce::String& text)
{
    return readXmlTree (text.toRawUTF8(), text.getNumBytesAsUTF8(), maxSettingsDepth);
}

void readValues (const juce::File& file, juce::StringPairArray& values)
{
    juce::MemoryBlock text;
    if (! file.existsAsFile() || file.getSize() > SettingsFile::maxFileSize || ! file.loadFileAsData (text))
        return;

    const auto root = readXmlTree (static_cast<const char*> (text.getData()), text.getSize(), maxSettingsDepth);
    if (! root.isValid() || ! hasTag (root, fileTag))
        return;

    for (const auto& entry : root)
    {
        const auto name = entry.getProperty (nameAttribute).toString();
        if (! hasTag (entry, valueTag) || name.isEmpty())
            continue;

        // An XML value as the framework hands it over: its first element, on one line.
        if (entry.getNumChildren() > 0)
            if (const auto xml = entry.getChild (0).createXml())
            {
                values.set (name, xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
                continue;
            }

        values.set (name, entry.getProperty (valueAttribute).toString());
    }
}
}   // namespace

SettingsFile::SettingsFile (const juce::File& settingsFile, int millisecondsBefore)
    : file (settingsFile), millisecondsBeforeSaving (millisecondsBefore)
{
    readValues (file, getAllProperties());
}

SettingsFile::~SettingsFile()
{
    saveIfNeeded();
}

int SettingsFile::wholeNumber (const juce::String& key, int fallback) const
{
    if (! containsKey (key))
        return fallback;

    const auto text = getValue (key);
    return leadingInteger ({ text.toRawUTF8(), text.getNumBytesAsUTF8() });
}

void SettingsFile::propertyChanged()
{
    needsWriting = true;

    if (millisecondsBeforeSaving > 0)
        startTimer (millisecondsBeforeSaving);
    else
        saveIfNeeded();
}

bool SettingsFile::saveIfNeeded()
{
    const juce::ScopedLock locked (getLock());

    if (! needsWriting)
        return true;

    stopTimer();

    if (file == juce::File() || file.isDirectory() || ! file.getParentDirectory().createDirectory())
        return false;

    juce::XmlElement document (fileTag);
    const auto& values = getAllProperties();
    for (int i = 0; i < values.size(); ++i)
    {
        auto* entry = document.createNewChildElement (valueTag);
        entry->setAttribute (nameAttribute, values.getAllKeys()[i]);

        const auto& value = values.getAllValues()[i];
        const auto tree = value.startsWithChar ('<') ? readTree (value) : juce::ValueTree();
        if (auto xml = tree.isValid() ? tree.createXml() : nullptr)
            entry->addChildElement (xml.release());
        else
            entry->setAttribute (valueAttribute, value);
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
}   // namespace kestrune
