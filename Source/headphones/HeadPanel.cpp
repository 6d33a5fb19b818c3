#include "HeadPanel.h"

#include "Angles.h"
#include "HeadphoneProcessor.h"
#include "theme/Fonts.h"
#include "theme/HandDrawn.h"
#include "theme/Palette.h"

namespace
{
constexpr float ringDiameter = 84.0f;

juce::Font kerned (juce::Font font, float kerning) { return font.withExtraKerningFactor (kerning); }
} // namespace

HeadPanel::HeadPanel (HeadphoneProcessor& p) : processor (p)
{
    loadButton.setComponentID ("loadSofa");
    loadButton.onClick = [this] {
        chooser = std::make_unique<juce::FileChooser> ("A SOFA file (SimpleFreeFieldHRIR)", juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                                       "*.sofa;*.SOFA");
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safe = juce::Component::SafePointer<HeadPanel> (this)] (const juce::FileChooser& c) {
                                  if (safe != nullptr && c.getResult() != juce::File())
                                      safe->fileChosen (c.getResult());
                              });
    };
    defaultButton.setComponentID ("defaultSet");
    defaultButton.onClick = [this] {
        processor.useDefaultSet();
        refresh();
    };
    addAndMakeVisible (loadButton);
    addAndMakeVisible (defaultButton);
    setComponentID ("headPanel");
    startTimerHz (15);
}

HeadPanel::~HeadPanel()
{
    stopTimer();
}

void HeadPanel::fileChosen (const juce::File& file)
{
    processor.loadSofaFile (file);
    refresh();
}

juce::Rectangle<float> HeadPanel::ringArea() const
{
    return juce::Rectangle<float> (ringDiameter, ringDiameter).withCentre ({ 8.0f + ringDiameter / 2.0f, getHeight() / 2.0f });
}

void HeadPanel::resized()
{
    const int x = static_cast<int> (ringDiameter) + 26;
    loadButton.setBounds (x, getHeight() - 28, 112, 22);
    defaultButton.setBounds (x + 120, getHeight() - 28, 74, 22);
}

void HeadPanel::refresh()
{
    const auto info = processor.headInfo();
    const float angle = processor.getEngine().uiAngle.load();
    if (angle != shownAngle || info.name != shownName || info.problem != shownProblem || info.loading != shownLoading)
    {
        shownAngle = angle;
        shownName = info.name;
        shownProblem = info.problem;
        shownLoading = info.loading;
        defaultButton.setEnabled (! info.isDefault);
        repaint();
    }
}

void HeadPanel::paint (juce::Graphics& g)
{
    const auto info = processor.headInfo();
    const auto ring = ringArea();
    const auto centre = ring.getCentre();
    const float radius = ring.getWidth() / 2.0f;
    const auto at = [&centre] (float degrees, float r) {
        const float a = degrees * gyrix::degToRad;
        return juce::Point<float> (centre.x + r * std::sin (a), centre.y - r * std::cos (a));
    };

    // The ring, hand-drawn, with a dot per direction the set gives; the one nearest the
    // source lit, and the source's direction drawn in.
    g.setColour (theme::ink70);
    g.strokePath (theme::wobblyEllipse (centre.x, centre.y, radius, 41, 0.8f, 48), juce::PathStrokeType (1.0f));
    const float source = processor.getEngine().uiAngle.load();
    std::size_t nearest = 0;
    for (std::size_t d = 0; d < info.ringDegrees.size(); ++d)
        if (std::abs (gyrix::wrap180 (info.ringDegrees[d] - source)) < std::abs (gyrix::wrap180 (info.ringDegrees[nearest] - source)))
            nearest = d;
    g.setColour (theme::ink20);
    for (const float degrees : info.ringDegrees)
        g.fillEllipse (juce::Rectangle<float> (2.4f, 2.4f).withCentre (at (degrees, radius)));
    if (! info.ringDegrees.empty())
    {
        g.setColour (theme::pink);
        g.drawLine ({ centre, at (source, radius - 7.0f) }, 1.4f);
        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (at (info.ringDegrees[nearest], radius)));
    }
    g.setColour (theme::goldC);
    g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre (centre));
    g.setColour (theme::ink20);
    g.setFont (kerned (theme::mono (8.5f), 0.1f));
    g.drawText ("F", juce::Rectangle<float> (12.0f, 10.0f).withCentre (at (0.0f, radius - 10.0f)), juce::Justification::centred, false);

    // The set: its name, how many directions, and why a set asked for is not playing.
    const int x = static_cast<int> (ringDiameter) + 26, w = getWidth() - x;
    g.setColour (theme::paper);
    g.setFont (kerned (theme::monoSemi (11.0f), 0.08f));
    g.drawText (info.name, x, 6, w, 16, juce::Justification::centredLeft, true);
    g.setFont (theme::serifItalic (13.0f));
    if (info.loading)
    {
        g.setColour (theme::goldC);
        g.drawText (juce::String::fromUTF8 ("reading the file\xe2\x80\xa6"), x, 24, w, 32, juce::Justification::topLeft, true);
    }
    else if (info.problem.isNotEmpty())
    {
        g.setColour (theme::pink);
        g.drawFittedText (info.problem, x, 24, w, 32, juce::Justification::topLeft, 2, 0.9f);
    }
    else
    {
        g.setColour (theme::ink20);
        g.drawText (juce::String (static_cast<int> (info.ringDegrees.size())) + " directions on its ring; for headphones", x, 24, w, 16,
                    juce::Justification::centredLeft, true);
    }
}
