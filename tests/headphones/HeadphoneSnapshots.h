#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The headphone plug-in's window in the states whose look is kept as reference pictures,
    beside the first plug-in's (tests/editor/snapshots). Deterministic, as those are. */
namespace headphone_snapshots
{
std::vector<juce::String> stateNames();
juce::Image render (const juce::String& stateName);
} // namespace headphone_snapshots
