// The window's look, held to reference pictures: an unintended visual change fails here.
// After an intended one, regenerate them (ninja make_editor_snapshots, then run it) and
// look at every picture before committing.

#include "EditorSnapshots.h"

#include <gtest/gtest.h>

namespace
{
juce::Image loadReference (const juce::String& name)
{
    return juce::ImageFileFormat::loadFrom (editor_snapshots::referenceFolder().getChildFile (name + ".png"));
}

/** Pictures match when they have the same size and only a few pixels differ visibly;
    tiny rounding differences in anti-aliasing are tolerated. */
testing::AssertionResult looksTheSame (const juce::Image& actual, const juce::Image& reference)
{
    if (! reference.isValid())
        return testing::AssertionFailure() << "no reference picture";
    if (actual.getBounds() != reference.getBounds())
        return testing::AssertionFailure() << "size " << actual.getBounds().toString() << " instead of " << reference.getBounds().toString();

    constexpr int visible = 24;      // channel difference a viewer would notice
    constexpr int allowedPixels = 40; // out of half a million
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
} // namespace

class EditorLooks : public testing::TestWithParam<juce::String>
{
};

TEST_P (EditorLooks, AsInTheReferencePicture)
{
    EXPECT_TRUE (looksTheSame (editor_snapshots::render (GetParam()), loadReference (GetParam()))) << GetParam();
}

INSTANTIATE_TEST_SUITE_P (States, EditorLooks, testing::ValuesIn (editor_snapshots::stateNames()),
                          [] (const auto& info) { return info.param.replaceCharacter ('-', '_').toStdString(); });

TEST (EditorLooksComparison, CatchesAnAlteredReference)
{
    const auto actual = editor_snapshots::render ("fresh");
    auto reference = loadReference ("fresh").createCopy();
    ASSERT_TRUE (looksTheSame (actual, reference));

    {
        juce::Graphics g (reference);
        g.setColour (juce::Colours::white);
        g.fillRect (400, 300, 8, 8); // a small blemish in the draw lane
    }
    EXPECT_FALSE (looksTheSame (actual, reference));
    EXPECT_FALSE (looksTheSame (actual, reference.rescaled (430, 300)));
}
