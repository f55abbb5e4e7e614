#pragma once

#include "EditorTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The parts of the user's guide (docs/guide.md) that the code's own tables give: the controls, the
// factory programs and the legend of the numbered editor picture. Each sits in the guide between
// a "<!-- BEGIN GENERATED name ... -->" line and a "<!-- END GENERATED name -->" line and is
// rewritten whole, except the last column of a table with words in it: that is the guide's own
// prose, kept row by row (by the control's ID, the program's name).
namespace guide
{
struct Rewritten
{
    juce::String text;
    juce::StringArray problems;   // sections the guide marks wrongly, one line each
    // Rows left without words (a control or program new to the code, or renamed), as "programs: KICKVERB".
    juce::StringArray rowsWithoutWords;
};

Rewritten rewrite (const juce::String& guideText);

// The parts the picture numbers, in number order, and where on the open editor each number goes.
struct EditorPart
{
    juce::String name;
    std::function<juce::Point<int> (juce::Component& editor, const testsupport::EditorView& view)> numberAt;
};

const std::vector<EditorPart>& editorParts();

constexpr int numberRadius = 12;

// The editor's picture with the parts' numbers drawn where the open editor has them.
juce::Image numberedPicture (const juce::Image& editorPicture, const std::vector<juce::Point<int>>& numberCentres);
}   // namespace guide
