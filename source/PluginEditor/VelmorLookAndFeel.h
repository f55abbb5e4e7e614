#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The editor's instrument-panel style: dark dials in a ring of brass ticks, dark combo panels with a
// brass arrow, gradient button plates. Everything else keeps the framework's V4 look.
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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorLookAndFeel)
};
