/*
 * Checks that the image compiled into the asset namespace matches the committed PNG byte for byte,
 * that the lookup functions find it only under its exact resource name, and that the picture has
 * the expected format, size and colours. committedImage finds the file on disk from this source
 * file's own path. The last test reads the embedded bytes directly: it checks header fields at
 * fixed offsets, then decodes the image and averages colour over chosen rectangles.
 */
#include "VintageDovrasenAssets.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The identifier form is the key for every lookup. The file name appears only as the value that
// originalFilenames holds, and the lookups expect it to fail as a key.
constexpr const char* resourceName = "VelmorBackplate_v2_brushed_metal_png";
constexpr const char* fileName = "VelmorBackplate_v2_brushed_metal.png";

// The committed image, found from this source file. The compiler may have been given a path
// relative to the build folder (ccache does that), which is two levels above the test binary.
juce::File committedImage()
{
    const juce::String here (__FILE__);
    // A relative __FILE__ is resolved against the folder two levels above the executable's own
    // folder.
    const auto source = juce::File::isAbsolutePath (here)
                            ? juce::File (here)
                            : juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                  .getParentDirectory()
                                  .getParentDirectory()
                                  .getChildFile (here);
    // From tests/plugin/ResourcesTest.cpp, three parent steps reach the folder that holds tests,
    // where the resources folder sits.
    return source.getParentDirectory().getParentDirectory().getParentDirectory().getChildFile ("resources").getChildFile (fileName);
}

TEST (Resources, EmbeddedDataIsTheCommittedImage)
{
    const auto file = committedImage();
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();

    juce::MemoryBlock committed;
    ASSERT_TRUE (file.loadFileAsData (committed));
    // The sizes are compared with ASSERT first, so the memcmp below never reads past the end of
    // either buffer.
    ASSERT_EQ ((size_t) VintageDovrasenAssets::VelmorBackplate_v2_brushed_metal_pngSize, committed.getSize());
    EXPECT_EQ (std::memcmp (VintageDovrasenAssets::VelmorBackplate_v2_brushed_metal_png, committed.getData(),
                            committed.getSize()),
               0);
}

TEST (Resources, LookupsByName)
{
    // The size starts at -1, so a lookup that never writes it fails the size check.
    int size = -1;
    EXPECT_EQ (VintageDovrasenAssets::getNamedResource (resourceName, size),
               VintageDovrasenAssets::VelmorBackplate_v2_brushed_metal_png);
    EXPECT_EQ (size, VintageDovrasenAssets::VelmorBackplate_v2_brushed_metal_pngSize);

    // Near misses are the file name, an empty name, the wrong case and a name one character short.
    // Each must give nullptr, and each must also overwrite the preset 123 with 0.
    for (const char* other : { fileName, "", "velmorbackplate_v2_brushed_metal_png", "VelmorBackplate_v2_brushed_metal_pn" })
    {
        size = 123;
        EXPECT_EQ (VintageDovrasenAssets::getNamedResource (other, size), nullptr) << other;
        EXPECT_EQ (size, 0) << other;
    }

    EXPECT_STREQ (VintageDovrasenAssets::getNamedResourceOriginalFilename (resourceName), fileName);
    EXPECT_EQ (VintageDovrasenAssets::getNamedResourceOriginalFilename (fileName), nullptr);
    EXPECT_EQ (VintageDovrasenAssets::getNamedResourceOriginalFilename ("VelmorBackplate"), nullptr);

    ASSERT_EQ (VintageDovrasenAssets::namedResourceListSize, 1);
    EXPECT_STREQ (VintageDovrasenAssets::namedResourceList[0], resourceName);
    EXPECT_STREQ (VintageDovrasenAssets::originalFilenames[0], fileName);
}

TEST (Resources, BackplateIsAnOpaquePanelOfTheDesignSize)
{
    const auto* data = reinterpret_cast<const juce::uint8*> (VintageDovrasenAssets::VelmorBackplate_v2_brushed_metal_png);
    const auto size = VintageDovrasenAssets::VelmorBackplate_v2_brushed_metal_pngSize;

    // The PNG header: 8-bit RGB (colour type 2), not interlaced.
    ASSERT_GT (size, 33);
    EXPECT_EQ (std::memcmp (data, "\x89PNG\r\n\x1a\n", 8), 0);
    EXPECT_EQ (std::memcmp (data + 12, "IHDR", 4), 0);
    // After the 8-byte signature come the IHDR length (8..11) and type (12..15), then width
    // (16..19) and height (20..23). That puts bit depth at 24, colour type at 25 and interlace at
    // 28. The 13 data bytes and the 4-byte CRC end at byte 32, which the size check above covers.
    EXPECT_EQ (data[24], 8) << "bit depth";
    EXPECT_EQ (data[25], 2) << "colour type";
    EXPECT_EQ (data[28], 0) << "interlace";

    const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1672);
    EXPECT_EQ (image.getHeight(), 941);
    EXPECT_FALSE (image.hasAlphaChannel());

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    // Sums each channel over the rectangle and divides by its pixel count. For example, the 290 x
    // 50 header area averages 14,500 pixels. An empty rectangle would divide by zero, and none
    // below is empty.
    auto mean = [&pixels] (juce::Rectangle<int> area) {
        double r = 0, g = 0, b = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = pixels.getPixelColour (x, y);
                r += c.getRed();
                g += c.getGreen();
                b += c.getBlue();
            }
        const auto n = (double) area.getWidth() * area.getHeight();
        return std::array<double, 3> { r / n, g / n, b / n };
    };

    // Bare brushed metal in each region, away from screws, text, grooves and windows.
    const struct
    {
        const char* region;
        juce::Rectangle<int> area;
        std::array<double, 3> rgb;
    } metal[] = {
        { "header, left", { 170, 90, 290, 50 }, { 99, 102, 81 } },
        { "header, right", { 1206, 90, 294, 50 }, { 99, 102, 81 } },
        { "middle, under the first knob row", { 360, 430, 930, 200 }, { 93, 96, 76 } },
        { "lower strip, under the second knob row", { 520, 740, 540, 125 }, { 85, 89, 69 } },
        { "left ear", { 20, 220, 75, 480 }, { 74, 78, 59 } },
        { "right ear", { 1570, 220, 75, 480 }, { 74, 78, 59 } },
    };
    // Each channel's mean must lie within 6 of the expected value. For example, the header's red
    // channel passes anywhere from 93 to 105.
    for (const auto& m : metal)
    {
        const auto actual = mean (m.area);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR (actual[(size_t) channel], m.rgb[(size_t) channel], 6.0) << m.region << ", channel " << channel;
    }

    // The recessed windows behind the meters and the display, a few pixels inside their edges, and the surround.
    const struct
    {
        const char* region;
        // A window rectangle reduced by 4 keeps clear of anti-aliased edges. For example,
        // leftTopRightBottom (177, 218, 289, 671).reduced (4) covers x 181..285 and y 222..667.
        juce::Rectangle<int> area;
    } black[] = {
        { "left meter window", juce::Rectangle<int>::leftTopRightBottom (177, 218, 289, 671).reduced (4) },
        { "right meter window", juce::Rectangle<int>::leftTopRightBottom (1369, 218, 1486, 671).reduced (4) },
        { "display window", juce::Rectangle<int>::leftTopRightBottom (417, 218, 1233, 382).reduced (4) },
        { "surround, top", { 0, 0, 1672, 45 } },
        { "surround, bottom", { 0, 888, 1672, 53 } },
        { "surround, left", { 0, 0, 10, 941 } },
        { "surround, right", { 1656, 0, 16, 941 } },
    };
    for (const auto& b : black)
    {
        const auto actual = mean (b.area);
        // The average of the three channel means must stay under 20, so a region passes only if it
        // is dark in all channels together.
        EXPECT_LT ((actual[0] + actual[1] + actual[2]) / 3.0, 20.0) << b.region;
    }
}
}   // namespace
