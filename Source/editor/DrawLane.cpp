/*
 * A strip on which the user draws one cycle of a curve with the mouse and sees it played. Mouse
 * presses and drags go through plot, which writes values from -1 to 1 into the processor's table;
 * painting reads that same table back, along with the engine's current position. Within a stroke,
 * lastIndex and lastValue hold the previous point so that a fast drag leaves no holes, and a
 * negative lastIndex means no stroke is under way. The processor is told of the edit when the
 * button is released.
 */
#include "DrawLane.h"

#include "PluginProcessor.h"
#include "Shapes.h"
#include "theme/Fonts.h"
#include "theme/HandDrawn.h"
#include "theme/Palette.h"

namespace
{
constexpr int entries = gyrix::drawTableSize;
constexpr float drawShape = static_cast<float> (gyrix::Shape::Draw);
} // namespace

DrawLane::DrawLane (SpindrellaProcessor& p) : processor (p) {}

// Drawing and mouse handling both measure from this rectangle, so a point lands under the pointer.
// The 34 pixels cut from the left hold the angle labels.
juce::Rectangle<float> DrawLane::laneArea() const
{
    return getLocalBounds().toFloat().reduced (1.0f).withTrimmedLeft (34.0f);
}

// Maps 1 to the top, 0 to the middle and -1 to the bottom; plot applies the inverse.
float DrawLane::yOf (float value) const
{
    const auto a = laneArea();
    return a.getCentreY() - value * a.getHeight() / 2.0f;
}

void DrawLane::plot (const juce::MouseEvent& e)
{
    const auto a = laneArea();
    // An empty area would make the divisions below divide by zero.
    if (a.isEmpty())
        return;

    // The limits let a drag outside the lane go on writing the first or last entry; the right edge
    // itself would otherwise give an index one past the end.
    const int i = juce::jlimit (0, entries - 1, static_cast<int> ((e.position.x - a.getX()) / a.getWidth() * static_cast<float> (entries)));
    // Screen y grows downwards, hence the minus: a quarter of the way down gives 1 - 2 * 0.25 =
    // 0.5.
    const float v = juce::jlimit (-1.0f, 1.0f, 1.0f - 2.0f * (e.position.y - a.getY()) / a.getHeight());
    auto& table = processor.drawTable;

    // Staying on the same entry must take this branch, since the interpolation below would divide
    // by zero.
    if (lastIndex < 0 || lastIndex == i)
    {
        table[static_cast<size_t> (i)].store (v);
    }
    else
    {
        // A fast drag skips entries: fill them on the straight line from the last point.
        const int d = lastIndex < i ? 1 : -1;
        // Runs in either direction and tests for the end after storing, so the entry under the
        // pointer is written too.
        for (int j = lastIndex;; j += d)
        {
            // From entry 10 at 0 to entry 14 at 1, entry 11 gets 0.25, and entry 14 gets exactly
            // the new value.
            const float t = static_cast<float> (j - lastIndex) / static_cast<float> (i - lastIndex);
            table[static_cast<size_t> (j)].store (lastValue + (v - lastValue) * t);
            if (j == i)
                break;
        }
    }

    lastIndex = i;
    lastValue = v;
    repaint();
}

void DrawLane::mouseDown (const juce::MouseEvent& e)
{
    // Drawing means the DRAW shape: switch to it first, as one host gesture.
    if (static_cast<int> (processor.apvts.getRawParameterValue (ids::shape)->load()) != static_cast<int> (gyrix::Shape::Draw))
        processor.setParam (ids::shape, drawShape);
    // Forgetting the last point keeps the new stroke from being joined to an earlier one by a
    // line.
    lastIndex = -1;
    plot (e);
}

void DrawLane::mouseDrag (const juce::MouseEvent& e)
{
    plot (e);
}

// Reports the edit once per stroke, after its last value is in the table, not at each drag step.
void DrawLane::mouseUp (const juce::MouseEvent&)
{
    lastIndex = -1;
    processor.drawLaneEdited();
}

// Paints from back to front: background, grid, labels, curve, playing position, frame. Anything
// moved earlier would be covered by what follows.
void DrawLane::paint (juce::Graphics& g)
{
    const bool isDraw = static_cast<int> (processor.apvts.getRawParameterValue (ids::shape)->load()) == static_cast<int> (gyrix::Shape::Draw);
    const bool stepped = processor.apvts.getRawParameterValue (ids::drawStep)->load() > 0.5f;
    const auto b = getLocalBounds().toFloat();
    const auto a = laneArea();
    const float mid = a.getCentreY();
    // The left edge of an entry's column; x (entries) is the lane's right edge.
    auto x = [&a] (int i) { return a.getX() + static_cast<float> (i) * a.getWidth() / static_cast<float> (entries); };
    // The index wraps, so entry (entries) is the first one again and the curve ends at the height
    // where the next cycle starts.
    auto entry = [this] (int i) { return processor.drawTable[static_cast<size_t> (i % entries)].load(); };

    g.setColour (theme::inset);
    g.fillRect (b);

    for (int k = 1; k < 16; ++k)
    {
        g.setColour (theme::paper.withAlpha (k % 4 == 0 ? 0.16f : 0.05f));
        const float gx = a.getX() + static_cast<float> (k) * a.getWidth() / 16.0f;
        g.drawLine (gx, a.getY(), gx, a.getBottom(), 1.0f);
    }
    g.setColour (theme::goldC.withAlpha (0.5f));
    g.drawLine (a.getX(), mid, a.getRight(), mid, 1.0f);
    g.setColour (theme::paper.withAlpha (0.06f));
    for (const float quarter : { 0.25f, 0.75f })
    {
        const float qy = a.getY() + quarter * a.getHeight();
        g.drawLine (a.getX(), qy, a.getRight(), qy, 1.0f);
    }

    g.setFont (theme::mono (8.5f));
    g.setColour (theme::ink20);
    // Positive values are to the right: 0.5, a quarter of the way down, is R, and -0.5 is L.
    const std::pair<const char*, float> labels[] = { { "+180", a.getY() + 2.0f },
                                                     { "R", a.getY() + 0.25f * a.getHeight() - 6.0f },
                                                     { "FRONT", mid - 6.0f },
                                                     { "L", a.getY() + 0.75f * a.getHeight() - 6.0f },
                                                     { "-180", a.getBottom() - 14.0f } };
    for (const auto& [text, top] : labels)
        g.drawText (text, juce::Rectangle<float> (b.getX(), top, 32.0f, 12.0f), juce::Justification::centredRight, true);

    juce::Path curve;
    curve.startNewSubPath (x (0), yOf (entry (0)));
    if (stepped)
    {
        // Each entry is held across its column, then a vertical line leads to the next; the last
        // one leads back to the first entry's height.
        for (int i = 0; i < entries; ++i)
        {
            curve.lineTo (x (i + 1), yOf (entry (i)));
            curve.lineTo (x (i + 1), yOf (entry (i + 1)));
        }
    }
    else
    {
        for (int i = 1; i <= entries; ++i)
            curve.lineTo (x (i), yOf (entry (i)));
    }

    // A copy, closed along the middle line so that the shading lies between the curve and 0. The
    // original stays open, or its outline would include that middle line.
    juce::Path fill (curve);
    fill.lineTo (a.getRight(), mid);
    fill.lineTo (a.getX(), mid);
    fill.closeSubPath();

    const float strength = isDraw ? 1.0f : 0.4f;
    g.setColour (theme::pink.withAlpha (0.1f * strength));
    g.fillPath (fill);
    g.setColour (theme::pink.withAlpha (0.28f * strength));
    // The wide faint stroke lies under the narrow strong one and reads as a glow.
    g.strokePath (curve, juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (theme::pink.withAlpha (strength));
    g.strokePath (curve, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Loaded once, so the line and the dot below agree even if the engine moves on meanwhile.
    const float position = processor.getEngine().uiPosition.load();
    const float px = a.getX() + position * a.getWidth();
    const auto headColour = theme::paper.withAlpha (isDraw ? 0.85f : 0.35f);
    g.setColour (headColour);
    g.drawLine (px, a.getY(), px, a.getBottom(), 1.0f);

    float frameAlpha = 0.2f;
    if (isDraw)
    {
        // Takes the same stepped flag as the curve above, so that the dot follows the form being
        // shown.
        const float v = gyrix::drawValue (processor.drawTable, position, stepped);
        g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre ({ px, yOf (v) }));
        frameAlpha = 0.34f;
    }
    else
    {
        g.setColour (theme::ink20.withAlpha (0.8f));
        g.setFont (theme::serifItalic (13.0f));
        g.drawText ("one cycle, left to right. draw here to switch SHAPE to DRAW", a.reduced (8.0f),
                    juce::Justification::topRight, true);
    }

    g.setColour (theme::paper.withAlpha (frameAlpha));
    g.strokePath (theme::wobblyRect (b.reduced (0.5f), 77, 1.0f, 14.0f), juce::PathStrokeType (1.0f));
}
