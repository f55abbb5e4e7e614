#include "PluginEditor/VelmorStereoMeter.h"

#include "PluginEditor/EditorColours.h"
#include "support/Rounding.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int pollingMilliseconds = 33;
constexpr float fallFactor = 0.84f;

constexpr int segmentCount = VelmorStereoMeter::segmentCount;
constexpr int firstRedSegment = 26;
constexpr float rangeDecibels = 60.0f;
constexpr float segmentGap = 2.0f;

const juce::Colour teal { 0xFF1CD5C2u };
const juce::Colour red { 0xFFEB4522u };
constexpr juce::uint8 unlitAlpha = 0x14;

// Where the segments go in a meter of a given size. The expressions are the drawing's own: the
// repaint areas must cover exactly what painting touches.
struct Geometry
{
    float x0, columnWidth, barWidth, segmentHeight, bottom;

    Geometry (int w, int h) noexcept
    {
        const auto width = (float) w;
        const auto height = (float) h;
        x0 = 0.1f * width;
        const auto y0 = 0.04f * height;
        const auto innerWidth = std::max (width - 2.0f * x0, 0.0f);
        const auto innerHeight = std::max (height - 2.0f * y0, 0.0f);

        columnWidth = innerWidth / 2.0f;
        barWidth = std::max (columnWidth - 6.0f, 0.0f);
        segmentHeight = (innerHeight - segmentGap * (segmentCount - 1)) / (float) segmentCount;
        bottom = y0 + innerHeight;
    }

    bool showsSegments() const noexcept { return barWidth > 0.0f && segmentHeight > 0.0f; }

    juce::Rectangle<float> segment (int column, int i) const noexcept
    {
        return { x0 + (float) column * columnWidth + 3.0f, bottom - (float) (i + 1) * (segmentHeight + segmentGap),
                 barWidth, segmentHeight };
    }
};

float decayed (float shown, float fresh) noexcept
{
    const auto fallen = shown * fallFactor;
    return fallen > fresh ? fallen : fresh;
}
}   // namespace

int VelmorStereoMeter::litSegments (float value) noexcept
{
    // Written so that NaN falls to the floor as well.
    const auto level = value > 0.00001f ? value : 0.00001f;
    const auto decibels = std::max (20.0f * std::log10 (level), -rangeDecibels);
    // Anything over full scale lights them all; the limit also keeps the conversion to int defined
    // for infinite input.
    const auto n = std::min (((decibels + rangeDecibels) / rangeDecibels) * (float) segmentCount, 1000.0f);
    return std::min (kestrune::roundHalfEven (n), segmentCount);
}

juce::Rectangle<int> VelmorStereoMeter::segmentArea (int width, int height, int column, int first, int last) noexcept
{
    const Geometry geometry (width, height);
    if (! geometry.showsSegments() || first >= last)
        return {};

    // One pixel more all round: the framework rasterises a shape within the clip's bounds and nudges
    // an edge lying exactly on the clip's right edge in by 1/256 of a pixel, which a clip that just
    // fits would make visible.
    return geometry.segment (column, first)
        .getUnion (geometry.segment (column, last - 1))
        .getSmallestIntegerContainer()
        .expanded (1)
        .getIntersection ({ width, height });
}

VelmorStereoMeter::VelmorStereoMeter (DovrasenAudioProcessor& processor, bool showsInput)
    : processorRef (processor),
      isInput (showsInput)
{
    setInterceptsMouseClicks (false, false);
    setTitle (showsInput ? "Input level" : "Output level");
    startTimer (pollingMilliseconds);
}

juce::String VelmorStereoMeter::levelText() const
{
    auto decibels = [] (float level) {
        // Written so that NaN reads as silence, as it draws.
        return level > 0.001f ? juce::String (kestrune::roundHalfEven (20.0f * std::log10 (std::min (level, 1000.0f)))) + " dB"
                              : juce::String ("silent");
    };
    return "left " + decibels (displayLeft) + ", right " + decibels (displayRight);
}

namespace
{
class MeterAccessibilityHandler final : public juce::AccessibilityHandler
{
public:
    explicit MeterAccessibilityHandler (VelmorStereoMeter& meter)
        : juce::AccessibilityHandler (meter, juce::AccessibilityRole::progressBar, {}, { std::make_unique<Levels> (meter) })
    {
    }

private:
    class Levels final : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit Levels (const VelmorStereoMeter& meter) : owner (meter) {}

        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return owner.levelText(); }
        void setValueAsString (const juce::String&) override {}

    private:
        const VelmorStereoMeter& owner;
    };
};
}   // namespace

std::unique_ptr<juce::AccessibilityHandler> VelmorStereoMeter::createAccessibilityHandler()
{
    return std::make_unique<MeterAccessibilityHandler> (*this);
}

VelmorStereoMeter::~VelmorStereoMeter() = default;

void VelmorStereoMeter::timerCallback()
{
    const auto& pair = processorRef.frame.peakMeters[isInput ? 0 : 1];
    displayLeft = decayed (displayLeft, pair[0].load());
    displayRight = decayed (displayRight, pair[1].load());

    // Only the segments that go on or off between the shown and the new count.
    const std::array<int, 2> lit { litSegments (displayLeft), litSegments (displayRight) };
    for (int column = 0; column < 2; ++column)
    {
        auto& shown = shownSegments[(size_t) column];
        if (lit[(size_t) column] != shown)
            repaint (segmentArea (getWidth(), getHeight(), column, std::min (shown, lit[(size_t) column]),
                                  std::max (shown, lit[(size_t) column])));
        shown = lit[(size_t) column];
    }
}

void VelmorStereoMeter::paint (juce::Graphics& g)
{
    const Geometry geometry (getWidth(), getHeight());
    if (! geometry.showsSegments())
        return;

    const auto levelColour = isInput ? teal : kestrune::colours::amber;
    const float values[] = { displayLeft, displayRight };
    const auto clip = g.getClipBounds();

    for (int column = 0; column < 2; ++column)
    {
        const auto lit = litSegments (values[column]);

        for (int i = 0; i < segmentCount; ++i)
        {
            const auto segment = geometry.segment (column, i);
            // Most repaints cover a few segments; the rest would be clipped away anyway.
            if (! clip.intersects (segment.getSmallestIntegerContainer()))
                continue;

            auto colour = i >= firstRedSegment ? red : levelColour;
            if (i >= lit)
                colour = colour.withAlpha (unlitAlpha);

            g.setColour (colour);
            g.fillRoundedRectangle (segment, 1.0f);
        }
    }
}
