#pragma once

#include "DirectionTap.h"

#include <juce_graphics/juce_graphics.h>

/** Where the plot's axes lie in its picture: 0 degrees at the bottom, 360 at the top,
    0 seconds at the left, the whole written length at the right. */
inline const juce::Rectangle<float> directionPlotArea { 78.0f, 56.0f, 892.0f, 318.0f };

/** The direction over a render: angle against seconds, the start of each cycle marked,
    in the plug-in's own colours and typefaces. */
juce::Image drawDirectionPlot (const DirectionTrace&, double totalSeconds, const juce::String& caption);
