#pragma once

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

// Drawing into images and checking the colours that land there.
namespace testsupport
{
// Channel-wise closeness, alpha included. Colours read back from a transparent image lose a little
// precision to premultiplication, hence the tolerance.
inline ::testing::AssertionResult near (juce::Colour actual, juce::uint32 expectedArgb, int tolerance)
{
    const juce::Colour expected (expectedArgb);
    const auto off = std::max ({ std::abs (actual.getAlpha() - expected.getAlpha()),
                                 std::abs (actual.getRed() - expected.getRed()),
                                 std::abs (actual.getGreen() - expected.getGreen()),
                                 std::abs (actual.getBlue() - expected.getBlue()) });
    if (off <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour " << actual.toDisplayString (true) << ", expected "
                                         << expected.toDisplayString (true) << " within " << tolerance;
}

// A transparent image of the given size with whatever draw() paints on it.
template <typename Draw>
juce::Image render (int width, int height, Draw&& draw)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}
}   // namespace testsupport
