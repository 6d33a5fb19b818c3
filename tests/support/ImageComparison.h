#pragma once

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

namespace testing_support
{
/** Pictures match when they have the same size and at most allowedPixels differ: a channel
    off by more than 2. The palette's closest dark steps are 4 apart, so a panel painted in
    a neighbouring colour fails; rounding in the renderer does not. */
inline testing::AssertionResult looksTheSame (const juce::Image& actual, const juce::Image& reference, int allowedPixels = 0)
{
    if (! reference.isValid())
        return testing::AssertionFailure() << "no reference picture";
    if (actual.getBounds() != reference.getBounds())
        return testing::AssertionFailure() << "size " << actual.getBounds().toString() << " instead of " << reference.getBounds().toString();

    constexpr int visible = 2;
    int differing = 0, largest = 0;
    juce::Point<int> first;
    const juce::Image::BitmapData a (actual, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (reference, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
        {
            const auto p = a.getPixelColour (x, y), q = b.getPixelColour (x, y);
            const int d = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                      std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
            largest = std::max (largest, d);
            if (d > visible && differing++ == 0)
                first = { x, y };
        }
    if (differing > allowedPixels)
        return testing::AssertionFailure() << differing << " pixels differ visibly, the first at " << first.toString()
                                           << " (largest channel difference " << largest << ")";
    return testing::AssertionSuccess();
}

/** Writes a picture as PNG, replacing the file; false if it cannot. */
inline bool savePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace testing_support
