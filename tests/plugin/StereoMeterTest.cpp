#include "DrawingTestSupport.h"
#include "PluginEditor/VelmorStereoMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr juce::uint32 teal = 0xFF1CD5C2;
constexpr juce::uint32 amber = 0xFFF59E1C;
constexpr juce::uint32 red = 0xFFEB4522;

// Bars of the default 90 x 364 meter: x 12..42 and 48..78; segment i spans
// y = 349.44 - (i + 1) * 11.2293 for 9.2293 pixels.
constexpr int leftBarCentre = 27;
constexpr int rightBarCentre = 63;

int segmentCentreY (int i)
{
    return (int) std::floor (349.44f - (float) (i + 1) * 11.2293f + 9.2293f / 2.0f);
}

juce::Image paintMeter (VelmorStereoMeter& meter)
{
    return testsupport::render (meter.getWidth(), meter.getHeight(), [&meter] (juce::Graphics& g) { meter.paint (g); });
}

constexpr juce::uint32 unlit (juce::uint32 argb)
{
    return (argb & 0x00FFFFFFu) | 0x14000000u;
}

// Lit segments are opaque, unlit ones nearly transparent and the gaps empty: count opaque runs down a column.
int litSegments (const juce::Image& image, int x)
{
    int runs = 0;
    bool inRun = false;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        const bool lit = image.getPixelAt (x, y).getAlpha() > 0x80;
        runs += lit && ! inRun ? 1 : 0;
        inRun = lit;
    }
    return runs;
}

void publish (DovrasenAudioProcessor& processor, int pair, float left, float right)
{
    processor.frame.peakMeters[(size_t) pair][0].store (left);
    processor.frame.peakMeters[(size_t) pair][1].store (right);
}

struct StereoMeter : ::testing::Test
{
    DovrasenAudioProcessor processor;

    std::unique_ptr<VelmorStereoMeter> meter (bool isInput, int width = 90, int height = 364)
    {
        auto m = std::make_unique<VelmorStereoMeter> (processor, isInput);
        m->setSize (width, height);
        return m;
    }
};

TEST_F (StereoMeter, LitSegmentsFollowTheLevelInDecibels)
{
    const struct
    {
        float level;
        int lit;
    } cases[] = { { 1.0f, 30 }, { 0.5f, 27 }, { 0.25f, 24 }, { 0.1f, 20 }, { 0.01f, 10 }, { 0.001f, 0 }, { 0.0f, 0 }, { 2.0f, 30 }, { std::nanf (""), 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        // Each meter reads its own pair, each column its own channel.
        publish (processor, 0, c.level, 0.0f);
        publish (processor, 1, 0.0f, c.level);
        auto input = meter (true);
        auto output = meter (false);
        input->timerCallback();
        output->timerCallback();

        const auto in = paintMeter (*input);
        const auto out = paintMeter (*output);
        EXPECT_EQ (litSegments (in, leftBarCentre), c.lit);
        EXPECT_EQ (litSegments (in, rightBarCentre), 0);
        EXPECT_EQ (litSegments (out, leftBarCentre), 0);
        EXPECT_EQ (litSegments (out, rightBarCentre), c.lit);
    }
}

TEST_F (StereoMeter, SegmentColours)
{
    publish (processor, 0, 0.5f, 0.0f);
    publish (processor, 1, 1.0f, 1.0f);
    auto input = meter (true);
    auto output = meter (false);
    input->timerCallback();
    output->timerCallback();
    const auto in = paintMeter (*input);
    const auto out = paintMeter (*output);

    auto at = [] (const juce::Image& image, int x, int segment) { return image.getPixelAt (x, segmentCentreY (segment)); };
    using testsupport::near;
    EXPECT_TRUE (near (at (in, leftBarCentre, 0), teal, 0));
    EXPECT_TRUE (near (at (in, leftBarCentre, 25), teal, 0));
    EXPECT_TRUE (near (at (in, leftBarCentre, 26), red, 0)) << "-6 dB lights the lowest red segment";
    EXPECT_TRUE (near (at (in, leftBarCentre, 27), unlit (red), 8));
    EXPECT_TRUE (near (at (in, rightBarCentre, 0), unlit (teal), 8));
    EXPECT_TRUE (near (at (out, rightBarCentre, 0), amber, 0));
    EXPECT_TRUE (near (at (out, leftBarCentre, 29), red, 0));
    EXPECT_EQ (in.getPixelAt (5, segmentCentreY (0)).getAlpha(), 0) << "no background";
    EXPECT_EQ (in.getPixelAt (45, segmentCentreY (0)).getAlpha(), 0) << "between the columns";
}

TEST_F (StereoMeter, DefaultSizeGeometry)
{
    publish (processor, 0, 1.0f, 1.0f);
    auto input = meter (true);
    input->timerCallback();
    const auto image = paintMeter (*input);

    auto alpha = [&image] (int x, int y) { return (int) image.getPixelAt (x, y).getAlpha(); };
    const int y0 = segmentCentreY (0);
    // Bars 30 wide from x 12 and x 48.
    EXPECT_EQ (alpha (11, y0), 0);
    EXPECT_EQ (alpha (12, y0), 255);
    EXPECT_EQ (alpha (41, y0), 255);
    EXPECT_EQ (alpha (42, y0), 0);
    EXPECT_EQ (alpha (47, y0), 0);
    EXPECT_EQ (alpha (48, y0), 255);
    EXPECT_EQ (alpha (77, y0), 255);
    EXPECT_EQ (alpha (78, y0), 0);

    // Segment 0 spans y 338.21..347.44: rows 338 and 347 partly covered.
    EXPECT_EQ (alpha (27, 337), 0);
    EXPECT_NEAR (alpha (27, 338), 0.79 * 255, 12);
    EXPECT_EQ (alpha (27, 339), 255);
    EXPECT_EQ (alpha (27, 346), 255);
    EXPECT_NEAR (alpha (27, 347), 0.44 * 255, 12);
    EXPECT_EQ (alpha (27, 348), 0);
    // Segment 29 starts at y 12.56.
    EXPECT_EQ (alpha (27, 11), 0);
    EXPECT_NEAR (alpha (27, 12), 0.44 * 255, 12);
    EXPECT_EQ (alpha (27, 13), 255);
}

TEST_F (StereoMeter, DisplayFallsByAFactorPerTickUnlessANewPeakIsHigher)
{
    auto input = meter (true);
    auto lit = [&] { return litSegments (paintMeter (*input), leftBarCentre); };

    publish (processor, 0, 1.0f, 0.0f);
    input->timerCallback();
    EXPECT_EQ (lit(), 30);

    publish (processor, 0, 0.0f, 0.0f);
    input->timerCallback();
    EXPECT_EQ (lit(), 29) << "0.84 is -1.5 dB";

    for (int tick = 2; tick <= 10; ++tick)
        input->timerCallback();
    EXPECT_EQ (lit(), 22) << "0.84^10 is -15.1 dB";

    publish (processor, 0, 0.5f, 0.0f);
    input->timerCallback();
    EXPECT_EQ (lit(), 27) << "a peak above the falling display shows at once";

    publish (processor, 0, 0.3f, 0.0f);   // 0.3 alone would light 25; 0.5 * 0.84 lights 26
    input->timerCallback();
    EXPECT_EQ (lit(), 26) << "the fall wins over a lower new peak";
}

// Collects the areas a component asks to have repainted, as the framework hands them on.
struct RepaintRecorder : juce::CachedComponentImage
{
    juce::RectangleList<int> areas;
    bool everything = false;

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        everything = true;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return true;
    }
    void releaseResources() override {}
};

// A background with no two neighbouring pixels alike, so any segment painted over a stale or
// missing background shows.
juce::Image noiseBackground (int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, false);
    juce::Random random (99);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xFF000000u));
    return image;
}

// Peaks over a few hundred ticks: silence, a burst that falls away, steady levels, a slow fade, the
// two channels apart, random peaks, values over full scale and not a number.
std::vector<std::pair<float, float>> levelSequence()
{
    std::vector<std::pair<float, float>> levels;
    auto hold = [&levels] (float left, float right, int ticks) { levels.insert (levels.end(), (size_t) ticks, { left, right }); };
    hold (0.0f, 0.0f, 10);
    hold (1.0f, 0.7f, 1);
    hold (0.0f, 0.0f, 40);
    hold (0.3f, 0.3f, 20);
    for (int i = 0; i <= 60; ++i)
        hold (std::pow (10.0f, -3.0f * (float) i / 60.0f), std::pow (10.0f, -3.0f * (float) (60 - i) / 60.0f), 1);
    juce::Random random (7);
    for (int i = 0; i < 200; ++i)
        hold (random.nextFloat() * random.nextFloat(), random.nextFloat() * 0.5f, 1);
    hold (3.0f, std::nanf (""), 5);
    hold (0.5f, 1.5f, 5);
    hold (0.0f, 0.0f, 60);
    return levels;
}

// The meter through a level sequence two ways: painted whole at every tick, as a meter that
// repaints unconditionally is, and painted only where it asked to be repainted (the window behind
// it first, as the editor paints it). Every frame must come out the same, pixel for pixel.
TEST_F (StereoMeter, RepaintsOnlyWhatChangedAndShowsTheSamePixels)
{
    for (const auto& size : { juce::Point<int> (90, 364), juce::Point<int> (67, 272), juce::Point<int> (112, 455) })
    {
        SCOPED_TRACE (size.toString());
        publish (processor, 0, 0.0f, 0.0f);
        auto input = meter (true, size.x, size.y);
        input->setVisible (true);   // hidden components never ask for repaints
        auto* recorder = new RepaintRecorder();
        input->setCachedComponentImage (recorder);

        const auto background = noiseBackground (size.x, size.y);
        auto wholeFrame = [&] {
            auto frame = background.createCopy();
            juce::Graphics g (frame);
            input->paint (g);
            return frame;
        };

        auto shown = wholeFrame();
        juce::int64 repaintedPixels = 0;
        const auto levels = levelSequence();

        for (size_t tick = 0; tick < levels.size(); ++tick)
        {
            recorder->areas.clear();
            recorder->everything = false;
            publish (processor, 0, levels[tick].first, levels[tick].second);
            input->timerCallback();
            ASSERT_FALSE (recorder->everything) << "tick " << tick;

            for (const auto& area : recorder->areas)
            {
                repaintedPixels += (juce::int64) area.getWidth() * area.getHeight();
                juce::Graphics g (shown);
                g.reduceClipRegion (area);
                g.drawImageAt (background, 0, 0);
                input->paint (g);
            }

            const auto expected = wholeFrame();
            for (int y = 0; y < size.y; ++y)
                for (int x = 0; x < size.x; ++x)
                    ASSERT_EQ (shown.getPixelAt (x, y).getARGB(), expected.getPixelAt (x, y).getARGB())
                        << "tick " << tick << " at " << x << ", " << y;
        }

        // A small part of what repainting the whole meter at every tick would be.
        EXPECT_LT (repaintedPixels, (juce::int64) levels.size() * size.x * size.y / 10);
        input->setCachedComponentImage (nullptr);
    }
}

// At rest nothing on screen changes, so nothing is repainted: not in silence, not while a steady
// level holds, not once a falling display has gone dark.
TEST_F (StereoMeter, AsksForNoRepaintWhileNothingItShowsChanges)
{
    auto output = meter (false);
    output->setVisible (true);
    auto* recorder = new RepaintRecorder();
    output->setCachedComponentImage (recorder);
    auto repaintsOver = [&] (int ticks) {
        int count = 0;
        for (int i = 0; i < ticks; ++i)
        {
            recorder->areas.clear();
            recorder->everything = false;
            output->timerCallback();
            count += recorder->areas.isEmpty() && ! recorder->everything ? 0 : 1;
        }
        return count;
    };

    publish (processor, 1, 0.0f, 0.0f);
    EXPECT_EQ (repaintsOver (100), 0) << "silence";

    publish (processor, 1, 0.25f, 0.1f);
    EXPECT_EQ (repaintsOver (100), 1) << "a steady level, after it first shows";

    publish (processor, 1, 0.0f, 0.0f);
    repaintsOver (100);   // the display falls away
    EXPECT_EQ (repaintsOver (100), 0) << "silence after the fall";

    // Level 0.5 lights 27 segments and 0.52 still 27: the value moved, the picture did not.
    publish (processor, 1, 0.5f, 0.5f);
    repaintsOver (1);
    publish (processor, 1, 0.52f, 0.52f);
    EXPECT_EQ (repaintsOver (1), 0);
    output->setCachedComponentImage (nullptr);
}

TEST_F (StereoMeter, NarrowMeterShowsNothing)
{
    publish (processor, 0, 1.0f, 1.0f);
    auto narrow = meter (true, 15, 364);
    narrow->timerCallback();
    const auto image = paintMeter (*narrow);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;

    auto wider = meter (true, 16, 364);
    wider->timerCallback();
    EXPECT_GT (paintMeter (*wider).getPixelAt (4, segmentCentreY (0)).getAlpha(), 0);
}

TEST_F (StereoMeter, ClicksGoToTheComponentUnderneath)
{
    juce::Component editor;
    editor.setSize (400, 500);
    editor.setVisible (true);
    auto input = meter (true);
    input->setTopLeftPosition (10, 10);
    editor.addAndMakeVisible (*input);
    const juce::Point<int> insideTheMeter (50, 200);

    EXPECT_EQ (editor.getComponentAt (insideTheMeter), &editor);
    bool allowsClicks = true, allowsChildClicks = true;
    input->getInterceptsMouseClicks (allowsClicks, allowsChildClicks);
    EXPECT_FALSE (allowsClicks);
    EXPECT_FALSE (allowsChildClicks);

    // The same probe does find an ordinary component in that place.
    juce::Component clickable;
    clickable.setBounds (input->getBounds());
    editor.addAndMakeVisible (clickable);
    EXPECT_EQ (editor.getComponentAt (insideTheMeter), &clickable);
}
}   // namespace
