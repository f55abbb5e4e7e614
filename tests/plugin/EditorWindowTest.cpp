/*
 * Checks the editor's window against fixed numbers. It covers where each child sits at three
 * window sizes, how the constrainer clamps sizes and holds the aspect ratio, how the size is read
 * from and written back to the settings file and the session state, which double-clicks reset the
 * window, where the version badge is drawn, and how the backplate image is painted. Every test
 * runs on the OpenEditor fixture's editor, view and processor. Tests that need a fresh opening go
 * through close() and open(), writing the settings file in between. Each test walks a table of
 * plain structs, and SCOPED_TRACE names the case in any failure.
 */
#include "DrawingTestSupport.h"
#include "EditorTestSupport.h"

#include "VintageDovrasenAssets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
using testsupport::OpenEditor;

struct Size
{
    int width;
    int height;
};

// What each layout case places, named for the failure message.
enum class Child
{
    inputMeter,
    outputMeter,
    libraryLabel,
    programBox,
    modelBox,
    intensityBox,
    readoutLabel,
    knob,
    caption
};

// Maps a layout case to the component it checks. The index picks among knobs and captions and is
// ignored for every other child. The closing throw is reached only if which holds a value outside
// the enumerators, such as one made by a cast.
juce::Component& child (const testsupport::EditorView& view, Child which, int index)
{
    switch (which)
    {
        case Child::inputMeter: return *view.inputMeter;
        case Child::outputMeter: return *view.outputMeter;
        case Child::libraryLabel: return *view.libraryLabel;
        case Child::programBox: return *view.programBox;
        case Child::modelBox: return *view.modelBox;
        case Child::intensityBox: return *view.intensityBox;
        case Child::readoutLabel: return *view.readoutLabel;
        case Child::knob: return *view.knobs[(size_t) index];
        case Child::caption: return *view.captions[(size_t) index];
    }
    throw std::logic_error ("unknown child");
}

struct LayoutCase
{
    Size window;
    Child which;
    int index;   // knob and caption only
    // Bounds in the editor's own coordinates, compared exactly, so a single pixel of difference in
    // position or size fails the case.
    juce::Rectangle<int> expected;
};

// At the full size every child sits on its rectangle of the backplate; the smaller sizes scale each
// coordinate on its own.
const LayoutCase layoutCases[] = {
    { { 1672, 941 }, Child::inputMeter, 0, { 177, 221, 112, 455 } },
    { { 1672, 941 }, Child::outputMeter, 0, { 1370, 221, 112, 455 } },
    { { 1672, 941 }, Child::libraryLabel, 0, { 430, 224, 790, 22 } },
    { { 1672, 941 }, Child::programBox, 0, { 450, 252, 425, 46 } },
    { { 1672, 941 }, Child::modelBox, 0, { 892, 252, 188, 46 } },
    { { 1672, 941 }, Child::intensityBox, 0, { 1096, 252, 112, 46 } },
    { { 1672, 941 }, Child::readoutLabel, 0, { 450, 310, 758, 34 } },
    { { 1672, 941 }, Child::caption, 0, { 378, 424, 144, 28 } },
    { { 1672, 941 }, Child::knob, 0, { 385, 460, 130, 172 } },
    { { 1672, 941 }, Child::caption, 1, { 533, 424, 144, 28 } },
    { { 1672, 941 }, Child::knob, 1, { 540, 460, 130, 172 } },
    { { 1672, 941 }, Child::caption, 2, { 688, 424, 144, 28 } },
    { { 1672, 941 }, Child::knob, 2, { 695, 460, 130, 172 } },
    { { 1672, 941 }, Child::caption, 3, { 843, 424, 144, 28 } },
    { { 1672, 941 }, Child::knob, 3, { 850, 460, 130, 172 } },
    { { 1672, 941 }, Child::caption, 4, { 998, 424, 144, 28 } },
    { { 1672, 941 }, Child::knob, 4, { 1005, 460, 130, 172 } },
    { { 1672, 941 }, Child::caption, 5, { 1153, 424, 144, 28 } },
    { { 1672, 941 }, Child::knob, 5, { 1160, 460, 130, 172 } },
    { { 1672, 941 }, Child::caption, 6, { 495, 710, 130, 24 } },
    { { 1672, 941 }, Child::knob, 6, { 507, 738, 106, 130 } },
    { { 1672, 941 }, Child::caption, 7, { 725, 710, 130, 24 } },
    { { 1672, 941 }, Child::knob, 7, { 737, 738, 106, 130 } },
    { { 1672, 941 }, Child::caption, 8, { 955, 710, 130, 24 } },
    { { 1672, 941 }, Child::knob, 8, { 967, 738, 106, 130 } },

    { { 1338, 753 }, Child::inputMeter, 0, { 142, 177, 90, 364 } },
    { { 1338, 753 }, Child::outputMeter, 0, { 1096, 177, 90, 364 } },
    { { 1338, 753 }, Child::programBox, 0, { 360, 202, 340, 37 } },
    { { 1338, 753 }, Child::knob, 0, { 308, 368, 104, 138 } },
    { { 1338, 753 }, Child::caption, 0, { 302, 339, 115, 22 } },
    { { 1338, 753 }, Child::knob, 6, { 406, 591, 85, 104 } },

    { { 1000, 563 }, Child::inputMeter, 0, { 106, 132, 67, 272 } },
    { { 1000, 563 }, Child::knob, 0, { 230, 275, 78, 103 } },
    { { 1000, 563 }, Child::knob, 6, { 303, 442, 63, 78 } },
};

using EditorWindow = OpenEditor;

// Each axis scales on its own. At 1338 x 753 the factors are 1338 / 1672 and 753 / 941, both about
// 0.8002. The input meter's { 177, 221, 112, 455 } therefore becomes about 141.6, 176.8, 89.6 and
// 364.1, which the table expects as { 142, 177, 90, 364 }.
TEST_F (EditorWindow, ChildrenSitOnTheBackplateScaledPerAxis)
{
    for (const auto& c : layoutCases)
    {
        // Every case sets its window size, so no case depends on the one before it in the table.
        editor->setSize (c.window.width, c.window.height);
        // (int) c.which prints the enumerator's position in Child, so a knob shows as 7 and a
        // caption as 8.
        SCOPED_TRACE (testing::Message() << c.window.width << " x " << c.window.height << ", child " << (int) c.which
                                         << " index " << c.index);
        EXPECT_EQ (child (view, c.which, c.index).getBounds(), c.expected);
    }
}

TEST_F (EditorWindow, ResizingHoldsTheRatioWithinTheLimits)
{
    EXPECT_TRUE (editor->isResizable());
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 1000);
    EXPECT_EQ (constrainer->getMinimumHeight(), 563);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1672);
    EXPECT_EQ (constrainer->getMaximumHeight(), 941);
    // About 1672 / 941, or 1.7768: the largest window's proportions, which the limits and every
    // resized window are held to.
    EXPECT_EQ (constrainer->getFixedAspectRatio(), 1.776833176612854);

    // The corner resizer is there, in the bottom-right corner.
    bool hasCorner = false;
    // Scans the editor's direct children for a corner resizer; once one is found, hasCorner stays
    // true.
    for (auto* c : editor->getChildren())
        hasCorner = hasCorner || dynamic_cast<juce::ResizableCornerComponent*> (c) != nullptr;
    EXPECT_TRUE (hasCorner);

    const auto ratio = constrainer->getFixedAspectRatio();
    // The proposals are too small, too large, too tall, too wide, one already near the ratio, and
    // the maximum itself. Each must come back inside the limits and in proportion.
    const Size proposals[] = { { 400, 300 }, { 2500, 1500 }, { 1100, 900 }, { 1600, 600 }, { 1500, 844 }, { 1672, 941 } };

    for (const auto proposal : proposals)
    {
        const juce::Rectangle<int> proposed (0, 0, proposal.width, proposal.height);

        // Dragging the corner, then a host asking for a size.
        for (const bool fromCorner : { true, false })
        {
            SCOPED_TRACE (testing::Message() << proposal.width << " x " << proposal.height << (fromCorner ? " from the corner" : " from the host"));
            // Each attempt starts from the default size, so the result depends on the proposal
            // alone and not on the case before.
            editor->setSize (1338, 753);
            // The last two flags stretch the bottom and right edges, as dragging the corner does.
            // setBoundsConstrained is the other path, and it also goes through the constrainer.
            if (fromCorner)
                constrainer->setBoundsForComponent (editor.get(), proposed, false, false, true, true);
            else
                editor->setBoundsConstrained (proposed);

            // Suppose one side is the other scaled by the ratio and rounded to a whole pixel. Then
            // the height is off by at most 0.5, so w differs from h * ratio by at most ratio / 2,
            // about 0.89. The 1e-9 absorbs floating error.
            const auto w = editor->getWidth();
            const auto h = editor->getHeight();
            EXPECT_GE (w, 1000);
            EXPECT_LE (w, 1672);
            EXPECT_GE (h, 563);
            EXPECT_LE (h, 941);
            // One side is derived from the other by rounding.
            EXPECT_LE (std::abs ((double) w - (double) h * ratio), ratio / 2.0 + 1e-9) << w << " x " << h;
        }
    }
}

// stored is what the settings file holds before opening, or nullopt for no file at all; opensAt is
// the size the editor must open at.
struct StoredCase
{
    std::optional<Size> stored;
    Size opensAt;
};

TEST_F (EditorWindow, OpensAtTheRememberedSizeAndRemembersEveryLayout)
{
    // 1600 x 600 is out of proportion. The editor keeps the width and opens 900 high, since 1600 /
    // 1.7768 is about 900.48, which rounds to 900.
    const StoredCase cases[] = {
        { std::nullopt, { 1338, 753 } },
        { Size { 1500, 844 }, { 1500, 844 } },
        { Size { 1600, 600 }, { 1600, 900 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored ? testing::Message() << c.stored->width << " x " << c.stored->height : testing::Message() << "nothing");
        // Both the file and the session's editorWidth and editorHeight are cleared. Neither a file
        // nor a session size from the previous case is then present when the editor opens, and
        // only what this case writes decides the size.
        close();
        settings.getFile().deleteFile();
        processor.valueTreeState.state.removeProperty ("editorWidth", nullptr);
        processor.valueTreeState.state.removeProperty ("editorHeight", nullptr);
        if (c.stored)
        {
            // The block scope destroys the PropertiesFile before open(), and its destructor saves
            // the pending values. The editor then finds them on disk together with persistence
            // version 2.
            juce::PropertiesFile file (settings.getFile(), kestrune::RememberedEditorSize::fileOptions());
            file.setValue ("editorWidth", c.stored->width);
            file.setValue ("editorHeight", c.stored->height);
            file.setValue ("editorSizePersistenceVersion", 2);
        }

        // The width is checked against the session state right after opening, before any resize.
        open();
        EXPECT_EQ (editor->getWidth(), c.opensAt.width);
        EXPECT_EQ (editor->getHeight(), c.opensAt.height);

        // Opening wrote the size back at once; a resize is remembered in the session and the file.
        EXPECT_EQ ((int) processor.valueTreeState.state["editorWidth"], c.opensAt.width);
        // 1200 x 675 is in proportion (1200 / 1.7768 is about 675.4), so it is taken as given. The
        // session state must show it at once, without waiting for the editor to close.
        editor->setSize (1200, 675);
        EXPECT_EQ ((int) processor.valueTreeState.state["editorWidth"], 1200);
        EXPECT_EQ ((int) processor.valueTreeState.state["editorHeight"], 675);
        // The file is read back only after close(), so the check covers what is on disk once the
        // editor is gone.
        close();

        juce::PropertiesFile file (settings.getFile(), kestrune::RememberedEditorSize::fileOptions());
        EXPECT_EQ (file.getIntValue ("editorWidth"), 1200);
        EXPECT_EQ (file.getIntValue ("editorHeight"), 675);
        EXPECT_EQ (file.getIntValue ("editorSizePersistenceVersion"), 2);
    }
}

enum class Target
{
    panel,
    inputMeter,
    outputMeter,
    knob
};

struct DoubleClickCase
{
    const char* name;
    Target target;
    bool resetsWindow;
};

// Double-clicks land where the framework would deliver them. The meters let them through to the
// panel, which resets the window; a knob takes its own and resets its parameter instead.
TEST_F (EditorWindow, DoubleClickResetsTheWindowFromThePanelButAKnobFromTheKnob)
{
    const DoubleClickCase cases[] = {
        { "bare panel", Target::panel, true },
        { "input meter", Target::inputMeter, true },
        { "output meter", Target::outputMeter, true },
        { "PRE DELAY knob", Target::knob, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Starting from the smallest size makes a window reset visible as a jump to 1338 x 753.
        // Setting predelay to 100 shows whether the knob's own reset ran instead.
        editor->setSize (1000, 563);
        testsupport::setValue (processor, "predelay", 100.0f);

        juce::Point<int> point;
        switch (c.target)
        {
            case Target::panel: point = designPoint (836, 120); break;   // the header strip
            // The meters' centres come from their bounds, which are already in the editor's
            // coordinates at the current size.
            case Target::inputMeter: point = view.inputMeter->getBounds().getCentre(); break;
            case Target::outputMeter: point = view.outputMeter->getBounds().getCentre(); break;
            case Target::knob: point = designPoint (450, 525); break;   // the PRE DELAY dial
        }

        // clicked is the component that got the double-click, and it is compared with the editor
        // or the first knob below.
        auto* clicked = testsupport::doubleClickAt (*editor, point);

        if (c.resetsWindow)
        {
            // The window reset lands on the panel itself, sets 1338 x 753, writes both numbers to
            // the session state and leaves predelay at 100.
            EXPECT_EQ (clicked, editor.get());
            EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1338, 753));
            EXPECT_EQ ((int) processor.valueTreeState.state["editorWidth"], 1338);
            EXPECT_EQ ((int) processor.valueTreeState.state["editorHeight"], 753);
            EXPECT_FLOAT_EQ (testsupport::rawValue (processor, "predelay"), 100.0f);
        }
        else
        {
            // The click goes to the first knob, which takes predelay from 100 to 24 and leaves the
            // window at 1000 x 563.
            EXPECT_EQ (clicked, view.knobs[0]);
            EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1000, 563));
            EXPECT_FLOAT_EQ (testsupport::rawValue (processor, "predelay"), 24.0f);
        }
    }
}

// The bounding box of everything visible in an image.
juce::Rectangle<int> paintedArea (const juce::Image& image)
{
    // An empty rectangle means nothing has been found yet. The first pixel with nonzero alpha
    // starts the area and each later one is merged in, so the result is the smallest rectangle
    // holding them all. A fully transparent image gives an empty rectangle.
    juce::Rectangle<int> area;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });
    return area;
}

struct BadgeCase
{
    Size window;
    juce::Rectangle<int> area;
};

// The badge keeps its size and hugs the lower right corner whatever the window's scale.
TEST_F (EditorWindow, VersionBadgeSitsInTheLowerRightCorner)
{
    // The expected box is 44 x 14 at every size, with its right edge 8 pixels in from the window's
    // right and its bottom 5 up from the window's bottom. At 1338 x 753 that gives 1286 + 44 =
    // 1330 = 1338 - 8 and 734 + 14 = 748 = 753 - 5.
    const BadgeCase cases[] = {
        { { 1338, 753 }, { 1286, 734, 44, 14 } },
        { { 1000, 563 }, { 948, 544, 44, 14 } },
        { { 1672, 941 }, { 1620, 922, 44, 14 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.window.width << " x " << c.window.height);
        editor->setSize (c.window.width, c.window.height);
        // Only paintOverChildren is rendered, and the test takes everything it paints as the
        // badge's text.
        const auto image = testsupport::render (c.window.width, c.window.height,
                                                [this] (juce::Graphics& g) { editor->paintOverChildren (g); });

        const auto text = paintedArea (image);
        ASSERT_FALSE (text.isEmpty());
        EXPECT_TRUE (c.area.contains (text)) << text.toString();
        // Right-aligned and vertically centred in its area.
        EXPECT_GE (text.getRight(), c.area.getRight() - 2) << text.toString();
        EXPECT_LE (std::abs (text.getCentreY() - c.area.getCentreY()), 2) << text.toString();

        // Faint white.
        juce::Colour strongest;
        // strongest starts fully transparent, and the scan keeps the pixel with the highest alpha
        // inside the text's bounds. That pixel must be within 8 of 0x4CFFFFFF.
        for (int y = text.getY(); y < text.getBottom(); ++y)
            for (int x = text.getX(); x < text.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                    strongest = image.getPixelAt (x, y);
        EXPECT_TRUE (testsupport::near (strongest, 0x4CFFFFFF, 8));
    }
}

// At the full size the panel is the image pixel for pixel; smaller windows show it stretched.
TEST_F (EditorWindow, PaintsTheBackplateStretchedOverTheWindow)
{
    // The backplate is decoded from data built into the binary. If decoding fails, the test stops
    // here rather than comparing against an invalid image.
    const auto backplate = juce::ImageFileFormat::loadFrom (VintageDovrasenAssets::VelmorBackplate_v2_brushed_metal_png,
                                                            (size_t) VintageDovrasenAssets::VelmorBackplate_v2_brushed_metal_pngSize);
    ASSERT_TRUE (backplate.isValid());

    auto paintAt = [this] (int width, int height) {
        editor->setSize (width, height);
        return testsupport::render (width, height, [this] (juce::Graphics& g) { editor->paint (g); });
    };

    // At the full size the painted window must equal the image with zero tolerance, sampled every
    // 41 pixels across and every 37 down.
    const auto full = paintAt (1672, 941);
    for (int y = 0; y < 941; y += 37)
        for (int x = 0; x < 1672; x += 41)
            ASSERT_TRUE (testsupport::near (full.getPixelAt (x, y), backplate.getPixelAt (x, y).getARGB(), 0)) << x << ", " << y;

    // Flat regions of the artwork, compared as block averages: meter window, display window, bare
    // middle panel, rack ear, lower strip, black surround.
    const juce::Point<int> regions[] = { { 233, 440 }, { 825, 360 }, { 260, 690 }, { 57, 450 }, { 1300, 800 }, { 6, 6 } };
    const auto scaled = paintAt (1338, 753);
    auto average = [] (const juce::Image& image, juce::Rectangle<int> block) {
        float r = 0, g = 0, b = 0;
        for (int y = block.getY(); y < block.getBottom(); ++y)
            for (int x = block.getX(); x < block.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                r += c.getRed();
                g += c.getGreen();
                b += c.getBlue();
            }
        // n is the pixel count: 100 for the image's 10 x 10 blocks and 64 for the window's 8 x 8
        // blocks. Each channel sum is divided by n and truncated to eight bits, and the result is
        // opaque.
        const auto n = (float) block.getWidth() * (float) block.getHeight();
        return juce::Colour::fromRGB ((juce::uint8) (r / n), (juce::uint8) (g / n), (juce::uint8) (b / n));
    };

    for (const auto centre : regions)
    {
        // At the default size the window's block is 8 pixels against the image's 10, roughly
        // following the 0.8 scale. The two averages must agree within 6.
        const auto inImage = average (backplate, juce::Rectangle<int> (10, 10).withCentre (centre));
        const auto inWindow = average (scaled, juce::Rectangle<int> (8, 8).withCentre (designPoint (centre.x, centre.y)));
        EXPECT_TRUE (testsupport::near (inWindow, inImage.getARGB(), 6)) << centre.toString();
    }
}

// The backplate is stretched once per window size and then copied; what lands on screen must be
// exactly what stretching it at every paint gave, also after resizing back and forth (a stale copy
// would show the previous size).
TEST_F (EditorWindow, BackplateScaledOncePerSizeLooksTheSameAsScaledAtEveryPaint)
{
    const auto backplate = juce::ImageFileFormat::loadFrom (VintageDovrasenAssets::VelmorBackplate_v2_brushed_metal_png,
                                                            (size_t) VintageDovrasenAssets::VelmorBackplate_v2_brushed_metal_pngSize);
    ASSERT_TRUE (backplate.isValid());

    // The list ends at the size it began with, after the largest one, so a copy kept from 1672 x
    // 941 would not match.
    const Size sizes[] = { { 1338, 753 }, { 1000, 563 }, { 1500, 844 }, { 1672, 941 }, { 1338, 753 } };
    for (const auto size : sizes)
    {
        SCOPED_TRACE (testing::Message() << size.width << " x " << size.height);
        editor->setSize (size.width, size.height);
        // The reference fills black, then stretches the image straight onto the whole window at
        // every paint. The editor's output must match it pixel for pixel.
        const auto expected = testsupport::render (size.width, size.height, [&] (juce::Graphics& g) {
            g.fillAll (juce::Colours::black);
            g.drawImage (backplate, juce::Rectangle<float> ((float) size.width, (float) size.height),
                         juce::RectanglePlacement::stretchToFit);
        });

        // Twice: the first paint builds the scaled copy, the second uses it. The second is clipped
        // to a strip, as a repaint behind a meter is.
        for (const auto clipped : { false, true })
        {
            // The strip is a column 77 pixels wide starting a third of the way across; at 1338
            // wide it runs from x 446 to 523.
            const auto strip = juce::Rectangle<int> (size.width, size.height).withTrimmedLeft (size.width / 3).withWidth (77);
            const auto painted = testsupport::render (size.width, size.height, [&] (juce::Graphics& g) {
                if (clipped)
                    g.reduceClipRegion (strip);
                editor->paint (g);
            });
            // When clipped, only pixels inside the strip are compared, since the paint covers
            // nothing outside it.
            const auto area = clipped ? strip : juce::Rectangle<int> (size.width, size.height);
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    ASSERT_EQ (painted.getPixelAt (x, y).getARGB(), expected.getPixelAt (x, y).getARGB())
                        << x << ", " << y << (clipped ? ", clipped" : "");
        }
    }

    // On a display with two device pixels per unit the copy is made for the device pixels.
    editor->setSize (1000, 563);
    // 2000 x 1126 is 1000 x 563 doubled. The reference stretches the image directly to that size,
    // while the editor paints under a 2x transform, so its copy must be made at device resolution
    // to match. Every third pixel is compared in each direction.
    const auto expected = testsupport::render (2000, 1126, [&] (juce::Graphics& g) {
        g.fillAll (juce::Colours::black);
        g.drawImage (backplate, juce::Rectangle<float> (2000.0f, 1126.0f), juce::RectanglePlacement::stretchToFit);
    });
    const auto painted = testsupport::render (2000, 1126, [&] (juce::Graphics& g) {
        g.addTransform (juce::AffineTransform::scale (2.0f));
        editor->paint (g);
    });
    for (int y = 0; y < 1126; y += 3)
        for (int x = 0; x < 2000; x += 3)
            ASSERT_EQ (painted.getPixelAt (x, y).getARGB(), expected.getPixelAt (x, y).getARGB()) << x << ", " << y << ", scale 2";
}
}   // namespace
