#include "HeadPanel.h"

#include "Angles.h"
#include "HeadphoneProcessor.h"
#include "PathGeometry.h"
#include "TrackingPanel.h"
#include "theme/Fonts.h"
#include "theme/HandDrawn.h"
#include "theme/Palette.h"

#include <map>

namespace
{
constexpr float sphereDiameter = 94.0f;
constexpr int knobWidth = 96;
constexpr int eqWidth = 104, eqCaptionWidth = 20;

juce::Font kerned (juce::Font font, float kerning) { return font.withExtraKerningFactor (kerning); }

juce::String degrees (float value) { return juce::String (juce::roundToInt (value)) + juce::String::fromUTF8 ("\xc2\xb0"); }
} // namespace

HeadPanel::HeadPanel (HeadphoneProcessor& p) : processor (p), elevationKnob (p.apvts, ids::elevation, "ELEVATION")
{
    elevationKnob.setComponentID ("elevation");
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p.apvts.getParameter (ids::eq)))
        eqBox.addItemList (choice->choices, 1);
    eqBox.setComponentID ("eq");
    eqBox.setTooltip ("EQ: DIFFUSE FIELD takes off what the set's dummy head and measuring chain add, which your own ears and headphones add again; AS MEASURED plays the set as it was measured");
    eqAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (p.apvts, ids::eq, eqBox);
    addAndMakeVisible (eqBox);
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
    trackingButton.setComponentID ("tracking");
    trackingButton.onClick = [this] { openTracking(); };
    addAndMakeVisible (trackingButton);
    addAndMakeVisible (elevationKnob);
    addAndMakeVisible (loadButton);
    addAndMakeVisible (defaultButton);
    setComponentID ("headPanel");
    refresh();
    startTimerHz (15);
}

HeadPanel::~HeadPanel()
{
    stopTimer();
}

void HeadPanel::openTracking()
{
    // Inside the plug-in's window, as a host's window may not take another of its own.
    auto* window = findParentComponentOfClass<juce::AudioProcessorEditor>();
    juce::Component* parent = window != nullptr ? static_cast<juce::Component*> (window) : getTopLevelComponent();
    const auto area = parent->getLocalArea (&trackingButton, trackingButton.getLocalBounds());
    juce::CallOutBox::launchAsynchronously (std::make_unique<TrackingPanel> (processor.headTracking()), area, parent);
}

void HeadPanel::fileChosen (const juce::File& file)
{
    processor.loadSofaFile (file);
    refresh();
}

juce::Rectangle<float> HeadPanel::sphereArea() const
{
    return juce::Rectangle<float> (sphereDiameter, sphereDiameter).withCentre ({ static_cast<float> (knobWidth) + 6.0f + sphereDiameter / 2.0f, static_cast<float> (getHeight()) / 2.0f });
}

juce::Point<float> HeadPanel::pointFor (float azimuth, float elevation, juce::Point<float> centre, float radius) noexcept
{
    // Seen from above: the distance from the middle grows with the angle from straight up,
    // so the plane is the ring halfway out, and straight down the rim.
    const float r = radius * (90.0f - std::clamp (elevation, -90.0f, 90.0f)) / 180.0f;
    const float a = azimuth * gyrix::degToRad;
    return { centre.x + r * std::sin (a), centre.y - r * std::cos (a) };
}

void HeadPanel::resized()
{
    elevationKnob.setBounds (0, 0, knobWidth, getHeight());
    const int x = static_cast<int> (sphereArea().getRight()) + 12;
    eqBox.setBounds (getWidth() - eqWidth, 0, eqWidth, 18);
    const int w = getWidth() - x;
    trackingButton.setBounds (x, getHeight() - 47, w, 20);
    loadButton.setBounds (x, getHeight() - 23, w - 78, 20);
    defaultButton.setBounds (getWidth() - 72, getHeight() - 23, 72, 20);
}

void HeadPanel::refresh()
{
    const auto info = processor.headInfo();
    const float angle = processor.getEngine().uiAngle.load();
    const float elevation = processor.getEngine().uiElevation.load();
    elevationKnob.setEnabled (info.sphere != nullptr);

    // The tracking button says whether a tracker is heard.
    auto& tracking = processor.headTracking();
    const auto heard = tracking.status();
    const int perSecond = trackerRate.update (juce::Time::getMillisecondCounterHiRes() / 1000.0, heard.turns);
    juce::String label = "HEAD TRACKING";
    auto colour = theme::paper;
    if (tracking.settings().on)
    {
        if (! heard.listening)
            label = "TRACKING: NOT LISTENING", colour = theme::pink;
        else if (perSecond > 0)
            label = "TRACKING: " + juce::String (perSecond) + "/S", colour = theme::pink;
        else
            label = "TRACKING: WAITING", colour = theme::goldC;
    }
    if (label != trackingButton.getButtonText())
    {
        trackingButton.setButtonText (label);
        trackingButton.setColour (juce::TextButton::textColourOffId, colour);
    }
    const float tilt = processor.readParams().tilt;
    if (! juce::exactlyEqual (angle, shownAngle) || ! juce::exactlyEqual (elevation, shownElevation) || ! juce::exactlyEqual (tilt, shownTilt)
        || info.name != shownName || info.problem != shownProblem || info.loading != shownLoading)
    {
        shownTilt = tilt;
        shownAngle = angle;
        shownElevation = elevation;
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
    const auto area = sphereArea();
    const auto centre = area.getCentre();
    const float radius = area.getWidth() / 2.0f;
    const bool onSphere = info.sphere != nullptr;
    // Where the source is: the motion's direction on the path's plane, tilted and lifted.
    const auto params = processor.readParams();
    const auto onPath = [&] (float direction) {
        return gyrix::directionOnPath (params.angle, gyrix::wrap180 (direction - params.angle), params.tilt, onSphere ? processor.getEngine().uiElevation.load() : 0.0f);
    };
    const auto heard = onPath (processor.getEngine().uiAngle.load());
    const auto azimuth = static_cast<float> (heard.azimuth);
    const float elevation = onSphere ? static_cast<float> (heard.elevation) : 0.0f;
    const auto at = [&] (float az, float el) { return pointFor (az, el, centre, radius); };

    // The sphere from above: straight down the faint rim, a dot per direction the set
    // measured (those on the plane brighter), the plane hand-drawn over them halfway out.
    g.setColour (theme::ink70);
    g.strokePath (theme::wobblyEllipse (centre.x, centre.y, radius, 43, 0.6f, 48), juce::PathStrokeType (0.8f));
    for (std::size_t m = 0; m < info.azimuths.size(); ++m)
    {
        const bool onThePlane = juce::exactlyEqual (info.elevations[m], 0.0f);
        g.setColour (theme::ink20.withAlpha (onThePlane ? 0.9f : 0.32f));
        const float size = onThePlane ? 2.0f : 1.6f;
        g.fillEllipse (juce::Rectangle<float> (size, size).withCentre (at (info.azimuths[m], info.elevations[m])));
    }
    g.setColour (theme::paper.withAlpha (0.35f));
    g.strokePath (theme::wobblyEllipse (centre.x, centre.y, radius / 2.0f, 41, 0.6f, 40), juce::PathStrokeType (1.0f));

    // Where the path runs, when it leaves the plane: broken where it crosses the rim.
    if (onSphere && (params.tilt != 0.0f || params.elevation != 0.0f))
    {
        juce::Path along;
        juce::Point<float> last;
        for (int a = 0; a <= 360; a += 3)
        {
            const auto d = onPath (params.angle + static_cast<float> (a));
            const auto point = at (static_cast<float> (d.azimuth), static_cast<float> (d.elevation));
            if (a == 0 || point.getDistanceFrom (last) > radius * 0.5f)
                along.startNewSubPath (point);
            else
                along.lineTo (point);
            last = point;
        }
        g.setColour (theme::goldC.withAlpha (0.6f));
        g.strokePath (along, juce::PathStrokeType (1.0f));
    }

    // What the source plays lit: the measurements round it, each by its weight (on a set of
    // the plane alone, the ring's nearest direction), and the source itself.
    g.setColour (theme::pink);
    if (onSphere)
    {
        const auto place = info.sphere->place (gyrix::unitVector (azimuth, elevation));
        std::map<std::uint32_t, float> weights;
        for (std::size_t i = 0; i < 3; ++i)
            weights[place.measurements[i]] += place.weights[i];
        for (const auto& [m, w] : weights)
            if (w > 0.02f && m < info.azimuths.size())
                g.fillEllipse (juce::Rectangle<float> (2.5f + 3.5f * w, 2.5f + 3.5f * w).withCentre (at (info.azimuths[m], info.elevations[m])));
    }
    else if (! info.ringDegrees.empty())
    {
        std::size_t nearest = 0;
        for (std::size_t d = 0; d < info.ringDegrees.size(); ++d)
            if (std::abs (gyrix::wrap180 (info.ringDegrees[d] - azimuth)) < std::abs (gyrix::wrap180 (info.ringDegrees[nearest] - azimuth)))
                nearest = d;
        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (at (info.ringDegrees[nearest], 0.0f)));
    }
    if (! info.azimuths.empty())
    {
        g.drawLine ({ centre, at (azimuth, elevation) }, 1.0f);
        g.drawEllipse (juce::Rectangle<float> (9.0f, 9.0f).withCentre (at (azimuth, elevation)), 1.4f);
    }
    g.setColour (theme::goldC);
    g.fillEllipse (juce::Rectangle<float> (4.0f, 4.0f).withCentre (centre));

    // The front, just inside the rim, over a patch of the panel's ground.
    const auto front = juce::Rectangle<float> (9.0f, 10.0f).withCentre (at (0.0f, -90.0f).translated (0.0f, 6.0f));
    g.setColour (theme::ink90);
    g.fillRect (front);
    g.setColour (theme::goldC);
    g.setFont (kerned (theme::mono (8.5f), 0.1f));
    g.drawText ("F", front, juce::Justification::centred, false);

    // The set: its name, what it measured, and why a set asked for is not playing.
    const int x = static_cast<int> (area.getRight()) + 12, w = getWidth() - x;
    g.setColour (theme::paper);
    g.setFont (kerned (theme::monoSemi (11.0f), 0.08f));
    const int nameWidth = eqBox.getX() - eqCaptionWidth - 4 - x;
    g.drawText (info.name, x, 2, nameWidth, 16, juce::Justification::centredLeft, true);
    g.setColour (theme::ink20);
    g.setFont (kerned (theme::mono (8.5f), 0.1f));
    g.drawText ("EQ", eqBox.getX() - eqCaptionWidth, 2, eqCaptionWidth - 4, 16, juce::Justification::centredRight, false);
    g.setFont (theme::serifItalic (13.0f));
    if (info.loading)
    {
        g.setColour (theme::goldC);
        g.drawText (juce::String::fromUTF8 ("reading the file\xe2\x80\xa6"), x, 19, w, 28, juce::Justification::topLeft, true);
    }
    else if (info.problem.isNotEmpty())
    {
        g.setColour (theme::pink);
        g.drawFittedText (info.problem, x, 19, w, 28, juce::Justification::topLeft, 2, 0.9f);
    }
    else if (onSphere)
    {
        const auto [lowest, highest] = std::minmax_element (info.elevations.begin(), info.elevations.end());
        g.setColour (theme::ink20);
        g.drawText (juce::String (static_cast<int> (info.azimuths.size())) + " directions, from " + degrees (*lowest) + " to " + degrees (*highest),
                    x, 19, w, 16, juce::Justification::centredLeft, true);
    }
    else
    {
        g.setColour (theme::goldC);
        g.drawFittedText (juce::String (static_cast<int> (info.ringDegrees.size())) + " directions on the plane: this set has no elevations",
                          x, 19, w, 28, juce::Justification::topLeft, 2, 0.9f);
    }
}
