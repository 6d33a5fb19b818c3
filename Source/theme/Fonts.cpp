#include "Fonts.h"

#include "BinaryData.h"

namespace theme
{
namespace
{
    juce::Font fontOf (juce::Typeface::Ptr typeface, float height)
    {
        return juce::Font (juce::FontOptions (typeface)).withHeight (height);
    }
} // namespace

juce::Typeface::Ptr tfMono()
{
    static const juce::Typeface::Ptr typeface = juce::Typeface::createSystemTypefaceFor (
        BinaryData::SpaceMonoRegular_ttf, static_cast<size_t> (BinaryData::SpaceMonoRegular_ttfSize));
    return typeface;
}

juce::Typeface::Ptr tfMonoSemi()
{
    static const juce::Typeface::Ptr typeface = juce::Typeface::createSystemTypefaceFor (
        BinaryData::SpaceMonoBold_ttf, static_cast<size_t> (BinaryData::SpaceMonoBold_ttfSize));
    return typeface;
}

juce::Typeface::Ptr tfDisplay()
{
    static const juce::Typeface::Ptr typeface = juce::Typeface::createSystemTypefaceFor (
        BinaryData::AntonRegular_ttf, static_cast<size_t> (BinaryData::AntonRegular_ttfSize));
    return typeface;
}

juce::Typeface::Ptr tfSerifItalic()
{
    static const juce::Typeface::Ptr typeface = juce::Typeface::createSystemTypefaceFor (
        BinaryData::BarlowCondensedItalic_ttf, static_cast<size_t> (BinaryData::BarlowCondensedItalic_ttfSize));
    return typeface;
}

juce::Font mono (float height) { return fontOf (tfMono(), height); }
juce::Font monoSemi (float height) { return fontOf (tfMonoSemi(), height); }
juce::Font display (float height) { return fontOf (tfDisplay(), height); }
juce::Font serifItalic (float height) { return fontOf (tfSerifItalic(), height); }
} // namespace theme
