/*
 * Draws a two-panel picture of an impulse response into an RGB image: the energy decay curve with
 * its T30 fit and nominal line above, and a log-frequency spectrogram with its level scale bar
 * below. decayPlotLayout turns the image size into rectangles scaled against a 1200 × 800
 * reference. drawDecayPlot uses those rectangles for the title and facts, then for each panel in
 * turn. The spectrogram is written pixel by pixel straight into the image's bitmap, so it needs
 * the image as well as its Graphics, while everything else is drawn through Graphics calls on top.
 */
#include "DecayPlot.h"

#include <array>
#include <cmath>

namespace kestrune::render
{
namespace
{
// Colours of the panels, grid and text; the data colours come from plotcolours.
const juce::Colour panelColour { 0xff181c23 };
const juce::Colour gridColour { 0xff2a303b };
const juce::Colour axisColour { 0xff4a5261 };
const juce::Colour titleColour { 0xffeef1f6 };
const juce::Colour textColour { 0xffa7afbd };
const juce::Colour dimTextColour { 0xff767f8e };

// Spectrogram colours from quiet to loud: dark blue through plum and amber to white.
constexpr std::array<std::pair<float, juce::uint32>, 6> colourMapStops { {
    { 0.0f, 0xff05071a },
    { 0.22f, 0xff0d2160 },
    { 0.45f, 0xff5a2f7a },
    { 0.68f, 0xffd9682a },
    { 0.85f, 0xffffb347 },
    { 1.0f, 0xffffffff },
} };

// Band sizes in pixels, each already multiplied by scale.
struct Metrics
{
    float scale;
    float margin, titleHeight, leftAxis, rightSpace, headingHeight, bottomAxis, panelGap;
};

Metrics metricsFor (int width, int height)
{
    // Below about 0.8 the labels would get too small to read; the data areas shrink instead.
    const auto scale = juce::jmax (0.8f, juce::jmin ((float) width / 1200.0f, (float) height / 800.0f));
    // E.g. 2400 × 1600 gives scale 2, so a 40-pixel margin and a 92-pixel title band; 600 × 400
    // gives 0.5, raised to 0.8, so a 16-pixel margin.
    return { scale, 20.0f * scale, 46.0f * scale, 66.0f * scale, 100.0f * scale, 28.0f * scale, 46.0f * scale, 12.0f * scale };
}

juce::Font fontOf (float height, bool bold = false) { return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain); }

// Measures the drawn width of text by laying it out as glyphs; the legend box and the title
// trimming depend on it.
float textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

juce::String secondsLabel (double seconds) { return juce::String (seconds, 2) + " s"; }

// Tick spacing of 1, 2 or 5 times a power of ten giving at most about maxTicks divisions.
double niceStep (double span, int maxTicks)
{
    // E.g. span 7.3 and 4 ticks: raw is 1.825, power is 1, and 2 is the first multiple not below
    // raw, so the step is 2.
    const auto raw = span / juce::jmax (1, maxTicks);
    const auto power = std::pow (10.0, std::floor (std::log10 (raw)));
    for (auto multiple : { 1.0, 2.0, 5.0, 10.0 })
        if (multiple * power >= raw)
            return multiple * power;
    return 10.0 * power;
}

juce::String tickLabel (double value, double step)
{
    // Decimals follow the step: 0.2 gives one decimal, 0.05 two, and a step of 1 or more none.
    const auto decimals = step >= 1.0 ? 0 : step >= 0.1 ? 1
                                        : step >= 0.01  ? 2
                                                        : 3;
    return juce::String (value, decimals);
}

juce::String hertzLabel (double hertz)
{
    // From 1000 Hz up the label is in kilohertz with a 'k' suffix; below that the hertz are
    // truncated to a whole number.
    return hertz >= 1000.0 ? juce::String (hertz / 1000.0) + "k" : juce::String ((int) hertz);
}

// Samples the gradient at 256 evenly spaced positions into an opaque lookup table: index 0 is the
// quietest colour, 255 the loudest.
std::array<juce::PixelRGB, 256> makeColourMap()
{
    juce::ColourGradient gradient;
    for (const auto& [position, argb] : colourMapStops)
        gradient.addColour (position, juce::Colour (argb));

    std::array<juce::PixelRGB, 256> map {};
    for (size_t i = 0; i < map.size(); ++i)
    {
        const auto colour = gradient.getColourAtPosition ((double) i / 255.0);
        map[i].setARGB (255, colour.getRed(), colour.getGreen(), colour.getBlue());
    }
    return map;
}

// Maps seconds to x across a panel and back: time 0 is the left edge and the full duration the
// right edge, e.g. a 1000-pixel width over 2 s puts 0.5 s at 250 pixels in.
class Mapping
{
public:
    Mapping (juce::Rectangle<int> area, double duration) : bounds (area.toFloat()), seconds (duration) {}

    float x (double time) const { return bounds.getX() + (float) (time / seconds) * bounds.getWidth(); }
    double timeAt (float pixelX) const { return (double) ((pixelX - bounds.getX()) / bounds.getWidth()) * seconds; }

    juce::Rectangle<float> bounds;
    double seconds;
};

// Draws grid lines and labels at multiples of one step from 0 to the panel's duration, aiming for
// one label per 90 scaled pixels and at least 2 divisions.
void drawTimeAxis (juce::Graphics& g, const Mapping& map, juce::Colour grid, float scale)
{
    const auto step = niceStep (map.seconds, juce::jmax (2, (int) (map.bounds.getWidth() / (90.0f * scale))));
    g.setFont (fontOf (12.5f * scale));

    for (int i = 0;; ++i)
    {
        const auto t = i * step;
        // The tolerance keeps a tick that lands exactly on the end, which rounding in i * step
        // could push just past it.
        if (t > map.seconds * (1.0 + 1e-9))
            break;
        const auto x = map.x (t);
        g.setColour (grid);
        g.drawVerticalLine (juce::roundToInt (x), map.bounds.getY(), map.bounds.getBottom());
        g.setColour (textColour);
        g.drawText (tickLabel (t, step), juce::Rectangle<float> (x - 40.0f * scale, map.bounds.getBottom() + 4.0f * scale, 80.0f * scale, 16.0f * scale),
                    juce::Justification::centredTop, false);
    }

    g.setColour (dimTextColour);
    g.drawText ("Time (s)", juce::Rectangle<float> (map.bounds.getX(), map.bounds.getBottom() + 22.0f * scale, map.bounds.getWidth(), 18.0f * scale),
                juce::Justification::centred, false);
}

// Turns the drawing a quarter-turn counter-clockwise about (x, panel centre), so the text reads
// bottom to top beside the axis; the saved state undoes the turn on return.
void drawVerticalTitle (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float x, float scale)
{
    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, x, area.getCentreY()));
    g.setColour (dimTextColour);
    g.setFont (fontOf (12.5f * scale));
    // The box is as wide as the panel is tall and centred on the pivot, so once turned it spans
    // the panel's height.
    g.drawText (text, juce::Rectangle<float> (x - area.getHeight() / 2.0f, area.getCentreY() - 8.0f * scale, area.getHeight(), 16.0f * scale),
                juce::Justification::centred, false);
}

// Puts the heading in the band above the panel, its box ending 6 scaled pixels above the panel's
// top.
void drawHeading (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, float scale)
{
    g.setColour (titleColour.withAlpha (0.85f));
    g.setFont (fontOf (14.0f * scale, true));
    g.drawText (text, area.getX(), area.getY() - (int) (26.0f * scale), area.getWidth(), (int) (20.0f * scale), juce::Justification::bottomLeft, false);
}

// One legend row; with showLine false no sample line is drawn and the text is dimmed, as for 'T30
// not reached'.
struct LegendEntry
{
    juce::String text;
    juce::Colour colour;
    bool dashed;
    bool showLine;
};

// Sizes a box to the widest entry, pins it 12 scaled pixels in from the panel's top right corner,
// and draws one row per entry: a line sample, then its text.
void drawLegend (juce::Graphics& g, juce::Rectangle<float> area, const std::vector<LegendEntry>& entries, float scale)
{
    const auto font = fontOf (14.0f * scale);
    const auto rowHeight = 22.0f * scale;
    const auto sampleWidth = 28.0f * scale;
    const auto padding = 10.0f * scale;

    float widest = 0.0f;
    for (const auto& entry : entries)
        widest = juce::jmax (widest, textWidth (font, entry.text));

    const auto boxWidth = padding * 2.0f + sampleWidth + 8.0f * scale + widest;
    // The last row needs no gap below it, hence the 4 scaled pixels taken off.
    const auto boxHeight = padding * 2.0f + rowHeight * (float) entries.size() - 4.0f * scale;
    const juce::Rectangle<float> box (area.getRight() - boxWidth - 12.0f * scale, area.getY() + 12.0f * scale, boxWidth, boxHeight);

    // Nearly opaque, so curves behind the legend stay faintly visible.
    g.setColour (plotcolours::background.withAlpha (0.88f));
    g.fillRoundedRectangle (box, 6.0f * scale);
    g.setColour (axisColour);
    g.drawRoundedRectangle (box, 6.0f * scale, 1.0f);

    g.setFont (font);
    auto y = box.getY() + padding;
    for (const auto& entry : entries)
    {
        const auto midY = y + (rowHeight - 4.0f * scale) / 2.0f;
        const juce::Line<float> sample (box.getX() + padding, midY, box.getX() + padding + sampleWidth, midY);
        g.setColour (entry.colour);
        if (entry.showLine)
        {
            if (entry.dashed)
            {
                const float dashes[] = { 6.0f * scale, 4.0f * scale };
                g.drawDashedLine (sample, dashes, 2, 2.0f * scale);
            }
            else
            {
                g.drawLine (sample, 2.5f * scale);
            }
        }
        g.setColour (entry.showLine ? titleColour : dimTextColour);
        g.drawText (entry.text, juce::Rectangle<float> (sample.getEndX() + 8.0f * scale, y, widest + 4.0f, rowHeight - 4.0f * scale),
                    juce::Justification::centredLeft, false);
        y += rowHeight;
    }
}

// Draws the decay panel in layers, each over the last: grid and labels, the wash under the curve,
// the extended fit, the nominal line, the curve, the fitted stretch, then the legend and frame.
void drawDecayPanel (juce::Graphics& g, const DecayPlotLayout& layout, const EnergyDecay& decay, const DecayPlotInfo& info,
                     double duration, float scale)
{
    const auto area = layout.decayArea;
    const Mapping map (area, duration);
    // Maps 0 dB to the panel's top and decayPlotBottomDecibels to its bottom, linearly.
    const auto y = [&] (double decibels) { return (float) area.getY() + (float) (decibels / decayPlotBottomDecibels) * (float) area.getHeight(); };

    drawHeading (g, area, "Energy decay", scale);
    g.setColour (panelColour);
    g.fillRect (area);

    // Grid every 10 dB; labels every 20 dB when the rows get too close for them.
    const auto labelStep = (float) area.getHeight() / 9.0f < 24.0f * scale ? 20 : 10;
    g.setFont (fontOf (12.5f * scale));
    for (int level = 0; level >= (int) decayPlotBottomDecibels; level -= 10)
    {
        const auto rowY = y (level);
        // The -60 dB row, the level the decay time is counted to, gets the brighter axis colour.
        g.setColour (level == -60 ? axisColour : gridColour);
        g.drawHorizontalLine (juce::roundToInt (rowY), (float) area.getX(), (float) area.getRight());
        if (level % labelStep != 0)
            continue;
        g.setColour (textColour);
        g.drawText (juce::String (level), juce::Rectangle<float> ((float) area.getX() - 48.0f * scale, rowY - 8.0f * scale, 40.0f * scale, 16.0f * scale),
                    juce::Justification::centredRight, false);
    }
    drawTimeAxis (g, map, gridColour, scale);
    drawVerticalTitle (g, "Level (dB)", area.toFloat(), (float) area.getX() - 56.0f * scale, scale);

    // Without samples or a rate there is no curve; without a positive T30 the fit is skipped and
    // its legend row dimmed.
    const auto haveCurve = ! decay.decibels.empty() && decay.sampleRate > 0.0;
    const auto haveFit = haveCurve && decay.t30Seconds > 0.0;
    const auto curveWidth = juce::jmax (2.0f, 2.4f * scale);

    // The curve only falls, so evenly spaced points at twice the pixel density follow it closely.
    juce::Path curve;
    if (haveCurve)
    {
        const auto numSamples = decay.decibels.size();
        // Up to two points per pixel plus one, but never more points than samples: e.g. 500 pixels
        // wide and 48000 samples gives 1001 points, about 48 samples apart.
        const auto numPoints = juce::jmin (numSamples, (size_t) area.getWidth() * 2 + 1);
        for (size_t p = 0; p < numPoints; ++p)
        {
            // Integer steps spread the points from the first sample to the last inclusive.
            const auto index = numPoints > 1 ? p * (numSamples - 1) / (numPoints - 1) : 0;
            // Levels are held at 20 dB below the panel's bottom, so the -200 dB floor of a silent
            // tail does not send the path far off; the clip hides what lies below.
            const auto level = juce::jmax ((double) decay.decibels[index], decayPlotBottomDecibels - 20.0);
            const juce::Point<float> point (map.x ((double) index / decay.sampleRate), y (level));
            if (p == 0)
                curve.startNewSubPath (point);
            else
                curve.lineTo (point);
        }
    }

    // The fit falls 60 dB per T30, so slope is in dB per second, e.g. a T30 of 2 s gives -30 dB/s.
    const auto slope = haveFit ? -60.0 / decay.t30Seconds : 0.0;
    const auto fitLevelAt = [&] (double t) { return decay.fitDecibelsAtZero + slope * t; };

    std::vector<LegendEntry> legend { { "energy decay", plotcolours::decayCurve, false, true } };
    legend.push_back (haveFit ? LegendEntry { "T30 " + secondsLabel (decay.t30Seconds), plotcolours::fittedLine, false, true }
                              : LegendEntry { "T30 not reached", plotcolours::fittedLine, false, false });
    {
        // The clip keeps the wash, lines and curve inside the panel; it is lifted again before the
        // legend and frame.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (area);

        if (haveCurve)
        {
            // A faint wash under the curve makes the decaying energy read as an area.
            auto wash = curve;
            // Drops from the curve's last point to the panel's bottom and back along it to the
            // first point's x, enclosing the area under the curve.
            wash.lineTo (curve.getCurrentPosition().withY ((float) area.getBottom()));
            wash.lineTo (curve.getBounds().getX(), (float) area.getBottom());
            wash.closeSubPath();
            g.setGradientFill (juce::ColourGradient (plotcolours::decayCurve.withAlpha (0.16f), 0.0f, (float) area.getY(),
                                                     plotcolours::decayCurve.withAlpha (0.02f), 0.0f, (float) area.getBottom(), false));
            g.fillPath (wash);
        }

        if (haveFit)
        {
            // The fitted line extended across the panel, faint where it was not fitted.
            const auto lineStart = juce::jmax (0.0, -decay.fitDecibelsAtZero / slope);
            const auto lineEnd = (decayPlotBottomDecibels - decay.fitDecibelsAtZero) / slope;
            g.setColour (plotcolours::fittedLine.withAlpha (0.45f));
            g.drawLine ({ map.x (lineStart), y (fitLevelAt (lineStart)), map.x (lineEnd), y (fitLevelAt (lineEnd)) }, 1.5f * scale);
        }

        // The nominal decay: 60 dB down over the decay time, starting after the pre-delay.
        if (info.nominalDecaySeconds > 0.0)
        {
            const auto start = juce::jmax (0.0, info.predelaySeconds);
            // The line reaches the panel's bottom, so the decay time is scaled by the panel's span
            // over 60 dB, e.g. a -90 dB bottom and a 2 s decay end 3 s after the pre-delay.
            const auto end = start + info.nominalDecaySeconds * (-decayPlotBottomDecibels / 60.0);
            const float dashes[] = { 9.0f * scale, 6.0f * scale };
            g.setColour (plotcolours::nominalLine);
            g.drawDashedLine ({ map.x (start), y (0.0), map.x (end), y (decayPlotBottomDecibels) }, dashes, 2, 1.8f * scale);
            // Added only when a nominal decay is given, after the curve and T30 rows.
            legend.push_back ({ "nominal " + secondsLabel (info.nominalDecaySeconds), plotcolours::nominalLine, true, true });
        }

        if (haveCurve)
        {
            g.setColour (plotcolours::decayCurve);
            g.strokePath (curve, juce::PathStrokeType (curveWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        if (haveFit)
        {
            // Over the curve, so the stretch the fit used reads as a mark on it.
            g.setColour (plotcolours::fittedLine);
            // Uses the fitted line's own levels at the fit's ends, not the curve's, with a dot at
            // each end.
            const juce::Line<float> fitted (map.x (decay.fitStartSeconds), y (fitLevelAt (decay.fitStartSeconds)),
                                            map.x (decay.fitEndSeconds), y (fitLevelAt (decay.fitEndSeconds)));
            g.drawLine (fitted, 2.0f * scale);
            for (auto end : { fitted.getStart(), fitted.getEnd() })
                g.fillEllipse (juce::Rectangle<float> (7.0f * scale, 7.0f * scale).withCentre (end));
        }
    }

    // Drawn after the clip is lifted, on top of everything in the panel.
    drawLegend (g, area.toFloat(), legend, scale);

    g.setColour (axisColour);
    g.drawRect (area, 1);
}

// Fills the spectrogram area pixel by pixel on a log frequency axis from spectrogramLowestHertz up
// to Nyquist, then draws the frequency grid, the time axis and the scale bar with its labels.
void drawSpectrogramPanel (juce::Graphics& g, juce::Image& image, const DecayPlotLayout& layout, const Spectrogram& spectrogram,
                           double sampleRate, double duration, float scale)
{
    const auto area = layout.spectrogramArea;
    const Mapping map (area, duration);
    // Without a sample rate, Nyquist comes from the top bin; when it is not above twice the lowest
    // frequency, 24000 Hz is used so the log axis still spans a range.
    const auto nyquist = sampleRate > 0.0 ? sampleRate / 2.0 : (spectrogram.numBins - 1) * spectrogram.hertzPerBin;
    const auto top = nyquist > spectrogramLowestHertz * 2.0 ? nyquist : 24000.0;
    // octaves holds the natural log of the frequency ratio; hertzAt and rowOf both use it, so they
    // are exact inverses mapping rows to frequencies and back, with the bottom edge at
    // spectrogramLowestHertz and the top at top.
    const auto octaves = std::log (top / spectrogramLowestHertz);
    const auto hertzAt = [&] (double rowFromBottom) { return spectrogramLowestHertz * std::exp (octaves * rowFromBottom / area.getHeight()); };
    const auto rowOf = [&] (double hertz) { return (float) area.getBottom() - (float) (std::log (hertz / spectrogramLowestHertz) / octaves) * (float) area.getHeight(); };

    drawHeading (g, area, "Spectrogram", scale);

    // Built once, on first use, and shared by every later call.
    static const auto colourMap = makeColourMap();
    const auto colourFor = [&] (float decibels) {
        // 0 dB maps to the last colour, -spectrogramRangeDecibels or lower to the first, and
        // levels between them linearly.
        const auto position = juce::jlimit (0.0, 1.0, 1.0 + decibels / spectrogramRangeDecibels);
        return colourMap[(size_t) juce::roundToInt (position * 255.0)];
    };

    {
        // Writes straight into the image's pixels, which is why the image is RGB; the bitmap
        // access ends with this block, before the grid and labels are drawn over it.
        juce::Image::BitmapData pixels (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(), juce::Image::BitmapData::writeOnly);
        // Any mismatch between the stated size and the data fills the panel with the quietest
        // colour.
        const auto haveData = spectrogram.numFrames > 0 && spectrogram.numBins > 1 && spectrogram.secondsPerFrame > 0.0
                              && spectrogram.hertzPerBin > 0.0 && spectrogram.decibels.size() == (size_t) spectrogram.numFrames * (size_t) spectrogram.numBins;

        // Each column is the loudest of the frames it covers (or the nearest two blended); each row
        // the loudest of the bins it covers, so narrow lines stay visible at any size.
        std::vector<float> column ((size_t) juce::jmax (0, spectrogram.numBins), -spectrogramRangeDecibels * 2.0f);
        for (int px = 0; px < area.getWidth(); ++px)
        {
            if (haveData)
            {
                // The pixel's span in frames, rounded to the nearest frame at each edge: e.g.
                // frames 2.3 to 5.7 take the loudest of frames 2 to 5, while 2.3 to 2.4 leaves
                // last below first and blends instead.
                const auto fromFrame = map.timeAt ((float) (area.getX() + px)) / spectrogram.secondsPerFrame;
                const auto toFrame = map.timeAt ((float) (area.getX() + px + 1)) / spectrogram.secondsPerFrame;
                const auto first = juce::jlimit (0, spectrogram.numFrames - 1, (int) std::floor (fromFrame + 0.5));
                const auto last = juce::jlimit (0, spectrogram.numFrames - 1, (int) std::floor (toFrame + 0.5) - 1);
                for (int bin = 0; bin < spectrogram.numBins; ++bin)
                {
                    if (last >= first)
                    {
                        auto loudest = spectrogram.at (first, bin);
                        for (int f = first + 1; f <= last; ++f)
                            loudest = juce::jmax (loudest, spectrogram.at (f, bin));
                        column[(size_t) bin] = loudest;
                    }
                    else
                    {
                        // Blends the two frames around the pixel's middle, clamped so upper never
                        // passes the last frame; with a single frame both are frame 0.
                        const auto centre = juce::jlimit (0.0, (double) spectrogram.numFrames - 1.0, 0.5 * (fromFrame + toFrame));
                        const auto lower = juce::jmax (0, juce::jmin ((int) centre, spectrogram.numFrames - 2));
                        const auto upper = juce::jmin (lower + 1, spectrogram.numFrames - 1);
                        const auto blend = (float) (centre - lower);
                        column[(size_t) bin] = spectrogram.at (lower, bin) + blend * (spectrogram.at (upper, bin) - spectrogram.at (lower, bin));
                    }
                }
            }

            for (int py = 0; py < area.getHeight(); ++py)
            {
                auto* pixel = reinterpret_cast<juce::PixelRGB*> (pixels.getPixelPointer (px, py));
                if (! haveData)
                {
                    *pixel = colourMap[0];
                    continue;
                }

                // Bitmap row 0 is the top, so rows are counted from the bottom to get rising
                // frequency.
                const auto rowFromBottom = (double) (area.getHeight() - 1 - py);
                const auto lowBin = hertzAt (rowFromBottom) / spectrogram.hertzPerBin;
                const auto highBin = hertzAt (rowFromBottom + 1.0) / spectrogram.hertzPerBin;
                const auto maxBin = spectrogram.numBins - 1;

                float value;
                // A row spanning at least one whole bin takes the loudest bin inside it, e.g. bins
                // 10.2 to 13.7 take bins 11 to 13; a narrower row blends the two bins nearest its
                // centre.
                if (highBin - lowBin >= 1.0)
                {
                    const auto from = juce::jlimit (0, maxBin, (int) std::ceil (lowBin));
                    const auto to = juce::jlimit (0, maxBin, (int) std::floor (highBin));
                    value = column[(size_t) from];
                    for (int b = from + 1; b <= to; ++b)
                        value = juce::jmax (value, column[(size_t) b]);
                }
                else
                {
                    const auto centre = juce::jlimit (0.0, (double) maxBin, 0.5 * (lowBin + highBin));
                    // haveData requires at least two bins, so maxBin is at least 1 and lower + 1
                    // stays in range.
                    const auto lower = juce::jmin ((int) centre, maxBin - 1);
                    const auto blend = (float) (centre - lower);
                    value = column[(size_t) lower] + blend * (column[(size_t) lower + 1] - column[(size_t) lower]);
                }
                *pixel = colourFor (value);
            }
        }
    }

    g.setFont (fontOf (12.5f * scale));
    // Grid lines at 1, 2 and 5 times powers of ten, stopping at the first one above the axis's
    // top.
    for (auto hertz : { 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0, 50000.0, 100000.0 })
    {
        if (hertz > top * 1.001)
            break;
        const auto rowY = rowOf (hertz);
        g.setColour (juce::Colours::white.withAlpha (0.14f));
        g.drawHorizontalLine (juce::roundToInt (rowY), (float) area.getX(), (float) area.getRight());
        g.setColour (textColour);
        g.drawText (hertzLabel (hertz), juce::Rectangle<float> ((float) area.getX() - 48.0f * scale, rowY - 8.0f * scale, 40.0f * scale, 16.0f * scale),
                    juce::Justification::centredRight, false);
    }
    drawTimeAxis (g, map, juce::Colours::white.withAlpha (0.14f), scale);
    drawVerticalTitle (g, "Frequency (Hz)", area.toFloat(), (float) area.getX() - 56.0f * scale, scale);

    g.setColour (axisColour);
    g.drawRect (area, 1);

    // Scale bar with the loudest bin at its top.
    const auto bar = layout.scaleBar;
    for (int py = 0; py < bar.getHeight(); ++py)
    {
        // The top row is 0 dB and the bottom row -spectrogramRangeDecibels, the same mapping
        // colourFor uses, so the bar shows the panel's whole colour range.
        const auto decibels = (float) (-spectrogramRangeDecibels * py / juce::jmax (1, bar.getHeight() - 1));
        const auto c = colourFor (decibels);
        g.setColour (juce::Colour (c.getRed(), c.getGreen(), c.getBlue()));
        g.fillRect (bar.getX(), bar.getY() + py, bar.getWidth(), 1);
    }
    g.setColour (axisColour);
    g.drawRect (bar, 1);

    g.setFont (fontOf (12.0f * scale));
    // A label every 20 dB down the bar; only the 0 label carries the unit.
    for (int level = 0; level >= -(int) spectrogramRangeDecibels; level -= 20)
    {
        const auto rowY = (float) bar.getY() + (float) (-level / spectrogramRangeDecibels) * (float) (bar.getHeight() - 1);
        g.setColour (axisColour);
        g.drawHorizontalLine (juce::roundToInt (rowY), (float) bar.getRight(), (float) bar.getRight() + 4.0f * scale);
        g.setColour (textColour);
        g.drawText (juce::String (level) + (level == 0 ? " dB" : ""),
                    juce::Rectangle<float> ((float) bar.getRight() + 7.0f * scale, rowY - 8.0f * scale, 60.0f * scale, 16.0f * scale),
                    juce::Justification::centredLeft, false);
    }
}
}   // namespace

// Stacks inside the margin the title band, then for each panel a heading band, its data area and a
// time-axis band, with a gap between the panels; the data height left over is split, the decay
// panel taking the rounded half. E.g. at 1200 × 800 the data height is 780 - 66 - 148 - 12 = 554,
// so the decay panel is 277 pixels tall from y 94, and both panels are 994 wide from x 86.
DecayPlotLayout decayPlotLayout (int width, int height)
{
    const auto m = metricsFor (width, height);
    const auto full = juce::Rectangle<float> ((float) width, (float) height).reduced (m.margin);

    DecayPlotLayout layout;
    layout.title = full.withHeight (m.titleHeight).toNearestInt();

    const auto left = full.getX() + m.leftAxis;
    const auto right = full.getRight() - m.rightSpace;
    const auto panelsTop = full.getY() + m.titleHeight;
    // Kept at 2 pixels or more, so even a tiny image gives each panel a data area 1 pixel tall.
    const auto dataHeight = juce::jmax (2.0f, full.getBottom() - panelsTop - 2.0f * (m.headingHeight + m.bottomAxis) - m.panelGap);
    const auto decayHeight = std::round (dataHeight * 0.5f);

    const auto decayTop = panelsTop + m.headingHeight;
    layout.decayArea = juce::Rectangle<float> (left, decayTop, right - left, decayHeight).toNearestInt();

    const auto spectrogramTop = decayTop + decayHeight + m.bottomAxis + m.panelGap + m.headingHeight;
    layout.spectrogramArea = juce::Rectangle<float> (left, spectrogramTop, right - left, dataHeight - decayHeight).toNearestInt();

    // The scale bar sits in the space right of the spectrogram, as tall as it.
    layout.scaleBar = juce::Rectangle<float> (right + 18.0f * m.scale, spectrogramTop, 14.0f * m.scale, dataHeight - decayHeight).toNearestInt();
    return layout;
}

// Returns a null image for a non-positive size. The sample rate and duration fall back from the
// decay to the spectrogram, and the duration finally to 1 s, so either measurement alone can be
// plotted.
juce::Image drawDecayPlot (const EnergyDecay& decay, const Spectrogram& spectrogram, const DecayPlotInfo& info, int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};

    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (plotcolours::background);

    const auto layout = decayPlotLayout (width, height);
    const auto m = metricsFor (width, height);

    // Recovers the rate from the spectrogram's bins, e.g. 46.875 Hz per bin × 2 × 512 gives 48000.
    const auto sampleRate = decay.sampleRate > 0.0 ? decay.sampleRate : spectrogram.hertzPerBin * 2.0 * (spectrogram.numBins - 1);
    auto duration = decay.sampleRate > 0.0 ? (double) decay.decibels.size() / decay.sampleRate : 0.0;
    if (duration <= 0.0)
        duration = spectrogram.numFrames * spectrogram.secondsPerFrame;
    if (duration <= 0.0)
        duration = 1.0;

    juce::StringArray facts;
    if (sampleRate > 0.0)
        facts.add (juce::String (sampleRate / 1000.0, sampleRate == std::floor (sampleRate / 1000.0) * 1000.0 ? 0 : 1) + " kHz");
    facts.add (secondsLabel (duration) + " long");
    if (info.predelaySeconds > 0.0)
        facts.add ("pre-delay " + juce::String (info.predelaySeconds * 1000.0, 0) + " ms");
    const auto factsText = facts.joinIntoString (juce::String (juce::CharPointer_UTF8 ("   \xc2\xb7   ")));
    const auto factsFont = fontOf (14.0f * m.scale);
    g.setColour (dimTextColour);
    g.setFont (factsFont);
    // Drawn before the title so their measured width can be taken out of the title's space.
    g.drawText (factsText, layout.title, juce::Justification::centredRight, true);

    // A long title gives way to the facts rather than running into them.
    auto titleArea = layout.title.toFloat();
    titleArea.removeFromRight (textWidth (factsFont, factsText) + 24.0f * m.scale);
    g.setColour (titleColour);
    g.setFont (fontOf (21.0f * m.scale, true));
    g.drawText (info.title.isNotEmpty() ? info.title : juce::String ("Impulse response"), titleArea, juce::Justification::centredLeft, true);

    // The decay panel is drawn before the spectrogram, each in its own area from the layout.
    drawDecayPanel (g, layout, decay, info, duration, m.scale);
    drawSpectrogramPanel (g, image, layout, spectrogram, sampleRate, duration, m.scale);
    return image;
}
}   // namespace kestrune::render
