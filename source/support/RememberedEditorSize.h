#pragma once

#include "support/SettingsFile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace kestrune
{
// Makes the editor open at the size the user last gave it. The size lives in the plug-in state
// (so it travels with the session) and in a per-user properties file (so a new instance in any
// session opens at the last size); the file wins. Every size is normalised to the limits and to
// the default aspect ratio before it is used.
class RememberedEditorSize
{
public:
    struct Size
    {
        int width = 0;
        int height = 0;

        bool operator== (const Size& other) const noexcept { return width == other.width && height == other.height; }
        bool operator!= (const Size& other) const noexcept { return ! (*this == other); }
    };

    // settingsFile replaces the per-user properties file; leave it empty for the framework's
    // default file of fileOptions(), which also gives the delay before a change is written.
    RememberedEditorSize (juce::ValueTree& stateTree, int defaultWidth, int defaultHeight, int minWidth, int minHeight,
                          int maxWidth, int maxHeight, const juce::File& settingsFile = {});
    ~RememberedEditorSize();

    // The size to open at. The editor's layout commits nothing until this has run.
    Size initialSize();

    // An in-limits size of the default aspect ratio, derived from the width alone.
    Size constrainedSize (int width) const noexcept;

    // `asked`, or where it does not fit the space given, the largest in-limits size of the default
    // aspect ratio that does; never below the minimum, even where that does not fit.
    Size fittedTo (Size asked, int availableWidth, int availableHeight) const noexcept;

    bool isWithinLimits (Size size) const noexcept;

    void commit (int width, int height);

    bool isRestored() const noexcept { return restored; }

    static juce::PropertiesFile::Options fileOptions();

    static constexpr const char* widthKey = "editorWidth";
    static constexpr const char* heightKey = "editorHeight";
    static constexpr const char* versionKey = "editorSizePersistenceVersion";
    static constexpr int currentVersion = 2;

private:
    juce::ValueTree& stateTree;
    std::unique_ptr<SettingsFile> propertiesFile;
    int defaultWidth;
    int defaultHeight;
    int minWidth;
    int minHeight;
    int maxWidth;
    int maxHeight;
    bool restored = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RememberedEditorSize)
};
}   // namespace kestrune
