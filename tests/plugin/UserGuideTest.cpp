#include "UserGuide.h"

#include "PluginProcessor/FactoryPrograms.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The user's guide against the code: its tables of controls and programs and its picture's legend
// must be what the code's tables give today. scripts/write-guide.sh rewrites them (and the numbered
// picture) by running these tests with VELMOR_WRITE_GUIDE set.
namespace
{
const juce::File docs { VELMOR_DOCS_DIR };
const auto guideFile = docs.getChildFile ("guide.md");
const auto editorPicture = docs.getChildFile ("editor.png");
const auto numberedPictureFile = docs.getChildFile ("editor-parts.png");

bool writing() { return std::getenv ("VELMOR_WRITE_GUIDE") != nullptr; }

// The first lines where two texts part, for a message a person can read.
juce::String firstDifference (const juce::String& expected, const juce::String& actual)
{
    const auto a = juce::StringArray::fromLines (expected), b = juce::StringArray::fromLines (actual);
    for (int i = 0; i < juce::jmax (a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return "line " + juce::String (i + 1) + "\n  the code gives: " + a[i] + "\n  the guide has:  " + b[i];
    return "(no difference by line)";
}

TEST (UserGuide, TablesAreTheCodesTables)
{
    ASSERT_TRUE (guideFile.existsAsFile()) << guideFile.getFullPathName();
    const auto text = guideFile.loadFileAsString();
    const auto rewritten = guide::rewrite (text);
    EXPECT_EQ (rewritten.problems.joinIntoString ("\n"), "");

    for (const auto* section : { "controls", "programs", "editor-parts" })
        EXPECT_TRUE (text.contains ("<!-- BEGIN GENERATED " + juce::String (section) + " ")) << section;

    if (writing())
    {
        ASSERT_TRUE (guideFile.replaceWithText (rewritten.text, false, false, "\n"));
    }
    else
    {
        EXPECT_TRUE (rewritten.text == text) << guideFile.getFullPathName() << " differs from the code's tables at "
                                             << firstDifference (rewritten.text, text)
                                             << "\nRewrite its generated parts with scripts/write-guide.sh.";
    }

    EXPECT_EQ (rewritten.rowsWithoutWords.joinIntoString (", "), "")
        << "these rows need their words in the last column of " << guideFile.getFullPathName();
}

TEST (UserGuide, RewriteKeepsTheWordsByRowAndMendsTheRest)
{
    // A program table in which SMALL HALL's decay is stale, MEDIUM HALL has words and a row of a
    // program the code no longer has is left behind.
    const juce::String old = "# Guide\n\nBefore.\n<!-- BEGIN GENERATED programs (edit only the last column) -->\n"
                             "| # | Program | Macro | Pre-delay | Decay | Size | Damping | Low cut | Diffusion | Width | Sound and use |\n"
                             "| 1 | SMALL HALL | 02 Compact | 9.0 ms | 9.99 s | 38 % | 9.6 kHz | 180 Hz | 78 % | 94 % | A small room. |\n"
                             "| 2 | MEDIUM HALL | x | x | x | x | x | x | x | x | Middle. |\n"
                             "| 51 | GONE HALL | x | x | x | x | x | x | x | x | Gone. |\n"
                             "<!-- END GENERATED programs -->\nAfter.\n";
    const auto rewritten = guide::rewrite (old);
    EXPECT_TRUE (rewritten.problems.isEmpty());

    const auto& text = rewritten.text;
    EXPECT_TRUE (text.startsWith ("# Guide\n\nBefore.\n<!-- BEGIN GENERATED programs (edit only the last column) -->\n"));
    EXPECT_TRUE (text.endsWith ("<!-- END GENERATED programs -->\nAfter.\n"));
    EXPECT_TRUE (text.contains ("| 1 | SMALL HALL | 02 Compact | 9.0 ms | 1.20 s | 38 % | 9.6 kHz | 180 Hz | 78 % | 94 % | A small room. |"));
    EXPECT_TRUE (text.contains ("| 2 | MEDIUM HALL | 04 Natural | 18 ms | 2.25 s | 57 % | 8.5 kHz | 145 Hz | 84 % | 108 % | Middle. |"));
    EXPECT_TRUE (text.contains ("Loading a program also sets MIX to 100 % and OUTPUT to 0.0 dB."));
    EXPECT_FALSE (text.contains ("GONE HALL"));

    const auto& missing = rewritten.rowsWithoutWords;
    EXPECT_EQ (missing.size(), (int) kestrune::factoryPrograms.size() - 2);
    EXPECT_TRUE (missing.contains ("programs: KICKVERB"));
    EXPECT_FALSE (missing.contains ("programs: SMALL HALL"));

    // A second rewrite changes nothing.
    EXPECT_TRUE (guide::rewrite (text).text == text);

    EXPECT_EQ (guide::rewrite ("<!-- BEGIN GENERATED programs -->\n| a |\n").problems.size(), 1);
    EXPECT_EQ (guide::rewrite ("<!-- BEGIN GENERATED tables -->\n<!-- END GENERATED tables -->").problems.size(), 1);
}

using UserGuidePicture = testsupport::OpenEditor;

TEST_F (UserGuidePicture, NumbersEveryPartWhereTheEditorHasIt)
{
    // The picture is the editor at its opening size, so the open editor's layout places the numbers.
    const auto picture = juce::ImageFileFormat::loadFrom (editorPicture);
    ASSERT_TRUE (picture.isValid()) << editorPicture.getFullPathName();
    ASSERT_EQ (picture.getBounds(), editor->getLocalBounds()) << "make " << editorPicture.getFileName() << " again";

    // As the picture shows it: LARGE HALL loaded, the readout written.
    view.programBox->setSelectedId (3, juce::sendNotificationSync);
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this] { return view.readoutLabel->getText().isNotEmpty(); }));

    std::vector<juce::Point<int>> centres;
    for (const auto& part : guide::editorParts())
    {
        centres.push_back (part.numberAt (*editor, view));
        const auto disc = juce::Rectangle<int> (2 * guide::numberRadius, 2 * guide::numberRadius).withCentre (centres.back());
        EXPECT_TRUE (picture.getBounds().contains (disc)) << part.name;
    }

    // Numbers that touch cannot be told apart.
    for (size_t i = 0; i < centres.size(); ++i)
        for (size_t j = i + 1; j < centres.size(); ++j)
            EXPECT_GT (centres[i].getDistanceFrom (centres[j]), 2 * guide::numberRadius + 2)
                << guide::editorParts()[i].name << " and " << guide::editorParts()[j].name;

    if (writing())
    {
        numberedPictureFile.deleteFile();
        juce::FileOutputStream out (numberedPictureFile);
        ASSERT_TRUE (out.openedOk()) << numberedPictureFile.getFullPathName();
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (guide::numberedPicture (picture, centres), out));
    }
}
}   // namespace
