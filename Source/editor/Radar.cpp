#include "Radar.h"

#include "Angles.h"
#include "PathGeometry.h"
#include "PluginProcessor.h"
#include "theme/Fonts.h"
#include "theme/HandDrawn.h"
#include "theme/Palette.h"

namespace
{

juce::Rectangle<float> boxAround (juce::Point<float> centre, float width, float height)
{
    return juce::Rectangle<float> (width, height).withCentre (centre);
}

void fillDisc (juce::Graphics& g, juce::Point<float> centre, float diameter)
{
    g.fillEllipse (boxAround (centre, diameter, diameter));
}
} // namespace

Radar::Radar (SpindrellaProcessor& p) : processor (p), onPaths (p.hasParameter (ids::distance)) {}

juce::Point<float> Radar::pathPoint (float direction, const gyrix::Params& p, float radius) const
{
    // Seen from above: the path's nearest point at `radius` / 2 (all of it, on a circle, at
    // `radius`), farther points out to `radius` at ten times as far; raised or lowered
    // points nearer the middle, as the sphere is seen from above.
    const auto path = static_cast<gyrix::Path> (p.path);
    const double offset = gyrix::wrap180 (direction - p.angle);
    const auto d = gyrix::directionOnPath (p.angle, offset, p.tilt, p.elevation);
    double reach = 1.0;
    if (path != gyrix::Path::circle)
    {
        const double r = gyrix::pathDistance (path, offset, p.distance, p.reach) / std::max (p.distance, 0.01f);
        reach = 0.5 * (1.0 + std::log10 (std::clamp (r, 1.0, 10.0)));
    }
    const auto flat = static_cast<float> (reach * std::cos (d.elevation * gyrix::pi / 180.0));
    return ringPoint (static_cast<float> (d.azimuth), radius * flat);
}

void Radar::tick()
{
    trail.push_back (processor.getEngine().uiAngle.load());
    while (trail.size() > trailLength)
        trail.pop_front();
    repaint();
}

juce::Point<float> Radar::ringPoint (float angleDegrees, float radius) const
{
    const auto centre = getLocalBounds().toFloat().getCentre();
    const float a = angleDegrees * gyrix::degToRad;
    return { centre.x + radius * std::sin (a), centre.y - radius * std::cos (a) };
}

juce::RangedAudioParameter* Radar::angleParameter() const
{
    return processor.apvts.getParameter (ids::angle);
}

void Radar::aim (const juce::MouseEvent& e)
{
    const auto centre = getLocalBounds().toFloat().getCentre();
    const auto m = e.position;
    const float theta = gyrix::wrap360 (std::atan2 (m.x - centre.x, -(m.y - centre.y)) * gyrix::radToDeg);
    if (auto* parameter = angleParameter())
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (theta));
}

void Radar::mouseDown (const juce::MouseEvent& e)
{
    dragging = true;
    if (auto* parameter = angleParameter())
        parameter->beginChangeGesture();
    aim (e);
}

void Radar::mouseDrag (const juce::MouseEvent& e)
{
    aim (e);
}

void Radar::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    if (auto* parameter = angleParameter())
        parameter->endChangeGesture();
    repaint();
}

void Radar::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto c = bounds.getCentre();
    const float ringRadius = std::min (bounds.getWidth(), bounds.getHeight()) / 2.0f - 4.0f;
    const float motionRadius = 0.78f * ringRadius;
    constexpr auto pi = static_cast<float> (gyrix::pi);

    // Behind the head: the lower half of the ring, from 3 o'clock through 6 to 9.
    juce::Path rear;
    rear.addCentredArc (c.x, c.y, ringRadius - 10.0f, ringRadius - 10.0f, 0.0f, pi / 2.0f, 3.0f * pi / 2.0f, true);
    g.setColour (theme::violet.withAlpha (0.10f));
    g.strokePath (rear, juce::PathStrokeType (30.0f));
    g.setColour (theme::violet.withAlpha (0.16f));
    g.strokePath (rear, juce::PathStrokeType (18.0f));

    g.setColour (theme::paper.withAlpha (0.38f));
    g.strokePath (theme::wobblyEllipse (c.x, c.y, ringRadius, 41, 1.6f, 96), juce::PathStrokeType (1.0f));

    g.setColour (theme::paper.withAlpha (0.14f));
    g.drawEllipse (boxAround (c, 1.32f * ringRadius, 1.32f * ringRadius), 1.0f);
    g.setColour (theme::paper.withAlpha (0.10f));
    g.drawEllipse (boxAround (c, 0.66f * ringRadius, 0.66f * ringRadius), 1.0f);

    g.setColour (theme::paper.withAlpha (0.07f));
    g.drawLine (c.x - ringRadius, c.y, c.x + ringRadius, c.y, 1.0f);
    g.drawLine (c.x, c.y - ringRadius, c.x, c.y + ringRadius, 1.0f);

    for (int a = 0; a < 360; a += 30)
    {
        const bool major = a % 90 == 0;
        const float angle = static_cast<float> (a);
        g.setColour (theme::paper.withAlpha (major ? 0.35f : 0.15f));
        g.drawLine ({ ringPoint (angle, ringRadius), ringPoint (angle, ringRadius - (major ? 9.0f : 5.0f)) }, 1.0f);
    }

    g.setFont (theme::mono (9.0f).withExtraKerningFactor (0.18f));
    g.setColour (theme::ink20);
    g.drawText ("FRONT", boxAround (ringPoint (0.0f, ringRadius - 22.0f), 60.0f, 12.0f), juce::Justification::centred, true);
    g.drawText ("BACK", boxAround (ringPoint (180.0f, ringRadius - 22.0f), 60.0f, 12.0f), juce::Justification::centred, true);
    g.drawText ("R", boxAround (ringPoint (90.0f, ringRadius - 20.0f), 20.0f, 12.0f), juce::Justification::centred, true);
    g.drawText ("L", boxAround (ringPoint (270.0f, ringRadius - 20.0f), 20.0f, 12.0f), juce::Justification::centred, true);

    // The head, with its nose up.
    g.setColour (theme::ink70);
    fillDisc (g, c, 22.0f);
    g.setColour (theme::paper.withAlpha (0.5f));
    g.drawEllipse (boxAround (c, 22.0f, 22.0f), 1.0f);
    juce::Path nose;
    nose.addTriangle (c.x - 4.0f, c.y - 10.0f, c.x + 4.0f, c.y - 10.0f, c.x, c.y - 17.0f);
    g.fillPath (nose);

    // The base direction the user has set: a short bar across the ring.
    const float aimAngle = processor.apvts.getRawParameterValue (ids::angle)->load();
    g.setColour (theme::ink20.withAlpha (0.8f));
    g.drawLine ({ ringPoint (aimAngle, ringRadius + 3.0f), ringPoint (aimAngle, ringRadius - 12.0f) }, 2.0f);

    // The path the motion runs along, for a head that places sources on paths.
    const auto params = processor.readParams();
    const auto placed = [&] (float direction) { return onPaths ? pathPoint (direction, params, motionRadius) : ringPoint (direction, motionRadius); };
    if (onPaths && ! (params.path == static_cast<int> (gyrix::Path::circle) && params.tilt == 0.0f && params.elevation == 0.0f))
    {
        juce::Path along;
        for (int a = 0; a <= 360; a += 3)
        {
            const auto at = placed (params.angle + static_cast<float> (a));
            if (a == 0)
                along.startNewSubPath (at);
            else
                along.lineTo (at);
        }
        g.setColour (theme::goldC.withAlpha (0.55f));
        g.strokePath (along, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    const auto n = trail.size();
    for (size_t i = 0; i < n; ++i)
    {
        const float t = static_cast<float> (i + 1) / static_cast<float> (n);
        g.setColour (theme::pink.withAlpha (0.45f * t * t + 0.05f));
        fillDisc (g, placed (trail[i]), 3.0f * t + 2.0f);
    }

    const float source = processor.getEngine().uiAngle.load();
    const float width = processor.apvts.getRawParameterValue (ids::width)->load();
    if (processor.getTotalNumInputChannels() >= 2 && width > 0.5f)
    {
        // The spread along the ring; on a path, the two sources alone.
        const bool onTheRing = ! onPaths || (params.path == static_cast<int> (gyrix::Path::circle) && params.tilt == 0.0f && params.elevation == 0.0f);
        const float half = width / 2.0f;
        juce::Path spread;
        spread.addCentredArc (c.x, c.y, motionRadius, motionRadius, 0.0f, (source - half) * gyrix::degToRad,
                              (source + half) * gyrix::degToRad, true);
        g.setColour (theme::pink.withAlpha (onTheRing ? 0.35f : 0.0f));
        g.strokePath (spread, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (theme::pink.withAlpha (0.9f));
        fillDisc (g, placed (source - half), 6.0f);
        fillDisc (g, placed (source + half), 6.0f);
    }

    const auto p = placed (source);
    g.setColour (theme::pink.withAlpha (0.22f));
    fillDisc (g, p, 32.0f);
    g.setColour (theme::pink);
    fillDisc (g, p, 14.0f);
    g.setColour (theme::paper);
    g.drawEllipse (boxAround (p, 14.0f, 14.0f), 1.5f);

    theme::drawSpiralSun (g, bounds.getRight() - 40.0f, bounds.getBottom() - 20.0f, 20.0f,
                          theme::goldC.withAlpha (dragging ? 0.7f : 0.42f));
}
