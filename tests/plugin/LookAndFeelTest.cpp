/*
 * Checks VelmorLookAndFeel against fixed numbers: the colours it sets for framework colour IDs,
 * its slider layout, the geometry its static helpers compute, and pixels of knobs, combo boxes and
 * button plates drawn into images by testsupport::render. The static helpers dialGeometry,
 * tickLine and comboArrow are tested on their own first. The pixel probes that follow are then
 * placed from the same geometry: a centre, a radius, and the fractions of that radius where rim,
 * face, ticks and pointer lie. Each pixel probe uses testsupport::near with its own tolerance.
 */
#include "DrawingTestSupport.h"
#include "PluginEditor/EditorColours.h"
#include "PluginEditor/VelmorLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
// Angles run clockwise from twelve o'clock, as in getPointOnCircumference. So 1.2 pi lies at about
// seven o'clock and 2.8 pi at about five: a sweep of 1.6 pi whose middle, 2 pi, points straight
// up.
constexpr float defaultStart = 1.2f * pi;   // the framework's default rotary angles
constexpr float defaultEnd = 2.8f * pi;

using testsupport::near;
using testsupport::render;

// A point matches when it is within a hundredth of a pixel on each axis, as close as the expected
// values are written.
void expectPoint (juce::Point<float> actual, float x, float y)
{
    EXPECT_NEAR (actual.x, x, 0.01f);
    EXPECT_NEAR (actual.y, y, 0.01f);
}

TEST (LookAndFeel, SetsTheEditorsColours)
{
    VelmorLookAndFeel lookAndFeel;
    // Each entry pairs a framework colour ID with the ARGB that findColour must return for it; a
    // failure prints the ID in hex.
    const struct
    {
        int id;
        juce::uint32 argb;
    } colours[] = {
        { 0x1000b00, 0xFF0B0D0C },   // combo box background
        { 0x1000a00, 0xFFF59E1C },   // combo box text
        { 0x1000c00, 0xC7B9975B },   // combo box outline
        { 0x1000700, 0xFF191C17 },   // popup menu background
        { 0x1000600, 0xFFE7D8B5 },   // popup menu text
        { 0x1000900, 0xFF555B3B },   // popup menu highlight
        { 0x1000102, 0xFFE8DCBE },   // text button, off
        { 0x1000103, 0xFFFFFFFF },   // text button, on
    };
    for (const auto& c : colours)
        EXPECT_EQ (lookAndFeel.findColour (c.id).getARGB(), c.argb) << std::hex << c.id;

    // The shared palette: combo text and background above are exactly amber and dark, and the
    // outline is brass at alpha 0xC7.
    EXPECT_EQ (kestrune::colours::brass.getARGB(), 0xFFB9975Bu);
    EXPECT_EQ (kestrune::colours::amber.getARGB(), 0xFFF59E1Cu);
    EXPECT_EQ (kestrune::colours::dark.getARGB(), 0xFF0B0D0Cu);
}

TEST (LookAndFeel, SliderLayoutPutsASquareDialOverAFixedHeightBox)
{
    // The cases pin the rule. The text box is always 22 high, at the bottom, centred across. The
    // dial is a square of side min(width, height - 22), at the top, centred across. For 130 x 172:
    // 172 - 22 = 130, so the dial is 130 square and the box sits at x (130 - 88) / 2 = 21, y 150.
    // For 200 x 100 the side is 78, and the dial starts at x (200 - 78) / 2 = 61.
    const struct
    {
        int width, height, boxWidth, boxHeight;
        juce::Rectangle<int> dial, box;
    } cases[] = {
        { 130, 172, 88, 22, { 0, 0, 130, 130 }, { 21, 150, 88, 22 } },
        { 106, 130, 80, 22, { 0, 0, 106, 106 }, { 13, 108, 80, 22 } },
        { 106, 130, 80, 30, { 0, 0, 106, 106 }, { 13, 108, 80, 22 } },   // the slider's own box height is ignored
        { 200, 100, 88, 22, { 61, 0, 78, 78 }, { 56, 78, 88, 22 } },   // wide: the height decides
    };

    VelmorLookAndFeel lookAndFeel;
    for (const auto& c : cases)
    {
        // Each case builds its own slider, so no earlier case's text box style carries into the
        // next.
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, c.boxWidth, c.boxHeight);
        slider.setSize (c.width, c.height);
        const auto layout = lookAndFeel.getSliderLayout (slider);
        EXPECT_EQ (layout.sliderBounds, c.dial) << c.width << " x " << c.height;
        EXPECT_EQ (layout.textBoxBounds, c.box) << c.width << " x " << c.height;
    }
}

TEST (LookAndFeel, DialSquareAndTickRing)
{
    // For bounds 10, 20, 130 x 150 the square side is min(130, 150) - 8 = 122, centred on (10 +
    // 65, 20 + 75) = (75, 95). That gives radius 61 and a top-left corner of (75 - 61, 95 - 61) =
    // (14, 34).
    const auto dial = VelmorLookAndFeel::dialGeometry (10, 20, 130, 150);
    EXPECT_EQ (dial.square, juce::Rectangle<float> (14.0f, 34.0f, 122.0f, 122.0f));
    EXPECT_FLOAT_EQ (dial.radius, 61.0f);
    expectPoint (dial.centre, 75.0f, 95.0f);

    // The middle tick stands straight up, from 0.89 to 0.99 of the radius.
    const auto middle = VelmorLookAndFeel::tickLine (dial, 6, defaultStart, defaultEnd);
    // Tick 6 of the indices 0 to 12 sits half-way through the sweep, at 2 pi. The distances 54.29
    // and 60.39 are 0.89 and 0.99 of the radius 61.
    expectPoint (middle.getStart(), 75.0f, 95.0f - 54.29f);
    expectPoint (middle.getEnd(), 75.0f, 95.0f - 60.39f);

    // The first tick at about seven o'clock, the last mirrored at about five.
    const auto first = VelmorLookAndFeel::tickLine (dial, 0, defaultStart, defaultEnd);
    const auto last = VelmorLookAndFeel::tickLine (dial, 12, defaultStart, defaultEnd);
    // The start point follows x = cx + r sin(a), y = cy - r cos(a). At 1.2 pi both sine and cosine
    // are negative, so the point lies left of and below the centre.
    expectPoint (first.getStart(), 75.0f + 54.29f * std::sin (defaultStart), 95.0f - 54.29f * std::cos (defaultStart));
    EXPECT_LT (first.getStart().x, 75.0f);
    EXPECT_GT (first.getStart().y, 95.0f);
    // Tick 12 at 2.8 pi mirrors tick 0 at 1.2 pi about the vertical line through x 75, so its x is
    // 2 x 75 minus the first tick's x.
    expectPoint (last.getEnd(), 150.0f - first.getEnd().x, first.getEnd().y);

    // Eight pixels or less: everything collapses onto the centre.
    const auto tiny = VelmorLookAndFeel::dialGeometry (0, 0, 8, 30);
    // With width 8 the side is 8 - 8 = 0, so square and radius collapse, and the centre is (4,
    // 15), half of 8 x 30.
    EXPECT_FLOAT_EQ (tiny.radius, 0.0f);
    EXPECT_TRUE (tiny.square.isEmpty());
    expectPoint (tiny.centre, 4.0f, 15.0f);
    const auto collapsed = VelmorLookAndFeel::tickLine (tiny, 3, defaultStart, defaultEnd);
    expectPoint (collapsed.getStart(), 4.0f, 15.0f);
    expectPoint (collapsed.getEnd(), 4.0f, 15.0f);
}

TEST (LookAndFeel, KnobDrawsBodyFaceAndPointer)
{
    VelmorLookAndFeel lookAndFeel;
    juce::Slider slider;
    // Renders a 130 x 150 knob at a normalised position with the default angles; the slider is
    // only passed through.
    auto knob = [&] (float position) {
        return render (130, 150, [&] (juce::Graphics& g) { lookAndFeel.drawRotarySlider (g, 0, 0, 130, 150, position, defaultStart, defaultEnd, slider); });
    };

    // Centre (65, 75), radius 61: rim at 59..61, bare body between the face (53.7) and the rim.
    const auto half = knob (0.5f);
    // (65, 135) is 60 below the centre, in the rim band. (65, 131) is 56 below, between the face
    // edge at 53.7 and the rim at 59. (41, 49) and (90, 103) lie about 35 px up-left and 37 px
    // down-right of the centre, on the face.
    EXPECT_TRUE (near (half.getPixelAt (65, 135), 0xFF84714B, 6)) << "rim";
    EXPECT_TRUE (near (half.getPixelAt (65, 131), 0xFF070908, 3)) << "body";
    EXPECT_TRUE (near (half.getPixelAt (41, 49), 0xFF43453C, 4)) << "face, lit corner";
    EXPECT_TRUE (near (half.getPixelAt (90, 103), 0xFF070908, 4)) << "face, shaded corner";
    EXPECT_EQ (half.getPixelAt (1, 1).getAlpha(), 0) << "outside the dial";

    // The middle major tick stands straight up between the face and the rim, visible over the body.
    EXPECT_TRUE (near (half.getPixelAt (64, 18), 0xFFB9975B, 45)) << "tick ring drawn over the body";
    // (64, 18), probed just above, is 57 above the centre: inside the tick's span of 54.29 to
    // 60.39 and outside the face. (58, 18), six pixels to the side, must still show bare body.
    EXPECT_TRUE (near (half.getPixelAt (58, 18), 0xFF070908, 6)) << "body beside the tick";

    // The pointer runs from 0.20 to 0.72 of the radius out from the centre, at the value's angle.
    const struct
    {
        float position;
        float angle;
    } pointers[] = { { 0.0f, defaultStart }, { 0.5f, 2.0f * pi }, { 1.0f, defaultEnd } };
    // The pointer's 0.20 and 0.72 of radius 61 are about 12.2 and 43.9 px. A probe at 30 px must
    // hit the pointer colour; probes at 48 (past its end) and 8 (before its start) must not. This
    // holds at the start angle, at straight up and at the end angle.
    for (const auto& p : pointers)
    {
        const auto image = knob (p.position);
        auto at = [&] (float distance) {
            const auto point = juce::Point<float> (65.0f, 75.0f).getPointOnCircumference (distance, p.angle);
            return image.getPixelAt ((int) point.x, (int) point.y);
        };
        EXPECT_TRUE (near (at (30.0f), 0xFFE8CB8F, 8)) << "pointer at " << p.position;
        EXPECT_FALSE (near (at (48.0f), 0xFFE8CB8F, 40)) << "pointer ends at 0.72 R, position " << p.position;
        EXPECT_FALSE (near (at (8.0f), 0xFFE8CB8F, 40)) << "pointer starts at 0.20 R, position " << p.position;
    }
    // At position 0 the pointer lies at about seven o'clock, so the point 30 px straight up from
    // the centre must not show the pointer colour.
    EXPECT_FALSE (near (knob (0.0f).getPixelAt (65, 45), 0xFFE8CB8F, 40)) << "no pointer straight up at 0";
}

TEST (LookAndFeel, ComboBoxIsADarkPanelWithABrassArrow)
{
    // For a 425 x 46 box the arrow is a downward triangle 12 wide. Its axis is at x 409, 16 px in
    // from the right edge, its base is at y 19.32 and its tip is 9.2 lower, at 28.52.
    const auto arrow = VelmorLookAndFeel::comboArrow (425, 46);
    expectPoint (arrow[0], 403.0f, 19.32f);
    expectPoint (arrow[1], 415.0f, 19.32f);
    expectPoint (arrow[2], 409.0f, 28.52f);

    VelmorLookAndFeel lookAndFeel;
    juce::ComboBox box;
    const auto image = render (425, 46, [&] (juce::Graphics& g) { lookAndFeel.drawComboBox (g, 425, 46, true, 0, 0, 425, 46, box); });

    // The probes hit the arrow, beside it, the body and under the tip, where the body is dark at
    // alpha 0xF5. The corner pixel is transparent, and the top-edge pixel at (200, 0) carries the
    // outline.
    EXPECT_TRUE (near (image.getPixelAt (409, 22), 0xFFB9975B, 2)) << "arrow";
    EXPECT_TRUE (near (image.getPixelAt (395, 22), 0xF50B0D0C, 2)) << "left of the arrow";
    EXPECT_TRUE (near (image.getPixelAt (200, 23), 0xF50B0D0C, 2)) << "body";
    EXPECT_TRUE (near (image.getPixelAt (409, 32), 0xF50B0D0C, 2)) << "below the tip";
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "outside the rounded corner";
    EXPECT_GT (image.getPixelAt (200, 0).getAlpha(), 0) << "outline";
}

TEST (LookAndFeel, ButtonPlateGradients)
{
    // The framework's brighter(0.1) of amber, the top of a toggled-on plate.
    EXPECT_EQ (kestrune::colours::amber.brighter (0.1f).getARGB(), 0xFFF5A630u);

    // Each case probes the plate's centre column at y 4 (top), 20 (middle) or 36 (bottom). The on
    // plate starts at amber brightened by 0.1, as checked above, and both plates darken downwards.
    // Highlighting is probed at the middle.
    const struct
    {
        bool on, highlighted;
        int y;
        juce::uint32 expected;
    } cases[] = {
        { true, false, 4, 0xFFF5A630 },
        { true, false, 36, 0xFF7E4507 },
        { true, true, 20, 0xFFEB9215 },
        { false, false, 4, 0xFF3A3F2F },
        { false, false, 36, 0xFF0C0E0C },
        { false, true, 20, 0xFF4E523A },
    };

    VelmorLookAndFeel lookAndFeel;
    juce::TextButton button;
    button.setSize (100, 40);
    for (const auto& c : cases)
    {
        button.setToggleState (c.on, juce::dontSendNotification);
        // The background colour argument plays no part.
        const auto image = render (100, 40, [&] (juce::Graphics& g) { lookAndFeel.drawButtonBackground (g, button, juce::Colours::red, c.highlighted, false); });
        EXPECT_TRUE (near (image.getPixelAt (50, c.y), c.expected, 10))
            << (c.on ? "on" : "off") << (c.highlighted ? ", highlighted" : "") << ", y " << c.y;
    }

    // The outline fades while the button is held down; a pixel just outside the plate shows only the outline.
    button.setToggleState (false, juce::dontSendNotification);
    auto outlineAlpha = [&] (bool down) {
        return render (100, 40, [&] (juce::Graphics& g) { lookAndFeel.drawButtonBackground (g, button, juce::Colours::red, false, down); })
            .getPixelAt (1, 20)
            .getAlpha();
    };
    // 0.6 x 0xE6 is 138 with the button up, and 0.6 x 0x73 is 69 while it is held, so holding
    // halves the outline's alpha.
    EXPECT_NEAR (outlineAlpha (false), 0.6 * 0xE6, 12);
    EXPECT_NEAR (outlineAlpha (true), 0.6 * 0x73, 12);
}
}   // namespace
