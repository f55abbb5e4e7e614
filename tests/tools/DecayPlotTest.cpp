/*
 * Checks the rendered decay figure by reading its pixels back. The fixture builds a 2 s stereo 1
 * kHz tone that falls 60 dB in 1.2 s. It measures the tone's energy decay and spectrogram, and
 * fills the plot info with a title, a nominal decay and a pre-delay. Each test draws the figure
 * and inspects the panels that decayPlotLayout reports for the same size. Colour counts use exact
 * equality with the plotcolours constants, so blended edge pixels never count.
 */
#include "render/DecayPlot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace kestrune::render;

constexpr double sampleRate = 48000.0;
constexpr double decaySeconds = 1.2;
constexpr double lengthSeconds = 2.0;
constexpr double toneHertz = 1000.0;

// A decaying 1 kHz tone: an exact exponential decay curve and one bright line in the spectrogram.
struct PlotFixture : ::testing::Test
{
    PlotFixture()
    {
        // Every sample is written below, so the buffer needs no clear().
        juce::AudioBuffer<float> tone (2, (int) (lengthSeconds * sampleRate));
        for (int i = 0; i < tone.getNumSamples(); ++i)
        {
            const auto envelope = std::pow (10.0, -3.0 * i / (decaySeconds * sampleRate));
            const auto value = (float) (envelope * std::sin (2.0 * juce::MathConstants<double>::pi * toneHertz * i / sampleRate));
            tone.setSample (0, i, value);
            tone.setSample (1, i, value);
        }
        decay = measureEnergyDecay (tone, sampleRate);
        spectrogram = measureSpectrogram (tone, sampleRate);
        info.title = "Hall, decay 1.20 s";
        // A non-zero nominal decay is what makes the nominal line appear; 0.0 hides it.
        info.nominalDecaySeconds = 1.2;
        info.predelaySeconds = 0.02;
    }

    static int countColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += image.getPixelAt (x, y) == colour ? 1 : 0;
        return count;
    }

    static int countNotBackground (const juce::Image& image, juce::Rectangle<int> area)
    {
        // Pixels counted as every pixel of the area minus those exactly in the background colour.
        return area.getWidth() * area.getHeight() - countColour (image, area, plotcolours::background);
    }

    EnergyDecay decay;
    Spectrogram spectrogram;
    DecayPlotInfo info;
};

TEST_F (PlotFixture, ImageHasTheRequestedSizeWithBothPanelsAndTheTitleDrawn)
{
    // Three sizes with different aspect ratios, to check that the layout scales rather than
    // staying fixed.
    for (const auto& [width, height] : { std::pair { 1200, 800 }, std::pair { 800, 500 }, std::pair { 1920, 1080 } })
    {
        const auto image = drawDecayPlot (decay, spectrogram, info, width, height);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), width);
        EXPECT_EQ (image.getHeight(), height);
        // RGB means no alpha channel in the output.
        EXPECT_EQ (image.getFormat(), juce::Image::RGB);

        const auto layout = decayPlotLayout (width, height);
        const auto bounds = image.getBounds();
        for (const auto& area : { layout.title, layout.decayArea, layout.spectrogramArea, layout.scaleBar })
            EXPECT_TRUE (bounds.contains (area) && ! area.isEmpty());
        // The decay panel lies above the spectrogram with the same x and width, so the two time
        // axes line up.
        EXPECT_LT (layout.decayArea.getBottom(), layout.spectrogramArea.getY());
        EXPECT_EQ (layout.decayArea.getX(), layout.spectrogramArea.getX());
        EXPECT_EQ (layout.decayArea.getWidth(), layout.spectrogramArea.getWidth());

        // More curve-coloured pixels than half the panel width, roughly one per column along the
        // curve.
        EXPECT_GT (countColour (image, layout.decayArea, plotcolours::decayCurve), layout.decayArea.getWidth() / 2) << width;
        EXPECT_GT (countNotBackground (image, layout.spectrogramArea), layout.spectrogramArea.getWidth() * layout.spectrogramArea.getHeight() * 9 / 10);
        // Text needs a font; without one the title strip stays empty.
        EXPECT_GT (countNotBackground (image, layout.title), 100) << width;
    }

    // A zero width gives an invalid image instead of a drawing.
    EXPECT_FALSE (drawDecayPlot (decay, spectrogram, info, 0, 800).isValid());
}

TEST_F (PlotFixture, CurveIsDrawnAtItsLevel)
{
    const auto image = drawDecayPlot (decay, spectrogram, info);
    const auto area = decayPlotLayout (image.getWidth(), image.getHeight()).decayArea;

    // Past the fitted stretch, where nothing is drawn over the curve.
    for (auto seconds : { 0.8, 1.0, 1.2 })
    {
        // Time maps linearly across the panel's width over the 2 s signal.
        const auto x = area.getX() + juce::roundToInt (seconds / lengthSeconds * area.getWidth());
        // Level maps linearly from 0 dB at the top to decayPlotBottomDecibels at the bottom. For
        // example, at 0.8 s the curve is at -40 dB.
        const auto expectedY = area.getY() + (-60.0 * seconds / decaySeconds) / decayPlotBottomDecibels * area.getHeight();

        double sumY = 0.0;
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            if (image.getPixelAt (x, y) == plotcolours::decayCurve)
            {
                sumY += y;
                ++count;
            }
        ASSERT_GT (count, 0) << seconds << " s";
        // The mean row of the curve's pixels in that column must be within 3 px of the expected
        // row.
        EXPECT_NEAR (sumY / count, expectedY, 3.0) << seconds << " s";
    }
}

TEST_F (PlotFixture, MarkersAppearOnlyForWhatIsKnown)
{
    const auto area = decayPlotLayout (1200, 800).decayArea;

    const auto full = drawDecayPlot (decay, spectrogram, info);
    EXPECT_GT (countColour (full, area, plotcolours::fittedLine), 50);
    EXPECT_GT (countColour (full, area, plotcolours::nominalLine), 50);

    auto noNominal = info;
    // A nominal decay of 0.0 means unknown, so no nominal line may be drawn.
    noNominal.nominalDecaySeconds = 0.0;
    EXPECT_EQ (countColour (drawDecayPlot (decay, spectrogram, noNominal), area, plotcolours::nominalLine), 0);

    auto unmeasured = decay;
    // A T30 of 0.0 means no measurement, so no fitted line may be drawn.
    unmeasured.t30Seconds = 0.0;
    EXPECT_EQ (countColour (drawDecayPlot (unmeasured, spectrogram, info), area, plotcolours::fittedLine), 0);
}

TEST_F (PlotFixture, ToneShowsOnItsFrequencyRow)
{
    const auto image = drawDecayPlot (decay, spectrogram, info);
    const auto area = decayPlotLayout (image.getWidth(), image.getHeight()).spectrogramArea;
    // A quarter of the width is 0.5 s in, where the tone is only 25 dB down.
    const auto x = area.getX() + area.getWidth() / 4;

    int brightestY = area.getY();
    for (int y = area.getY(); y < area.getBottom(); ++y)
        if (image.getPixelAt (x, y).getPerceivedBrightness() > image.getPixelAt (x, brightestY).getPerceivedBrightness())
            brightestY = y;

    // The frequency axis is logarithmic, from spectrogramLowestHertz at the bottom to Nyquist at
    // the top.
    const auto fraction = std::log (toneHertz / spectrogramLowestHertz) / std::log (sampleRate / 2.0 / spectrogramLowestHertz);
    EXPECT_NEAR (brightestY, area.getBottom() - fraction * area.getHeight(), 2.0);

    const auto belowTheTone = area.getBottom() - 0.1 * area.getHeight();
    // The row 10 % of the height above the bottom, well below the tone, must stay dark.
    EXPECT_LT (image.getPixelAt (x, (int) belowTheTone).getPerceivedBrightness(), 0.25f);
}

TEST (DecayPlot, EmptyMeasurementsStillGiveAFigure)
{
    // Default-constructed measurements and info must still produce an image of the requested size.
    const auto image = drawDecayPlot ({}, {}, {}, 640, 400);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (640, 400));
}
}   // namespace
