// Not part of the build: draws the icon the desktop shows for the Standalone apps, in the
// window's hand-drawn style, into packaging/spindrella.png. Run it when the look changes.

#include "theme/Fonts.h"
#include "theme/HandDrawn.h"
#include "theme/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    constexpr int size = 256;
    juce::Image icon (juce::Image::ARGB, size, size, true);
    {
        juce::Graphics g (icon);
        const auto area = juce::Rectangle<float> (8.0f, 8.0f, size - 16.0f, size - 16.0f);
        g.setColour (theme::window);
        g.fillRoundedRectangle (area, 36.0f);
        g.setColour (theme::goldDim.withAlpha (0.7f));
        g.strokePath (theme::wobblyRect (area.reduced (14.0f), 7, 1.4f, 18.0f), juce::PathStrokeType (2.5f));

        // A source on its orbit around the head, its trail behind it.
        const auto centre = area.getCentre();
        constexpr float orbit = 78.0f;
        g.setColour (theme::ink20.withAlpha (0.55f));
        g.strokePath (theme::wobblyEllipse (centre.x, centre.y, orbit, 11, 1.2f, 64), juce::PathStrokeType (3.0f));
        theme::drawSpiralSun (g, centre.x, centre.y, 34.0f, theme::goldC);
        constexpr float source = 1.5f;
        for (int i = 0; i < 12; ++i) // the trail fades away from the source
        {
            juce::Path piece;
            const float from = source - 1.4f * float (i + 1) / 12.0f, to = source - 1.4f * float (i) / 12.0f;
            piece.addCentredArc (centre.x, centre.y, orbit, orbit, 0.0f, from, to, true);
            g.setColour (theme::pink.withAlpha (0.9f * (1.0f - float (i) / 12.0f)));
            g.strokePath (piece, juce::PathStrokeType (7.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
        }
        g.setColour (theme::pink);
        g.fillEllipse (juce::Rectangle<float> (32.0f, 32.0f).withCentre ({ centre.x + orbit * std::sin (source), centre.y - orbit * std::cos (source) }));
    }
    const juce::File target (SPINDRELLA_ICON_FILE);
    target.deleteFile();
    juce::FileOutputStream out (target);
    if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (icon, out))
    {
        std::cerr << "cannot write " << target.getFullPathName() << "\n";
        return 1;
    }
    std::cout << target.getFullPathName() << "\n";
    return 0;
}
