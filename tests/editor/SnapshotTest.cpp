// The window's look, held to reference pictures: an unintended visual change fails here.
// After an intended one, regenerate them (ninja make_editor_snapshots, then run it) and
// look at every picture before committing.

#include "EditorSnapshots.h"

#include "ImageComparison.h"

#include "theme/Palette.h"

#include <gtest/gtest.h>

using testing_support::looksTheSame;

namespace
{
juce::Image loadReference (const juce::String& name)
{
    return juce::ImageFileFormat::loadFrom (editor_snapshots::referenceFolder().getChildFile (name + ".png"));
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

TEST (EditorLooksComparison, CatchesAPanelInANeighbouringDarkColour)
{
    // The palette's nearest dark steps: the background against the panel bodies, and the
    // pressed-button ink against the outline ink (at most 4 apart in any channel).
    const auto actual = editor_snapshots::render ("fresh");
    for (const auto& [painted, instead] : { std::pair (theme::window, theme::ink90), std::pair (theme::ink80, theme::ink70) })
    {
        auto reference = loadReference ("fresh").createCopy();
        int replaced = 0;
        for (int y = 0; y < reference.getHeight(); ++y)
            for (int x = 0; x < reference.getWidth(); ++x)
                if (reference.getPixelAt (x, y) == painted)
                {
                    reference.setPixelAt (x, y, instead);
                    ++replaced;
                }
        ASSERT_GT (replaced, 0) << painted.toDisplayString (false) << " is in the picture";
        EXPECT_FALSE (looksTheSame (actual, reference)) << painted.toDisplayString (false) << " painted " << instead.toDisplayString (false);
    }
}
