#include "DirectionPlot.h"

#include "theme/Fonts.h"
#include "theme/Palette.h"

#include <algorithm>

namespace
{
constexpr int width = 1000, height = 420;
const auto& area = directionPlotArea;

/** A tick spacing of 1, 2 or 5 times a power of ten that gives about eight ticks. */
double tickSpacing (double span)
{
    const double rough = span / 8.0;
    const double power = std::pow (10.0, std::floor (std::log10 (rough)));
    for (const double step : { 1.0, 2.0, 5.0, 10.0 })
        if (rough <= step * power)
            return step * power;
    return 10.0 * power;
}
} // namespace

std::vector<std::pair<double, juce::String>> directionPlotTimeTicks (double span)
{
    // As many decimals as the spacing needs: 0.05 s apart reads 0.05, 0.10, 0.15.
    const double step = tickSpacing (span);
    const int decimals = step < 1.0 ? static_cast<int> (std::ceil (-std::log10 (step) - 1e-9)) : 0;
    std::vector<std::pair<double, juce::String>> ticks;
    for (int tick = 0; tick * step <= span + 1e-9; ++tick)
        ticks.emplace_back (tick * step, juce::String (tick * step, decimals) + " s");
    return ticks;
}

juce::Image drawDirectionPlot (const DirectionTrace& trace, double totalSeconds, const juce::String& caption)
{
    juce::Image image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (theme::window);

    const double span = totalSeconds > 0.0 ? totalSeconds : 1.0;
    auto xOf = [span] (double seconds) { return area.getX() + static_cast<float> (seconds / span) * area.getWidth(); };
    auto yOf = [] (float degrees) { return area.getBottom() - degrees / 360.0f * area.getHeight(); };

    g.setColour (theme::goldC);
    g.setFont (theme::monoSemi (11.0f).withExtraKerningFactor (0.22f));
    g.drawText ("DIRECTION OVER TIME", 20, 14, 400, 16, juce::Justification::centredLeft, true);
    g.setColour (theme::ink20);
    g.setFont (theme::serifItalic (15.0f));
    g.drawText (caption, 20, 30, width - 40, 20, juce::Justification::centredLeft, true);

    g.setColour (theme::inset);
    g.fillRect (area);

    // Directions: front, right, back, left, front again.
    g.setFont (theme::mono (9.5f).withExtraKerningFactor (0.1f));
    const std::pair<float, const char*> marks[] = { { 0.0f, "FRONT 0" }, { 90.0f, "R 90" }, { 180.0f, "BACK 180" },
                                                    { 270.0f, "L 270" }, { 360.0f, "FRONT 360" } };
    for (const auto& [degrees, label] : marks)
    {
        g.setColour (theme::paper.withAlpha (degrees == 180.0f ? 0.16f : 0.08f));
        g.drawHorizontalLine (juce::roundToInt (yOf (degrees)), area.getX(), area.getRight());
        g.setColour (theme::ink20);
        g.drawText (label, juce::Rectangle<float> (4.0f, yOf (degrees) - 7.0f, area.getX() - 10.0f, 14.0f), juce::Justification::centredRight, true);
    }

    for (const auto& [t, label] : directionPlotTimeTicks (span))
    {
        const float x = xOf (t);
        g.setColour (theme::paper.withAlpha (0.05f));
        g.drawVerticalLine (juce::roundToInt (x), area.getY(), area.getBottom());
        g.setColour (theme::ink20);
        g.drawText (label, juce::Rectangle<float> (x - 40.0f, area.getBottom() + 6.0f, 80.0f, 14.0f), juce::Justification::centred, true);
    }

    g.setColour (theme::goldC.withAlpha (0.45f));
    for (const float t : trace.cycleStarts)
        g.drawVerticalLine (juce::roundToInt (xOf (t)), area.getY(), area.getBottom());

    {
        // The trace stays inside the frame, even where a reading lies on its edge.
        const juce::Graphics::ScopedSaveState inside (g);
        g.reduceClipRegion (area.toNearestInt());
        g.setColour (theme::pink);
        for (size_t i = 0; i < trace.seconds.size(); ++i)
            g.fillEllipse (juce::Rectangle<float> (2.6f, 2.6f).withCentre ({ xOf (trace.seconds[i]), yOf (trace.degrees[i]) }));
    }

    // The distance, where the path moves the source nearer and farther: gold, on a scale
    // of its own at the right, from 0.1 to 100 m.
    const auto [nearest, farthest] = std::minmax_element (trace.metres.begin(), trace.metres.end());
    if (nearest != trace.metres.end() && *farthest > *nearest * 1.001f)
    {
        const auto yOfMetres = [] (float m) {
            return area.getBottom() - (std::log10 (std::clamp (m, 0.1f, 100.0f)) + 1.0f) / 3.0f * area.getHeight();
        };
        g.setFont (theme::mono (9.5f).withExtraKerningFactor (0.1f));
        for (const float m : { 0.2f, 0.5f, 1.0f, 2.0f, 5.0f, 10.0f, 20.0f, 50.0f })
        {
            g.setColour (theme::goldC.withAlpha (0.7f));
            g.drawText (juce::String (m, m < 1.0f ? 1 : 0) + " m", juce::Rectangle<float> (area.getRight() + 6.0f, yOfMetres (m) - 7.0f, 60.0f, 14.0f),
                        juce::Justification::centredLeft, true);
        }
        const juce::Graphics::ScopedSaveState inside (g);
        g.reduceClipRegion (area.toNearestInt());
        g.setColour (theme::goldC.withAlpha (0.8f));
        for (size_t i = 0; i < trace.seconds.size() && i < trace.metres.size(); ++i)
            g.fillEllipse (juce::Rectangle<float> (1.8f, 1.8f).withCentre ({ xOf (trace.seconds[i]), yOfMetres (trace.metres[i]) }));
    }

    g.setColour (theme::paper.withAlpha (0.28f));
    g.drawRect (area, 1.0f);
    g.setColour (theme::ink20);
    g.setFont (theme::serifItalic (13.0f));
    g.drawText (nearest != trace.metres.end() && *farthest > *nearest * 1.001f ? "gold lines: a new cycle begins; gold dots: the distance (right)"
                                                                                : "gold lines: a new cycle begins",
                juce::Rectangle<float> (area.getRight() - 460.0f, area.getBottom() + 22.0f, 460.0f, 16.0f),
                juce::Justification::centredRight, true);
    return image;
}
