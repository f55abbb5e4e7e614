#include "PluginEditor/VelmorStereoMeter.h"

#include "PluginEditor/EditorColours.h"
#include "PluginProcessor/ValueText.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int pollingMilliseconds = 33;
constexpr float fallFactor = 0.84f;

constexpr int segmentCount = 30;
constexpr int firstRedSegment = 26;
constexpr float rangeDecibels = 60.0f;
constexpr float segmentGap = 2.0f;

const juce::Colour teal { 0xFF1CD5C2u };
const juce::Colour red { 0xFFEB4522u };
constexpr juce::uint8 unlitAlpha = 0x14;

// Segments lit by a linear peak value; not limited above, so anything over full scale lights them all.
int litSegments (float value) noexcept
{
    // Written so that NaN falls to the floor as well.
    const auto level = value > 0.00001f ? value : 0.00001f;
    const auto decibels = std::max (20.0f * std::log10 (level), -rangeDecibels);
    // Clamped only to keep the conversion to int defined for infinite input.
    const auto n = std::min (((decibels + rangeDecibels) / rangeDecibels) * (float) segmentCount, 1000.0f);
    return kestrune::roundHalfEven (n);
}

float decayed (float shown, float fresh) noexcept
{
    const auto fallen = shown * fallFactor;
    return fallen > fresh ? fallen : fresh;
}
}   // namespace

VelmorStereoMeter::VelmorStereoMeter (DovrasenAudioProcessor& processor, bool showsInput)
    : processorRef (processor),
      isInput (showsInput)
{
    setInterceptsMouseClicks (false, false);
    startTimer (pollingMilliseconds);
}

VelmorStereoMeter::~VelmorStereoMeter() = default;

void VelmorStereoMeter::timerCallback()
{
    const auto& pair = processorRef.peakMeters[isInput ? 0 : 1];
    displayLeft = decayed (displayLeft, pair[0].load());
    displayRight = decayed (displayRight, pair[1].load());
    repaint();
}

void VelmorStereoMeter::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto x0 = 0.1f * width;
    const auto y0 = 0.04f * height;
    const auto innerWidth = std::max (width - 2.0f * x0, 0.0f);
    const auto innerHeight = std::max (height - 2.0f * y0, 0.0f);

    const auto columnWidth = innerWidth / 2.0f;
    const auto barWidth = std::max (columnWidth - 6.0f, 0.0f);
    const auto segmentHeight = (innerHeight - segmentGap * (segmentCount - 1)) / (float) segmentCount;
    const auto bottom = y0 + innerHeight;

    if (barWidth <= 0.0f || segmentHeight <= 0.0f)
        return;

    const auto levelColour = isInput ? teal : kestrune::colours::amber;
    const float values[] = { displayLeft, displayRight };

    for (int column = 0; column < 2; ++column)
    {
        const auto left = x0 + (float) column * columnWidth + 3.0f;
        const auto lit = litSegments (values[column]);

        for (int i = 0; i < segmentCount; ++i)
        {
            auto colour = i >= firstRedSegment ? red : levelColour;
            if (i >= lit)
                colour = colour.withAlpha (unlitAlpha);

            g.setColour (colour);
            g.fillRoundedRectangle (left, bottom - (float) (i + 1) * (segmentHeight + segmentGap), barWidth,
                                    segmentHeight, 1.0f);
        }
    }
}
