#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The editor's instrument-panel style: dark dials in a ring of brass ticks, dark combo panels with a
// brass arrow, gradient button plates, and text that always fits its box: where a label's or a combo
// box's font is too large for the box at the current window size, a smaller font of the same face
// is picked. Everything else keeps the framework's V4 look.
class VelmorLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VelmorLookAndFeel();
    ~VelmorLookAndFeel() override;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box) override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;

    // The framework's combo font, made smaller where needed so that every item (and the text shown
    // when nothing is selected) fits the box on one line: one size for all of a box's texts.
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    // The text boxes of combo boxes and sliders are hidden from screen readers: the control itself
    // carries its value.
    juce::Label* createComboBoxTextBox (juce::ComboBox& box) override;
    juce::Label* createSliderTextBox (juce::Slider& slider) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;

    // A label's own font, made smaller where its text would not fit its box on one line. A combo
    // box's label takes the box's font.
    juce::Font getLabelFont (juce::Label& label) override;

    // The geometry the drawing uses, as plain numbers.

    // The dial square (the knob area's centred square shrunk by 4 on every side), its centre and radius.
    struct Dial
    {
        juce::Rectangle<float> square;
        juce::Point<float> centre;
        float radius = 0.0f;
    };

    static Dial dialGeometry (int x, int y, int width, int height) noexcept;

    // Tick i of the thirteen around the dial, from 0.89 to 0.99 of the radius.
    static juce::Line<float> tickLine (const Dial& dial, int index, float rotaryStartAngle, float rotaryEndAngle) noexcept;

    // The combo box arrow: left and right ends of its base, then its tip.
    static std::array<juce::Point<float>, 3> comboArrow (int width, int height) noexcept;

    // Where a combo box's text is drawn: its label's bounds, which end just left of the arrow, less
    // the label's border.
    static juce::Rectangle<int> comboLabelBounds (int width, int height) noexcept;
    static juce::BorderSize<int> comboLabelBorder() noexcept;

    // Every text a combo box can show: its items, and the text shown when nothing is selected.
    static juce::StringArray comboTexts (const juce::ComboBox& box);

    // The given font, or a smaller one of the same face, no taller than the area, in which each of
    // the texts fits the area's width on one line.
    static juce::Font fontToFit (const juce::Font& font, const juce::StringArray& texts, juce::Rectangle<int> area);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorLookAndFeel)
};
