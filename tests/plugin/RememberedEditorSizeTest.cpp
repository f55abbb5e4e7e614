/*
 * Exercises RememberedEditorSize, which picks the size the editor opens at from a settings file or
 * else from the plugin's state tree, and records each committed size in both. Call order matters:
 * initialSize marks the instance restored, and only after that does the layout helper here commit.
 * Destroying an instance writes the file, which the tests read back and then reopen with a fresh
 * tree, as another session would. Sizes keep the proportions 1338 : 753 within 1000 x 563 to 1672
 * x 941. Every test uses a juce::TemporaryFile as the settings file.
 */
#include "support/RememberedEditorSize.h"
#include "PluginProcessor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <ostream>

namespace kestrune
{
// Found by GoogleTest through argument-dependent lookup; needed in this file only.
static void PrintTo (const RememberedEditorSize::Size& size, std::ostream* os)
{
    *os << size.width << " x " << size.height;
}
}   // namespace kestrune

namespace
{
using kestrune::RememberedEditorSize;
using Size = RememberedEditorSize::Size;

// The size used when nothing usable is stored.
constexpr Size defaultSize { 1338, 753 };

// The editor's limits; the settings file is always a temporary one, never the user's own.
std::unique_ptr<RememberedEditorSize> editorSize (juce::ValueTree& tree, const juce::File& settings)
{
    // After the tree come the default 1338 x 753, the minimum 1000 x 563, the maximum 1672 x 941,
    // and then the settings file.
    return std::make_unique<RememberedEditorSize> (tree, 1338, 753, 1000, 563, 1672, 941, settings);
}

// What the editor's layout does after every resize.
void layoutCommits (RememberedEditorSize& remembered, int editorWidth)
{
    // Before initialSize has run, isRestored is false and nothing is committed, so an early layout
    // cannot overwrite a stored size before it is read.
    if (! remembered.isRestored())
        return;
    // constrainedSize brings the width into the limits and derives the height: 900 gives 1000 x
    // 563 and 2000 gives 1672 x 941. For 1561, 1561 x 753 / 1338 is exactly 878.5, which rounds to
    // the even 878.
    const auto size = remembered.constrainedSize (editorWidth);
    if (remembered.isWithinLimits (size))
        remembered.commit (size.width, size.height);
}

// A settings file as an earlier editor session left it, in the framework's XML format.
void writeSettings (const juce::File& file, std::optional<Size> size, std::optional<int> version)
{
    // The framework's XML layout: a PROPERTIES root with one VALUE element per key, holding name
    // and val attributes.
    juce::XmlElement root ("PROPERTIES");
    auto add = [&root] (const char* key, int value) {
        auto* entry = root.createNewChildElement ("VALUE");
        entry->setAttribute ("name", key);
        entry->setAttribute ("val", value);
    };
    if (size)
    {
        add ("editorWidth", size->width);
        add ("editorHeight", size->height);
    }
    // The version is written independently of the size, so cases can store a size without a
    // version, or a version without a size.
    if (version)
        add ("editorSizePersistenceVersion", *version);
    ASSERT_TRUE (root.writeTo (file));
}

struct StoredSettings
{
    Size size;
    int version = 0;
};

// Reads the three keys back. A missing key, or one without an int val, reads as -1; an unreadable
// file fails the test and returns the defaults.
StoredSettings readSettings (const juce::File& file)
{
    const auto xml = juce::parseXML (file);
    StoredSettings stored;
    if (xml == nullptr)
    {
        ADD_FAILURE() << "no readable settings at " << file.getFullPathName();
        return stored;
    }
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");
    auto value = [&xml] (const char* key) {
        const auto* entry = xml->getChildByAttribute ("name", key);
        EXPECT_NE (entry, nullptr) << key;
        EXPECT_EQ (entry == nullptr ? juce::String() : entry->getTagName(), "VALUE");
        return entry == nullptr ? -1 : entry->getIntAttribute ("val", -1);
    };
    stored.size = { value ("editorWidth"), value ("editorHeight") };
    stored.version = value ("editorSizePersistenceVersion");
    return stored;
}

Size stateSize (const juce::ValueTree& tree)
{
    // -1 marks a property the tree does not hold.
    return { (int) tree.getProperty ("editorWidth", -1), (int) tree.getProperty ("editorHeight", -1) };
}

TEST (RememberedEditorSize, OpensAtTheNormalisedStoredSizeAndWritesBothPlaces)
{
    struct Case
    {
        const char* what;
        std::optional<Size> inFile;
        std::optional<int> fileVersion;
        std::optional<Size> inState;
        Size opens;
        int dragToWidth;   // 0: no drag; the opening layout's commit stays
        Size dragCommits;
    };

    // File sizes are normalised by width: 1600 x 600 opens at 1600 x 900, since 1600 x 753 / 1338
    // is about 900.4. A stored height under 563, or sides over the maximum, fall back to the
    // default. The minimum 1000 x 563 is taken from a file only at version 2, and is not taken
    // from the state alone. The file wins over the state, and a version without a size in the file
    // leaves the state's size in use.
    const Case cases[] = {
        { "nothing stored", {}, {}, {}, defaultSize, 0, {} },
        { "a right-ratio size", Size { 1500, 844 }, 2, {}, { 1500, 844 }, 0, {} },
        { "wrong ratio: height follows the width", Size { 1600, 600 }, {}, {}, { 1600, 900 }, 0, {} },
        { "wrong ratio, tall", Size { 1200, 900 }, 2, {}, { 1200, 675 }, 0, {} },
        { "height under the limit", Size { 1500, 500 }, 2, {}, defaultSize, 0, {} },
        { "both over the limits", Size { 1700, 950 }, 2, {}, defaultSize, 0, {} },
        { "minimum without a version", Size { 1000, 563 }, {}, {}, defaultSize, 0, {} },
        { "minimum at version 1", Size { 1000, 563 }, 1, {}, defaultSize, 0, {} },
        { "minimum at version 2", Size { 1000, 563 }, 2, {}, { 1000, 563 }, 0, {} },
        { "file wins over the state", Size { 1400, 788 }, 2, Size { 1600, 900 }, { 1400, 788 }, 0, {} },
        { "state alone", {}, {}, Size { 1600, 900 }, { 1600, 900 }, 0, {} },
        { "state alone at the minimum", {}, {}, Size { 1000, 563 }, defaultSize, 0, {} },
        { "version alone, state size", {}, 2, Size { 1200, 675 }, { 1200, 675 }, 0, {} },
        { "drag to 1001", {}, {}, {}, defaultSize, 1001, { 1001, 563 } },
        { "drag to the maximum", {}, {}, {}, defaultSize, 1672, { 1672, 941 } },
        { "drag past the maximum", {}, {}, {}, defaultSize, 2000, { 1672, 941 } },
        { "drag under the minimum", {}, {}, {}, defaultSize, 900, { 1000, 563 } },
        { "height at a tie rounds to even", {}, {}, {}, defaultSize, 1561, { 1561, 878 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::TemporaryFile settings (".settings");
        if (c.inFile || c.fileVersion)
            writeSettings (settings.getFile(), c.inFile, c.fileVersion);

        juce::ValueTree state ("KestruneVelmorState");
        if (c.inState)
        {
            state.setProperty ("editorWidth", c.inState->width, nullptr);
            state.setProperty ("editorHeight", c.inState->height, nullptr);
        }

        // Without a drag, the opening layout's commit is the last one.
        auto lastCommitted = c.opens;
        {
            const auto remembered = editorSize (state, settings.getFile());
            // Called before initialSize, so isRestored is still false and nothing reaches the
            // tree.
            layoutCommits (*remembered, 1600);   // before the opening size is known, nothing is committed
            EXPECT_FALSE (remembered->isRestored());

            // initialSize returns the opening size and also marks the instance restored.
            EXPECT_EQ (remembered->initialSize(), c.opens);
            EXPECT_TRUE (remembered->isRestored());

            // The opening layout commits the opening size; a drag then commits the constrained
            // size for its width.
            layoutCommits (*remembered, c.opens.width);
            if (c.dragToWidth != 0)
            {
                layoutCommits (*remembered, c.dragToWidth);
                lastCommitted = c.dragCommits;
            }
            EXPECT_EQ (stateSize (state), lastCommitted);
        }

        // Destruction saved the file; a new instance in another session opens at the same size.
        const auto stored = readSettings (settings.getFile());
        // The file saved on destruction carries version 2 whatever version it was read at.
        EXPECT_EQ (stored.size, lastCommitted);
        EXPECT_EQ (stored.version, 2);

        juce::ValueTree otherSession ("KestruneVelmorState");
        // A fresh tree stands for another session with no state, so the size must come from the
        // file alone.
        EXPECT_EQ (editorSize (otherSession, settings.getFile())->initialSize(), lastCommitted);
    }
}

// A damaged settings file must neither take the editor down nor stop it remembering: it gives no
// size, so the state's is used, and the next commit writes a good file over it.
TEST (RememberedEditorSize, DamagedSettingsFilesAreIgnoredAndRewritten)
{
    // deep holds 200,000 unclosed nested elements. tooLarge begins with a valid 1500 x 844 but is
    // padded with 50,000 other entries. Each damaged file must give no size at all, not the one
    // inside it.
    const auto deep = "<PROPERTIES>" + juce::String::repeatedString ("<a>", 200000);
    const auto tooLarge = R"(<PROPERTIES><VALUE name="editorWidth" val="1500"/><VALUE name="editorHeight" val="844"/>)"
                          + juce::String::repeatedString ("<VALUE name=\"x\" val=\"y\"/>", 50000) + "</PROPERTIES>";
    auto text = [] (const char* t) { return juce::MemoryBlock (t, std::strlen (t)); };
    struct Case
    {
        const char* what;
        juce::MemoryBlock contents;
    };
    const Case cases[] = {
        { "numeric reference never closed", text (R"(<?"?><ze><P&&&&&&&&&&&#xaE1A01d)") },
        { "nested 200,000 deep", text (deep.toRawUTF8()) },
        { "larger than a settings file", text (tooLarge.toRawUTF8()) },
        { "not UTF-8", text ("<PROPERTIES><VALUE name=\"editorWidth\" val=\"15\xff\"/></PROPERTIES>") },
        { "the framework's binary form", juce::MemoryBlock ("PROP\x01\x00\x00\x00"
                                                            "editorWidth\x00"
                                                            "1500",
                                                            25) },
        { "another root", text (R"(<SETTINGS><VALUE name="editorWidth" val="1500"/></SETTINGS>)") },
        { "an empty root refused by its attribute's name", text ("<PROPERTIES \xc3\x9c=\"1\"/>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::TemporaryFile settings (".settings");
        // The bytes are written raw, not through the XML writer, so each kind of damage reaches
        // the reader as it is.
        ASSERT_TRUE (settings.getFile().replaceWithData (c.contents.getData(), c.contents.getSize()));

        juce::ValueTree state ("KestruneVelmorState");
        state.setProperty ("editorWidth", 1200, nullptr);
        state.setProperty ("editorHeight", 675, nullptr);
        {
            const auto remembered = editorSize (state, settings.getFile());
            // The file gives nothing, so the state's 1200 x 675 is used.
            EXPECT_EQ (remembered->initialSize(), (Size { 1200, 675 }));
            layoutCommits (*remembered, 1200);
        }
        const auto stored = readSettings (settings.getFile());
        // After one commit the damaged file has been replaced by a readable one at version 2.
        EXPECT_EQ (stored.size, (Size { 1200, 675 }));
        EXPECT_EQ (stored.version, 2);
    }
}

// Numbers in the file read as the framework read them, at any length; keys of others stay.
TEST (RememberedEditorSize, SettingsFileNumbersAndOtherKeys)
{
    struct Case
    {
        const char* width;
        const char* height;
        Size opens;
    };
    // "1500px" gives 1500, " 844" skips the space and "+1500" takes the sign. Twenty nines,
    // positive or negative, lie outside the limits however they are read, so the default is used.
    const Case cases[] = {
        { "1500px", " 844", { 1500, 844 } },
        { "99999999999999999999", "844", defaultSize },   // out of the limits, however long
        { "-99999999999999999999", "844", defaultSize },
        { "+1500", "+844", { 1500, 844 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        juce::TemporaryFile settings (".settings");
        juce::XmlElement root ("PROPERTIES");
        // A fourth key that belongs to no part of the size, with a value that needs XML escaping,
        // must survive the rewrite unchanged.
        for (const auto& [key, value] : { std::pair { "editorWidth", c.width }, { "editorHeight", c.height }, { "editorSizePersistenceVersion", "2" }, { "someoneElses", "kept <&>" } })
        {
            auto* entry = root.createNewChildElement ("VALUE");
            entry->setAttribute ("name", key);
            entry->setAttribute ("val", value);
        }
        ASSERT_TRUE (root.writeTo (settings.getFile()));

        juce::ValueTree state ("KestruneVelmorState");
        {
            const auto remembered = editorSize (state, settings.getFile());
            EXPECT_EQ (remembered->initialSize(), c.opens);
            layoutCommits (*remembered, c.opens.width);
        }
        const auto xml = juce::parseXML (settings.getFile());
        ASSERT_NE (xml, nullptr);
        const auto* kept = xml->getChildByAttribute ("name", "someoneElses");
        ASSERT_NE (kept, nullptr);
        EXPECT_EQ (kept->getStringAttribute ("val"), "kept <&>");
    }
}

// On a small screen the editor opens at the largest size of its proportions that fits, never below
// its minimum; where the size asked for fits, at that size. (The editor gives the screen's work area
// less room for a window's frame.)
TEST (RememberedEditorSize, FittedToTheSpaceGiven)
{
    struct Case
    {
        int availableWidth, availableHeight;
        Size asked, expected;
    };
    // Where the asked size does not fit, the height decides. 704 x 1338 / 753 is about 1250.9, so
    // the width is rounded down to 1250 and the height is 1250 x 753 / 1338, about 703.5, giving
    // 703. A height of 624 gives 1108 wide, and 644 gives 1144.
    const Case cases[] = {
        { 1904, 984, { 1338, 753 }, { 1338, 753 } },
        { 1904, 984, { 1672, 941 }, { 1672, 941 } },
        { 1264, 704, { 1338, 753 }, { 1250, 703 } },   // 1280 x 800, less 16 x 96
        { 1264, 624, { 1338, 753 }, { 1108, 624 } },   // 1280 x 720
        { 1264, 624, { 1000, 563 }, { 1000, 563 } },
        { 1350, 644, { 1672, 941 }, { 1144, 644 } },
        { 784, 504, { 1338, 753 }, { 1000, 563 } },   // the minimum, even where it does not fit
    };
    juce::TemporaryFile settings (".settings");
    juce::ValueTree state ("KestruneVelmorState");
    const auto remembered = editorSize (state, settings.getFile());
    for (const auto& c : cases)
    {
        const auto fitted = remembered->fittedTo (c.asked, c.availableWidth, c.availableHeight);
        EXPECT_EQ (fitted, c.expected) << c.availableWidth << " x " << c.availableHeight;
        // At the minimum width the size need not fit, as 784 x 504 shows.
        if (fitted.width > 1000)
        {
            EXPECT_TRUE (fitted.width <= c.availableWidth && fitted.height <= c.availableHeight);
        }
    }
}

TEST (RememberedEditorSize, WritesNothingUntilItCommits)
{
    juce::TemporaryFile settings (".settings");
    juce::ValueTree state ("KestruneVelmorState");
    {
        const auto remembered = editorSize (state, settings.getFile());
        EXPECT_EQ (remembered->initialSize(), defaultSize);
    }
    // Opening without a commit leaves no file and no size in the tree.
    EXPECT_FALSE (settings.getFile().exists());
    EXPECT_FALSE (state.hasProperty ("editorWidth"));
    EXPECT_FALSE (state.hasProperty ("editorHeight"));
}

TEST (RememberedEditorSize, SizeTravelsWithThePluginState)
{
    juce::TemporaryFile firstSettings (".settings");
    juce::TemporaryFile secondSettings (".settings");

    DovrasenAudioProcessor first;
    // The temporary instance commits 1500 x 844 into the processor's state tree and is destroyed
    // at the end of the statement; the size then travels in the state blob.
    editorSize (first.valueTreeState.state, firstSettings.getFile())->commit (1500, 844);
    juce::MemoryBlock blob;
    first.getStateInformation (blob);

    DovrasenAudioProcessor second;
    // The second processor has no settings file of its own, so only the restored state can supply
    // 1500 x 844.
    second.setStateInformation (blob.getData(), (int) blob.getSize());
    // A user without a settings file opens the session at the size saved with it.
    EXPECT_EQ (editorSize (second.valueTreeState.state, secondSettings.getFile())->initialSize(), (Size { 1500, 844 }));
}

#if JUCE_LINUX
// On Linux the default file lies in a Kestrune folder under the home directory.
TEST (RememberedEditorSize, DefaultFileIsTheFrameworksPerUserFile)
{
    EXPECT_EQ (RememberedEditorSize::fileOptions().getDefaultFile(),
               juce::File ("~").getChildFile ("Kestrune").getChildFile ("Kestrune Velmor.settings"));
}
#endif
}   // namespace
