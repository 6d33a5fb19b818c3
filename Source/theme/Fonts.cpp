#include "Fonts.h"

#include "BinaryData.h"

namespace theme
{
namespace
{
    juce::Typeface::Ptr embedded (const char* data, int size)
    {
        return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
    }

    juce::Font fontOf (juce::Typeface::Ptr typeface, float height)
    {
        return juce::Font (juce::FontOptions (typeface)).withHeight (height);
    }
} // namespace

juce::Typeface::Ptr tfMono()
{
    static const auto typeface = embedded (BinaryData::SpaceMonoRegular_ttf, BinaryData::SpaceMonoRegular_ttfSize);
    return typeface;
}

juce::Typeface::Ptr tfMonoSemi()
{
    static const auto typeface = embedded (BinaryData::SpaceMonoBold_ttf, BinaryData::SpaceMonoBold_ttfSize);
    return typeface;
}

juce::Typeface::Ptr tfDisplay()
{
    static const auto typeface = embedded (BinaryData::AntonRegular_ttf, BinaryData::AntonRegular_ttfSize);
    return typeface;
}

juce::Typeface::Ptr tfSerifItalic()
{
    static const auto typeface = embedded (BinaryData::BarlowCondensedItalic_ttf, BinaryData::BarlowCondensedItalic_ttfSize);
    return typeface;
}

juce::Font mono (float height) { return fontOf (tfMono(), height); }
juce::Font monoSemi (float height) { return fontOf (tfMonoSemi(), height); }
juce::Font display (float height) { return fontOf (tfDisplay(), height); }
juce::Font serifItalic (float height) { return fontOf (tfSerifItalic(), height); }
} // namespace theme
