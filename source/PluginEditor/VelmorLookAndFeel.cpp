/*
 * Draws the editor's dials, combo panels and button plates, and shrinks label and combo text to
 * fit its box. The drawing overrides take their shapes from the static geometry helpers, so each
 * placing number lives in one helper. Combo text crosses methods: positionComboBoxText gives the
 * label comboLabelBounds, createComboBoxTextBox gives it comboLabelBorder, and getComboBoxFont
 * takes the one from the other and fits the framework's font to every text the box can show
 * through fontToFit, which getLabelFont repeats when the label draws.
 */
#include "PluginEditor/VelmorLookAndFeel.h"

#include "PluginEditor/EditorColours.h"

#include <algorithm>

namespace
{
using namespace kestrune::colours;

// tickLine spaces ticks by index / 12, putting index 0 on the start angle and 12 on the end angle;
// this count and that divisor go together.
constexpr int tickCount = 13;
constexpr int textBoxHeight = 22;

// The combo box's text runs from its left edge to just before the arrow, which starts 22 pixels
// from the right.
constexpr int comboArrowClearance = 22;

const juce::Colour knobBody { 0xFF070908u };
const juce::Colour knobRim { 0xFF84714Bu };
const juce::Colour faceLight { 0xFF43453Cu };
const juce::Colour faceEdge { 0xFF665B44u };
const juce::Colour pointerColour { 0xFFE8CB8Fu };

const juce::Colour plateOnBottom { 0xFF7E4507u };
const juce::Colour plateOnMiddle { 0xFFEB9215u };
const juce::Colour plateOffTop { 0xFF3A3F2Fu };
const juce::Colour plateOffBottom { 0xFF0C0E0Cu };
const juce::Colour plateOffMiddle { 0xFF4E523Au };

juce::Rectangle<float> squareAt (juce::Point<float> topLeft, float side)
{
    return { topLeft.x, topLeft.y, side, side };
}
}   // namespace

VelmorLookAndFeel::VelmorLookAndFeel()
{
    setColour (juce::ComboBox::backgroundColourId, dark);
    setColour (juce::ComboBox::textColourId, amber);
    setColour (juce::ComboBox::outlineColourId, brass.withAlpha ((juce::uint8) 0xC7));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xFF191C17u));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xFFE7D8B5u));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xFF555B3Bu));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xFFE8DCBEu));
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xFFFFFFFFu));
}

VelmorLookAndFeel::~VelmorLookAndFeel() = default;

// Example: x 0, y 0, width 100, height 80 gives size 80, side 72, top-left (14, 4), radius 36 and
// centre (50, 40). Areas 8 pixels or less across give side 0.
VelmorLookAndFeel::Dial VelmorLookAndFeel::dialGeometry (int x, int y, int width, int height) noexcept
{
    const auto size = (float) std::min (width, height);
    const auto side = std::max (size - 8.0f, 0.0f);
    const juce::Point<float> topLeft { (float) x + (float) width / 2.0f - size / 2.0f + 4.0f,
                                       (float) y + (float) height / 2.0f - size / 2.0f + 4.0f };
    const auto radius = side / 2.0f;
    return { squareAt (topLeft, side), topLeft + juce::Point<float> (radius, radius), radius };
}

juce::Line<float> VelmorLookAndFeel::tickLine (const Dial& dial, int index, float rotaryStartAngle,
                                               float rotaryEndAngle) noexcept
{
    // Index 0 lies at rotaryStartAngle, 6 halfway, 12 at rotaryEndAngle. getPointOnCircumference
    // measures the angle clockwise from straight up, as the pointer's rotation does, so ticks and
    // pointer agree.
    const auto angle = rotaryStartAngle + ((float) index / 12.0f) * (rotaryEndAngle - rotaryStartAngle);
    return { dial.centre.getPointOnCircumference (0.89f * dial.radius, angle),
             dial.centre.getPointOnCircumference (0.99f * dial.radius, angle) };
}

std::array<juce::Point<float>, 3> VelmorLookAndFeel::comboArrow (int width, int height) noexcept
{
    const auto w = (float) width;
    const auto h = (float) height;
    // Fixed offsets from the right edge keep the arrow's size as the box widens: for 120 by 30 the
    // base runs from (98, 12.6) to (110, 12.6) and the tip is at (104, 18.6).
    return { { { w - 22.0f, 0.42f * h }, { w - 10.0f, 0.42f * h }, { w - 16.0f, 0.62f * h } } };
}

void VelmorLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    const auto dial = dialGeometry (x, y, width, height);
    const auto side = dial.square.getWidth();
    const auto topLeft = dial.square.getPosition();
    const auto r = dial.radius;

    // Layers in order: dark body, brass rim, shaded face inset by 12 % of the radius with its
    // edge, ticks, then the pointer on top.
    g.setColour (knobBody);
    g.fillEllipse (dial.square);

    g.setColour (knobRim);
    // The 2-pixel stroke is centred on its path, so the path is inset by 1 to keep the stroke's
    // outer edge on the dial square.
    g.drawEllipse (squareAt (topLeft + juce::Point<float> (1.0f, 1.0f), std::max (side - 2.0f, 0.0f)), 2.0f);

    const auto inset = 0.12f * r;
    const auto face = squareAt (topLeft + juce::Point<float> (inset, inset), std::max (side - 2.0f * inset, 0.0f));
    g.setGradientFill (juce::ColourGradient (faceLight, dial.centre + juce::Point<float> (-0.38f * r, -0.42f * r),
                                             knobBody, dial.centre + juce::Point<float> (0.42f * r, 0.46f * r),
                                             false));
    g.fillEllipse (face);

    g.setColour (faceEdge);
    g.drawEllipse (face, 1.0f);

    // The ticks lie inside the dial's outline, between the face and the rim: drawn before the body
    // they would be covered, so they go on top of it.
    for (int i = 0; i < tickCount; ++i)
    {
        // Ticks 0, 3, 6, 9 and 12 are the five major ones, brighter and thicker than the eight
        // others.
        const bool major = i % 3 == 0;
        g.setColour (brass.withAlpha ((juce::uint8) (major ? 0xF2 : 0x94)));
        g.drawLine (tickLine (dial, i, rotaryStartAngle, rotaryEndAngle), major ? 1.8f : 1.0f);
    }

    juce::Path pointer;
    // Built pointing up from the origin, spanning -0.72 r to -0.20 r, then rotated and moved to
    // the centre: at sliderPos 0 it lies along tick 0, at 1 along tick 12.
    pointer.addRoundedRectangle (-0.035f * r, -0.72f * r, 0.07f * r, 0.52f * r, 0.025f * r);
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (dial.centre));
    g.setColour (pointerColour);
    g.fillPath (pointer);
}

juce::Slider::SliderLayout VelmorLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    const auto w = slider.getWidth();
    const auto h = slider.getHeight();
    const auto textBoxWidth = slider.getTextBoxWidth();
    // The dial's side: the height above the value box, or the width if smaller. For width 80,
    // height 100 and a 60-wide box, s is 78, the dial sits at (1, 0, 78, 78) and the box at (10,
    // 78, 60, 22).
    const auto s = std::min (h - textBoxHeight, w);

    juce::Slider::SliderLayout layout;
    layout.sliderBounds = { (w - s) / 2, 0, s, s };
    // The box height is fixed here, whatever the slider's own text-box height says.
    layout.textBoxBounds = { (w - textBoxWidth) / 2, h - textBoxHeight, textBoxWidth, textBoxHeight };
    return layout;
}

juce::Rectangle<int> VelmorLookAndFeel::comboLabelBounds (int width, int height) noexcept
{
    // Inset 1 pixel top, left and bottom, as drawComboBox's outline is; the right end stops where
    // the arrow's base begins. For 120 by 30: (1, 1, 97, 28), ending at x 98.
    return { 1, 1, std::max (width - 1 - comboArrowClearance, 0), std::max (height - 2, 0) };
}

juce::BorderSize<int> VelmorLookAndFeel::comboLabelBorder() noexcept
{
    return { 1, 5, 1, 2 };
}

juce::StringArray VelmorLookAndFeel::comboTexts (const juce::ComboBox& box)
{
    // The nothing-selected text comes first, so a box whose placeholder is wider than its items is
    // still sized for it.
    juce::StringArray texts { box.getTextWhenNothingSelected() };
    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add (box.getItemText (i));
    return texts;
}

juce::Font VelmorLookAndFeel::fontToFit (const juce::Font& font, const juce::StringArray& texts, juce::Rectangle<int> area)
{
    auto fitted = font.withHeight (std::min (font.getHeight(), (float) std::max (area.getHeight(), 0)));
    const auto width = (float) std::max (area.getWidth(), 0);

    // Drawn text is trimmed first; its width grows in proportion to the font's height.
    float widest = 0.0f;
    for (const auto& text : texts)
        widest = std::max (widest, fitted.getStringWidthFloat (text.trim()));

    // So the first guess scales directly: a 15-high font whose widest text is 120 wide in a
    // 90-wide area becomes 11.25 high. Texts that already fit keep the capped font.
    if (widest > width && widest > 0.0f)
    {
        auto height = fitted.getHeight() * width / widest;
        // Rounding can leave the widest text a hair too wide: step down until it fits.
        for (;;)
        {
            fitted = font.withHeight (height);
            widest = 0.0f;
            for (const auto& text : texts)
                widest = std::max (widest, fitted.getStringWidthFloat (text.trim()));
            if (widest <= width || height <= 0.0f)
                break;
            // Scaling by 0.999 and subtracting 0.001 shrinks even very small heights, so the loop
            // reaches a fitting size or stops at 0.
            height = std::max (height * 0.999f - 0.001f, 0.0f);
        }
    }
    return fitted;
}

juce::Font VelmorLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // The same area the label draws its text in, its bounds less its border, so the font is
    // measured against the space it gets.
    const auto area = comboLabelBorder().subtractedFrom (comboLabelBounds (box.getWidth(), box.getHeight()));
    return fontToFit (LookAndFeel_V4::getComboBoxFont (box), comboTexts (box), area);
}

juce::Label* VelmorLookAndFeel::createComboBoxTextBox (juce::ComboBox& box)
{
    auto* label = LookAndFeel_V4::createComboBoxTextBox (box);
    label->setBorderSize (comboLabelBorder());
    label->setAccessible (false);
    return label;
}

juce::Label* VelmorLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);
    label->setAccessible (false);
    return label;
}

void VelmorLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (comboLabelBounds (box.getWidth(), box.getHeight()));
    label.setFont (getComboBoxFont (box));
}

juce::Font VelmorLookAndFeel::getLabelFont (juce::Label& label)
{
    // A combo box may gain items after it was laid out, so its font is worked out where it is drawn.
    if (auto* box = dynamic_cast<juce::ComboBox*> (label.getParentComponent()))
        return getComboBoxFont (*box);

    // Any other label fits its one text in its own bounds less its border; the result is never
    // larger than the label's own font.
    const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    return fontToFit (label.getFont(), juce::StringArray { label.getText() }, area);
}

void VelmorLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                      juce::ComboBox&)
{
    const juce::Rectangle<float> r { 1.0f, 1.0f, (float) std::max (width - 2, 0), (float) std::max (height - 2, 0) };

    g.setColour (dark.withAlpha ((juce::uint8) 0xF5));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (brass.withAlpha ((juce::uint8) 0xC7));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);

    const auto corners = comboArrow (width, height);
    juce::Path arrow;
    arrow.addTriangle (corners[0], corners[1], corners[2]);
    g.setColour (brass);
    g.fillPath (arrow);
}

void VelmorLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const juce::Rectangle<float> r { 2.0f, 2.0f, (float) std::max (button.getWidth() - 4, 0),
                                     (float) std::max (button.getHeight() - 4, 0) };
    const bool on = button.getToggleState();
    const auto centreX = 2.0f + r.getWidth() / 2.0f;

    juce::ColourGradient gradient (on ? amber.brighter (0.1f) : plateOffTop, centreX, 2.0f,
                                   on ? plateOnBottom : plateOffBottom, centreX, 2.0f + r.getHeight(), false);
    if (shouldDrawButtonAsHighlighted)
        gradient.addColour (0.5, on ? plateOnMiddle : plateOffMiddle);

    // Corners grow with plate height up to 7 pixels: a 30-high button gives a 26-high plate and
    // corners of 4.68.
    const auto corner = std::min (0.18f * r.getHeight(), 7.0f);
    g.setGradientFill (gradient);
    g.fillRoundedRectangle (r, corner);
    g.setColour (brass.withAlpha ((juce::uint8) (shouldDrawButtonAsDown ? 0x73 : 0xE6)));
    g.drawRoundedRectangle (r, corner, 1.2f);
}
