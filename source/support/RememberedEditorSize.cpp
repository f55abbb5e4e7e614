/*
 * Keeps the editor's size in two places, the plug-in state tree and a per-user settings file, and
 * restores it at the default aspect ratio. initialSize reads the tree, lets the file's values
 * override it, and then derives the height from the width through constrainedSize. commit writes
 * both stores plus a version mark. fittedTo shrinks a size to an available area along the same
 * aspect. Pending file changes are saved when this object is destroyed.
 */
#include "support/RememberedEditorSize.h"

#include "support/Rounding.h"

#include <algorithm>
#include <cmath>

namespace kestrune
{
// The 500 ms save delay set here is also passed to the settings file that the constructor builds.
juce::PropertiesFile::Options RememberedEditorSize::fileOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Kestrune Velmor";
    options.filenameSuffix = "settings";
    options.folderName = "Kestrune";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 500;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

// An empty settingsFile selects the default path that fileOptions gives.
RememberedEditorSize::RememberedEditorSize (juce::ValueTree& tree, int defaultW, int defaultH, int minW, int minH,
                                            int maxW, int maxH, const juce::File& settingsFile)
    : stateTree (tree),
      propertiesFile (std::make_unique<SettingsFile> (settingsFile == juce::File() ? fileOptions().getDefaultFile() : settingsFile,
                                                      fileOptions().millisecondsBeforeSaving)),
      defaultWidth (defaultW),
      defaultHeight (defaultH),
      minWidth (minW),
      minHeight (minH),
      maxWidth (maxW),
      maxHeight (maxH)
{
}

RememberedEditorSize::~RememberedEditorSize()
{
    if (propertiesFile != nullptr)
        propertiesFile->saveIfNeeded();
}

RememberedEditorSize::Size RememberedEditorSize::fittedTo (Size asked, int availableWidth, int availableHeight) const noexcept
{
    if (asked.width <= availableWidth && asked.height <= availableHeight)
        return asked;

    // Rounded to the nearest, a width at most this gives a height at most the one available.
    const auto widthForHeight = (int) std::floor ((double) availableHeight * defaultWidth / defaultHeight);
    // Example, with default 800×600 and a 1000×450 area: widthForHeight is floor(450 × 800 / 600)
    // = 600, so an asked width of 900 becomes 600, and constrainedSize then gives height 450 when
    // the limits allow it.
    return constrainedSize (std::min ({ asked.width, availableWidth, widthForHeight }));
}

// The width decides and the height follows the aspect. If that height leaves its range, the width
// is recomputed from the bound height. The final clamps keep both inside the limits even when the
// two ranges disagree with the aspect.
RememberedEditorSize::Size RememberedEditorSize::constrainedSize (int width) const noexcept
{
    const auto aspect = (double) defaultWidth / (double) defaultHeight;
    auto w = std::clamp (width, minWidth, maxWidth);
    // Example, with default 800×600: a width of 500 gives 500 / 1.333… = 375.
    auto h = roundHalfEven ((double) w / aspect);

    if (h < minHeight)
    {
        w = roundHalfEven (aspect * (double) minHeight);
        h = minHeight;
    }
    else if (h > maxHeight)
    {
        w = roundHalfEven (aspect * (double) maxHeight);
        h = maxHeight;
    }

    return { std::clamp (w, minWidth, maxWidth), std::clamp (h, minHeight, maxHeight) };
}

bool RememberedEditorSize::isWithinLimits (Size size) const noexcept
{
    return size.width >= minWidth && size.width <= maxWidth && size.height >= minHeight && size.height <= maxHeight;
}

RememberedEditorSize::Size RememberedEditorSize::initialSize()
{
    int w = stateTree.getProperty (widthKey, defaultWidth);
    int h = stateTree.getProperty (heightKey, defaultHeight);

    if (propertiesFile != nullptr)
    {
        // Values from the settings file, when present, override those from the tree.
        w = propertiesFile->wholeNumber (widthKey, w);
        h = propertiesFile->wholeNumber (heightKey, h);
    }

    if (! isWithinLimits ({ w, h }))
        w = defaultWidth;

    restored = true;
    auto size = constrainedSize (w);

    // A record at exactly the minimum size without this scheme's version mark is not trusted as
    // the user's choice: open at the default instead.
    const auto version = propertiesFile != nullptr ? propertiesFile->wholeNumber (versionKey, 0) : 0;
    if (size == Size { minWidth, minHeight } && version < currentVersion)
        size = constrainedSize (defaultWidth);

    return size;
}

void RememberedEditorSize::commit (int width, int height)
{
    stateTree.setProperty (widthKey, width, nullptr);
    stateTree.setProperty (heightKey, height, nullptr);

    if (propertiesFile != nullptr)
    {
        propertiesFile->setValue (widthKey, width);
        propertiesFile->setValue (heightKey, height);
        // This version mark lets initialSize accept a later record at exactly the minimum size.
        propertiesFile->setValue (versionKey, currentVersion);
    }
}
}   // namespace kestrune
