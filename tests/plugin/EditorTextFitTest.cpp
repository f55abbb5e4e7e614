#include "EditorTestSupport.h"

#include "PluginCore/ParameterTable.h"
#include "PluginEditor/VelmorLookAndFeel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

// Every text the editor shows, measured against its box at the smallest, the default and the
// largest window: laid out the way the framework draws a label (the look and feel's font, the
// label's box less its border, as many lines as that height holds, squeezed no narrower than the
// label allows), it must come out on one line, whole, at its natural width, inside the box.
namespace
{
using testsupport::OpenEditor;

struct Size
{
    int width;
    int height;
};

constexpr Size windowSizes[] = { { 1000, 563 }, { 1338, 753 }, { 1672, 941 } };

::testing::AssertionResult drawnWhole (const juce::Font& font, const juce::String& text, juce::Rectangle<int> area,
                                       juce::Justification justification, float minimumHorizontalScale)
{
    const auto lines = std::max (1, (int) ((float) area.getHeight() / font.getHeight()));
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, text, (float) area.getX(), (float) area.getY(), (float) area.getWidth(),
                          (float) area.getHeight(), justification, lines, minimumHorizontalScale);

    const auto describe = [&] { return "\"" + text + "\" at height " + juce::String (font.getHeight(), 2) + " in " + area.toString() + ": "; };
    if (glyphs.getNumGlyphs() == 0)
        return ::testing::AssertionFailure() << describe() << "nothing drawn";

    juce::String shown;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        shown << glyphs.getGlyph (i).getCharacter();
        if (glyphs.getGlyph (i).getBaselineY() != glyphs.getGlyph (0).getBaselineY())
            return ::testing::AssertionFailure() << describe() << "wrapped onto more than one line";
    }
    if (shown != text.trim())
        return ::testing::AssertionFailure() << describe() << "cut to \"" << shown << "\"";

    const auto bounds = glyphs.getBoundingBox (0, -1, true);
    const auto natural = font.getStringWidthFloat (text.trim());
    if (std::abs (bounds.getWidth() - natural) > 0.01f)
        return ::testing::AssertionFailure() << describe() << "squeezed from " << natural << " to " << bounds.getWidth();
    if (! area.toFloat().expanded (0.01f).contains (bounds))
        return ::testing::AssertionFailure() << describe() << "spills out of the box: " << bounds.toString();
    return ::testing::AssertionSuccess();
}

// A label's text, or any text drawn in its place, as the look and feel draws it.
::testing::AssertionResult fits (juce::Label& label, const juce::String& text)
{
    auto& lookAndFeel = label.getLookAndFeel();
    return drawnWhole (lookAndFeel.getLabelFont (label), text, lookAndFeel.getLabelBorderSize (label).subtractedFrom (label.getLocalBounds()),
                       label.getJustificationType(), label.getMinimumHorizontalScale());
}

juce::Label& textOf (juce::ComboBox& box)
{
    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return *label;
    throw std::runtime_error ("the selector has no label");
}

using EditorTextFit = OpenEditor;

// The captions fit at their full size where there is room; where one does not, its whole row
// takes the size at which the widest fits.
void expectCaptionsFit (const testsupport::EditorView& view, bool roomForFullSize)
{
    std::array<float, 9> heights {};
    for (size_t i = 0; i < view.captions.size(); ++i)
    {
        auto& caption = *view.captions[i];
        EXPECT_TRUE (fits (caption, caption.getText()));
        const auto font = caption.getLookAndFeel().getLabelFont (caption);
        EXPECT_EQ (font.getTypefaceName(), juce::Font().getTypefaceName());
        EXPECT_TRUE (font.isBold());
        EXPECT_LE (font.getHeight(), i < 6 ? 15.0f : 14.0f);
        heights[i] = font.getHeight();
    }
    EXPECT_EQ (*std::min_element (heights.begin(), heights.begin() + 6), *std::max_element (heights.begin(), heights.begin() + 6));
    EXPECT_EQ (*std::min_element (heights.begin() + 6, heights.end()), *std::max_element (heights.begin() + 6, heights.end()));
    if (roomForFullSize)
    {
        EXPECT_EQ (heights[0], 15.0f);
        EXPECT_EQ (heights[6], 14.0f);
    }
}

TEST_F (EditorTextFit, CaptionsTheLibraryLineAndTheReadout)
{
    for (const auto size : windowSizes)
    {
        editor->setSize (size.width, size.height);
        SCOPED_TRACE (testing::Message() << size.width << " x " << size.height);
        expectCaptionsFit (view, size.width >= 1338);
        EXPECT_TRUE (fits (*view.libraryLabel, view.libraryLabel->getText()));

        // Every algorithm and intensity, with the shortest and the longest decay.
        auto* decay = processor.valueTreeState.getParameter (kestrune::paramid::decay);
        for (int model = 0; model < (int) kestrune::modelChoiceNames.size(); ++model)
            for (int intensity = 0; intensity < (int) kestrune::intensityChoiceNames.size(); ++intensity)
                for (const float decayPosition : { 0.0f, 1.0f })
                {
                    testsupport::setValue (processor, kestrune::paramid::model, (float) model);
                    testsupport::setValue (processor, kestrune::paramid::intensity, (float) intensity);
                    decay->setValueNotifyingHost (decayPosition);
                    editor->timerCallback();
                    ASSERT_TRUE (fits (*view.readoutLabel, view.readoutLabel->getText()));
                }
    }

    // Opened straight at the smallest size: the first layout runs before the captions have texts.
    close();
    {
        juce::PropertiesFile file (settings.getFile(), kestrune::RememberedEditorSize::fileOptions());
        file.setValue ("editorWidth", 1000);
        file.setValue ("editorHeight", 563);
        file.setValue ("editorSizePersistenceVersion", 2);
    }
    open();
    ASSERT_EQ (editor->getWidth(), 1000);
    SCOPED_TRACE ("opened at 1000 x 563");
    expectCaptionsFit (view, false);
}

// The value boxes keep their size at every window size; their texts are checked across each
// knob's whole travel.
TEST_F (EditorTextFit, ValueBoxesOverEachKnobsTravel)
{
    for (const auto size : windowSizes)
    {
        editor->setSize (size.width, size.height);
        SCOPED_TRACE (testing::Message() << size.width << " x " << size.height);

        for (auto* knob : view.knobs)
        {
            auto& box = testsupport::valueBox (*knob);
            for (int step = 0; step <= 400; ++step)
            {
                knob->setValue (knob->proportionOfLengthToValue (step / 400.0), juce::sendNotificationSync);
                ASSERT_TRUE (fits (box, box.getText())) << knob->getTooltip();
            }
        }
    }
}

// All fifty programs, the five families and the ten macros, and the text shown when no program is
// chosen: whole, on one line, clear of the arrow, each selector's texts in one size.
TEST_F (EditorTextFit, SelectorsShowEveryItemWholeInOneSize)
{
    std::map<juce::String, float> heightAtDefaultSize;
    for (const auto size : windowSizes)
    {
        editor->setSize (size.width, size.height);
        SCOPED_TRACE (testing::Message() << size.width << " x " << size.height);

        const std::pair<const char*, juce::ComboBox*> selectors[] = {
            { "program", view.programBox }, { "algorithm", view.modelBox }, { "intensity", view.intensityBox }
        };
        for (const auto& [name, box] : selectors)
        {
            SCOPED_TRACE (name);
            auto& label = textOf (*box);
            EXPECT_LE (label.getRight() - label.getBorderSize().getRight(), (int) VelmorLookAndFeel::comboArrow (box->getWidth(), box->getHeight())[0].x)
                << "the text runs under the arrow";

            std::vector<float> heights;
            for (int item = 0; item < box->getNumItems(); ++item)
            {
                box->setSelectedItemIndex (item, juce::dontSendNotification);
                ASSERT_EQ (label.getText(), box->getItemText (item));
                EXPECT_TRUE (fits (label, label.getText()));
                heights.push_back (label.getLookAndFeel().getLabelFont (label).getHeight());
            }
            EXPECT_EQ (box->getNumItems(), std::string (name) == "program" ? 50 : std::string (name) == "algorithm" ? 5
                                                                                                                    : 10);

            // Nothing chosen: the box draws its placeholder with its label's font.
            box->setSelectedId (0, juce::dontSendNotification);
            if (box->getTextWhenNothingSelected().isNotEmpty())
            {
                EXPECT_TRUE (fits (label, box->getTextWhenNothingSelected()));
            }
            heights.push_back (label.getLookAndFeel().getLabelFont (label).getHeight());

            const auto [low, high] = std::minmax_element (heights.begin(), heights.end());
            EXPECT_EQ (*low, *high) << "one size for all of a selector's texts";
            // Never larger than the framework's own choice for the box.
            EXPECT_LE (*high, std::min (16.0f, 0.85f * (float) box->getHeight()));
            if (size.width == 1338)
                heightAtDefaultSize[name] = *high;
        }
    }

    // At the default size the program list has room for the framework's full size.
    EXPECT_FLOAT_EQ (heightAtDefaultSize["program"], 16.0f);
    RecordProperty ("algorithm font height at the default size", juce::String (heightAtDefaultSize["algorithm"], 2).toStdString());
    RecordProperty ("intensity font height at the default size", juce::String (heightAtDefaultSize["intensity"], 2).toStdString());
}
}   // namespace
