// What the editor draws itself, behind its controls: background, ripple, title artwork,
// rule and drips, the three captioned panels and the live readout under the radar.

#include "PluginEditor.h"

#include "PluginProcessor.h"
#include "Readout.h"
#include "Units.h"
#include "theme/Fonts.h"
#include "theme/HandDrawn.h"
#include "theme/Palette.h"

namespace
{
const juce::String subtitle = "360" + units::degreeSign() + " motion panner";
const juce::String headphonesSubtitle = "360" + units::degreeSign() + " motion panner for headphones";
const juce::String monoSafeSubtitle = juce::String::fromUTF8 ("what \xe2\x80\x9c" "behind you\xe2\x80\x9d sounds like; safe to sum to mono");
const juce::String farEarSubtitle = "far-ear delay on: most real on headphones, combs when summed to mono";
const juce::String motionSubtitle = juce::String::fromUTF8 ("shape \xc3\x97 cycle, locked to the song position");
const juce::String measuredHeadSubtitle = "a measured head: outside yours on headphones, and behind it";
const juce::String pathSubtitle = "near and far, over and under: the path in space the motion runs along, and the room round it";

juce::Font kerned (juce::Font font, float kerning) { return font.withExtraKerningFactor (kerning); }

/** How far a panel's frame reaches past its rectangle: the shadow line, 4 pixels off,
    2 wide and wobbling by 1.4. */
constexpr int panelShadowReach = 8;

/** Where the two drips hang from the rule, splashes included. */
const juce::Rectangle<int> dripArea { 70, 56, 100, 64 };
} // namespace

void SpindrellaEditor::prepareArtwork()
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (kerned (theme::display (42.0f), 0.03f), "SPINDRELLA", 0.0f, 0.0f);
    juce::Path word;
    glyphs.createPath (word);
    word.applyTransform (juce::AffineTransform::scale (1.18f, 1.0f).translated (20.0f, 47.0f));

    titlePath = theme::liquify (word, 5, 2.2f, 1.6f);
    titleShadowPath = titlePath;
    titleShadowPath.applyTransform (juce::AffineTransform::translation (3.0f, 3.0f));
    rippleImage = theme::makeRipple (500, 9, 3);

}

void SpindrellaEditor::composeBackdrop()
{
    // The window colour with the ripple at its faint opacity, blended once: the radar, the
    // lane and the readout repaint over it 30 times a second.
    backdrop = juce::Image (juce::Image::RGB, getWidth(), getHeight(), false, juce::SoftwareImageType());
    juce::Graphics g (backdrop);
    g.fillAll (theme::window);
    const auto centre = radar.getBounds().toFloat().getCentre();
    g.setOpacity (0.085f);
    g.drawImageAt (rippleImage, static_cast<int> (centre.x) - rippleImage.getWidth() / 2,
                   static_cast<int> (centre.y) - rippleImage.getHeight() / 2);
}

void SpindrellaEditor::paint (juce::Graphics& g)
{
    g.drawImageAt (backdrop, 0, 0);

    // Everything below is static: skip what lies outside the region being repainted.
    if (g.clipRegionIntersects (titleShadowPath.getBounds().getUnion (titlePath.getBounds()).getSmallestIntegerContainer()))
    {
        g.setColour (theme::goldC);
        g.fillPath (titleShadowPath);
        g.setColour (theme::pink);
        g.fillPath (titlePath);
    }

    if (g.clipRegionIntersects ({ 226, 16, 200 + 120, 31 }))
    {
        g.setColour (theme::ink20);
        g.setFont (theme::serifItalic (15.0f));
        const auto& shownSubtitle = headControls != nullptr ? headphonesSubtitle : subtitle;
        g.drawText (shownSubtitle, 226, 16, 200, 30, juce::Justification::centredLeft, true);

        // The version starts ten pixels after the subtitle ends.
        juce::GlyphArrangement measured;
        measured.addLineOfText (theme::serifItalic (15.0f), shownSubtitle, 0.0f, 0.0f);
        const int subtitleWidth = static_cast<int> (std::ceil (measured.getBoundingBox (0, -1, true).getWidth()));
        g.setFont (kerned (theme::mono (10.0f), 0.1f));
        g.drawText (juce::String ("v") + processorRef.version(), 236 + subtitleWidth, 17, 80, 30,
                    juce::Justification::centredLeft, true);
    }

    const float w = static_cast<float> (getWidth());
    if (g.clipRegionIntersects ({ 0, 56, getWidth(), 5 }))
    {
        g.setColour (theme::goldC.withAlpha (0.7f));
        g.strokePath (theme::wobblyLine ({ 20.0f, 58.0f }, { w - 20.0f, 58.0f }, 19, 0.9f, 12.0f), juce::PathStrokeType (1.0f));
    }
    if (g.clipRegionIntersects (dripArea))
    {
        theme::drawDrip (g, 96.0f, 58.0f, 22.0f, theme::pink);
        theme::drawDrip (g, 131.0f, 58.0f, 38.0f, theme::pink);
    }

    // Fixed seeds, so the hand-drawn frames look the same on every repaint.
    int panelSeed = 100;
    auto drawPanel = [&g, &panelSeed] (juce::Rectangle<int> area, const juce::String& caption, const juce::String& text) {
        panelSeed += 7;
        if (! g.clipRegionIntersects (area.expanded (panelShadowReach)))
            return;
        theme::drawPanelFrame (g, area.toFloat(), panelSeed);
        g.setColour (theme::goldC);
        g.setFont (kerned (theme::monoSemi (10.0f), 0.22f));
        g.drawText (caption, area.getX() + 12, area.getY() + 6, 200, 14, juce::Justification::centredLeft, true);
        g.setColour (theme::ink20);
        g.setFont (theme::serifItalic (13.0f));
        g.drawText (text, area.getX() + 12, area.getY() + 5, area.getWidth() - 24, 16, juce::Justification::centredRight, true);
    };
    drawPanel (motionPanel, "MOTION", motionSubtitle);
    drawPanel (patternPanel, "PATTERN", {});
    if (pathControls != nullptr)
        drawPanel (pathPanel, "PATH & ROOM", pathSubtitle);
    if (headControls != nullptr)
        drawPanel (tonePanel, "TONE & HEAD", measuredHeadSubtitle);
    else
        drawPanel (tonePanel, "TONE", lastMonoSafe ? monoSafeSubtitle : farEarSubtitle);

    if (g.clipRegionIntersects (readoutArea))
        paintReadout (g);
}

void SpindrellaEditor::paintReadout (juce::Graphics& g) const
{
    const auto& r = readoutArea;
    const float angle = processorRef.getEngine().uiAngle.load();
    const auto params = processorRef.readParams();
    const auto readout = makeReadout (angle, params, processorRef.hostBpm.load(), processorRef.hostBeatsPerBar.load(),
                                      processorRef.hostPlaying.load());

    g.setColour (theme::paper);
    g.setFont (theme::display (30.0f));
    g.drawText (readout.angle, r.getX(), r.getY() - 2, 90, 34, juce::Justification::centredLeft, true);

    const auto small = kerned (theme::mono (9.5f), 0.1f);
    g.setColour (theme::ink20);
    g.setFont (small);
    g.drawText (readout.line1, r.getX() + 96, r.getY() + 2, r.getWidth() - 96, 14, juce::Justification::centredLeft, true);
    g.setColour (readout.locked ? theme::pink : theme::ink20);
    g.drawText (readout.status, r.getX() + 96, r.getY() + 17, r.getWidth() - 96, 14, juce::Justification::centredLeft, true);

    g.setColour (theme::ink20);
    g.setFont (theme::serifItalic (13.0f));
    g.drawText ("drag on the ring to aim", r.getX(), r.getY() + 36, r.getWidth(), 16, juce::Justification::centredLeft, true);
}
