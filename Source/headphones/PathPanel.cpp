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
    : processor (p), distanceKnob (p.apvts, ids::distance, "DISTANCE"), reachKnob (p.apvts, ids::reach, "REACH"), tiltKnob (p.apvts, ids::tilt, "TILT"),
      roomMixKnob (p.apvts, ids::roomMix, "ROOM MIX")
{
    for (const auto& [box, id] : { std::pair (&pathBox, ids::path), std::pair (&roomBox, ids::room) })
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p.apvts.getParameter (id)))
            box->addItemList (choice->choices, 1);
    pathAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (p.apvts, ids::path, pathBox);
    roomAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (p.apvts, ids::room, roomBox);
    roomBox.setTooltip ("ROOM: a room round you, its reflections from their walls and its reverberation; a source that goes away sounds farther");
    dopplerAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (p.apvts, ids::doppler, dopplerButton);
    pathBox.setTooltip ("PATH: the shape turns the sound along it; TILT raises its right side, ELEVATION lifts it all");
    dopplerButton.setTooltip ("DOPPLER: the sound takes its time to travel, so a source that comes and goes bends in pitch; off, music stays in tune");
    const std::pair<juce::Component*, const char*> named[] = {
        { &distanceKnob, "distance" }, { &reachKnob, "reach" }, { &tiltKnob, "tilt" }, { &pathBox, "path" }, { &dopplerButton, "doppler" },
        { &roomBox, "room" },          { &roomMixKnob, "roomMix" },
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
    const auto params = processor.readParams();
    reachKnob.setEnabled (params.path != static_cast<int> (gyrix::Path::circle));
    roomMixKnob.setEnabled (params.room > 0);
    if (const auto text = reachText(); text != shownReach)
    {
        shownReach = text;
        repaint();
    }
}

namespace
{
constexpr int knob = 96, boxX = 3 * knob + 16, boxWidth = 140;
} // namespace

void PathPanel::resized()
{
    distanceKnob.setBounds (0, 0, knob, getHeight());
    reachKnob.setBounds (knob, 0, knob, getHeight());
    tiltKnob.setBounds (2 * knob, 0, knob, getHeight());
    pathBox.setBounds (boxX, 22, boxWidth, 22);
    dopplerButton.setBounds (boxX, getHeight() - 26, 120, 22);
    // The room at the right: its box, and its level beside it.
    roomMixKnob.setBounds (getWidth() - knob, 0, knob, getHeight());
    roomBox.setBounds (getWidth() - knob - 8 - boxWidth, 22, boxWidth, 22);
}

void PathPanel::paint (juce::Graphics& g)
{
    g.setColour (theme::paper);
    g.setFont (theme::serifItalic (14.0f));
    g.drawFittedText (shownReach, boxX, 46, roomBox.getX() - 16 - boxX, 22, juce::Justification::centredLeft, 1, 0.9f);
    g.setColour (theme::ink20);
    g.setFont (theme::serifItalic (12.5f));
    g.drawFittedText ("the walls round you, their echoes and reverberation", roomBox.getX(), 48, boxWidth, 40, juce::Justification::topLeft, 2, 0.9f);
}
