#include "PathPanel.h"

#include "HeadphoneProcessor.h"
#include "PathGeometry.h"
#include "theme/Fonts.h"
#include "theme/Palette.h"

namespace
{
juce::String metres (double m)
{
    return juce::String (m, m < 10.0 ? 1 : 0) + " m";
}
} // namespace

PathPanel::PathPanel (HeadphoneProcessor& p)
    : processor (p), distanceKnob (p.apvts, ids::distance, "DISTANCE"), reachKnob (p.apvts, ids::reach, "REACH"), tiltKnob (p.apvts, ids::tilt, "TILT")
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p.apvts.getParameter (ids::path)))
        pathBox.addItemList (choice->choices, 1);
    pathAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (p.apvts, ids::path, pathBox);
    dopplerAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (p.apvts, ids::doppler, dopplerButton);
    dopplerButton.setTooltip ("DOPPLER: the sound takes its time to travel, so a source that comes and goes bends in pitch; off, music stays in tune");
    const std::pair<juce::Component*, const char*> named[] = {
        { &distanceKnob, "distance" }, { &reachKnob, "reach" }, { &tiltKnob, "tilt" }, { &pathBox, "path" }, { &dopplerButton, "doppler" },
    };
    for (const auto& [component, name] : named)
    {
        component->setComponentID (name);
        addAndMakeVisible (*component);
    }
    setComponentID ("pathPanel");
    refresh();
    startTimerHz (10);
}

PathPanel::~PathPanel()
{
    stopTimer();
}

juce::String PathPanel::reachText() const
{
    const auto params = processor.readParams();
    const auto path = static_cast<gyrix::Path> (params.path);
    const double nearest = params.distance;
    if (path == gyrix::Path::circle)
        return "a circle " + metres (nearest) + " round you";
    const double farthest = nearest * std::max (1.0f, params.reach);
    return juce::String (path == gyrix::Path::ellipse ? "an ellipse " : "a line ") + "from " + metres (nearest) + " to " + metres (farthest);
}

void PathPanel::refresh()
{
    reachKnob.setEnabled (processor.readParams().path != static_cast<int> (gyrix::Path::circle));
    if (const auto text = reachText(); text != shownReach)
    {
        shownReach = text;
        repaint();
    }
}

void PathPanel::resized()
{
    constexpr int knob = 96;
    distanceKnob.setBounds (0, 0, knob, getHeight());
    reachKnob.setBounds (knob, 0, knob, getHeight());
    tiltKnob.setBounds (2 * knob, 0, knob, getHeight());
    const int x = 3 * knob + 16;
    pathBox.setBounds (x, 22, 140, 22);
    dopplerButton.setBounds (x, 54, 120, 22);
}

void PathPanel::paint (juce::Graphics& g)
{
    const int x = 3 * 96 + 16 + 156, w = getWidth() - x;
    g.setColour (theme::paper);
    g.setFont (theme::serifItalic (14.0f));
    g.drawFittedText (shownReach, x, 22, w, 22, juce::Justification::centredLeft, 1, 0.9f);
    g.setColour (theme::ink20);
    g.setFont (theme::serifItalic (12.5f));
    g.drawFittedText ("the shape turns the sound along the path; TILT raises its right side, ELEVATION lifts it all", x, 50, w, 32,
                      juce::Justification::topLeft, 2, 0.9f);
}
