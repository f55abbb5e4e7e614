#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

// The whole editor rendered with a live signal in its meters. Set VELMOR_WRITE_EDITOR_PNG to a path
// to keep the picture, e.g. for the documentation (the command below, on one line):
//
//   VELMOR_WRITE_EDITOR_PNG=$PWD/docs/editor.png JUCE_FONT_PATH=/usr/share/fonts/truetype/dejavu
//       <build>/tests/velmor_plugin_tests --gtest_filter=EditorSnapshot.*
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// A loud two-tone chord, a little hotter on the left, for half a second.
void playLoudSignal (DovrasenAudioProcessor& processor)
{
    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int t = 0;
    for (int block = 0; block < 48; ++block)
    {
        for (int i = 0; i < blockSize; ++i, ++t)
        {
            const auto phase = juce::MathConstants<double>::twoPi * (double) t / sampleRate;
            const auto s = (float) (0.5 * std::sin (220.0 * phase) + 0.4 * std::sin (331.0 * phase));
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, 0.7f * s);
        }
        processor.processBlock (buffer, midi);
    }
}

// Pixels of a meter's area that show a lit segment of the given colour.
int litPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            count += std::abs (p.getRed() - colour.getRed()) < 24 && std::abs (p.getGreen() - colour.getGreen()) < 24
                             && std::abs (p.getBlue() - colour.getBlue()) < 24
                         ? 1
                         : 0;
        }
    return count;
}

using EditorSnapshot = testsupport::OpenEditor;

TEST_F (EditorSnapshot, LiveSignalLightsBothMetersOverThePanel)
{
    view.programBox->setSelectedId (3, juce::sendNotificationSync);   // LARGE HALL
    playLoudSignal (processor);
    ASSERT_GT (processor.frame.peakMeters[0][0].load(), 0.5f);
    ASSERT_GT (processor.frame.peakMeters[1][0].load(), 0.0f);

    // Let the meters' and the readout's timers run.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this] { return view.readoutLabel->getText().isNotEmpty(); }));
    testsupport::pumpMessagesFor (100);

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    ASSERT_EQ (image.getWidth(), 1338);
    ASSERT_EQ (image.getHeight(), 753);

    // Input in teal, output in amber, each in its own window.
    const juce::Colour teal (0xFF1CD5C2u), amber (0xFFF59E1Cu);
    EXPECT_GT (litPixels (image, view.inputMeter->getBounds(), teal), 2000);
    EXPECT_EQ (litPixels (image, view.inputMeter->getBounds(), amber), 0);
    EXPECT_GT (litPixels (image, view.outputMeter->getBounds(), amber), 1000);
    EXPECT_EQ (litPixels (image, view.outputMeter->getBounds(), teal), 0);

    if (const auto* path = std::getenv ("VELMOR_WRITE_EDITOR_PNG"))
    {
        const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (path));
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
}
}   // namespace
