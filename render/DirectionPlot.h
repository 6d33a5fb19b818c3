#pragma once

#include "RenderJob.h"

#include <juce_graphics/juce_graphics.h>

/** The direction over a render: angle against seconds, the start of each cycle marked,
    in the plug-in's own colours and typefaces. */
juce::Image drawDirectionPlot (const DirectionTrace&, double totalSeconds, const juce::String& caption);
