#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kestrune
{
// A plain font of the default typeface, made bold on request. The one place that knows how fonts are
// made, because JUCE 8 builds them from FontOptions and JUCE 7 has none.
inline juce::Font makeFont (float height, bool bold)
{
#if JUCE_MAJOR_VERSION >= 8
    juce::Font font { juce::FontOptions (height, juce::Font::plain) };
#else
    juce::Font font (height, juce::Font::plain);
#endif
    return bold ? font.withStyle (juce::Font::bold) : font;
}
}   // namespace kestrune
