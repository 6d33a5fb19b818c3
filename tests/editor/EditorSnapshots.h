#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The editor rendered with the framework's software renderer in the states whose look
    is kept as reference pictures. Rendering is deterministic: every state is reached
    by processing audio and ticking the editor's timer a fixed number of times. */
namespace editor_snapshots
{
/** The names of the kept states, e.g. "fresh", "curve-menu". */
std::vector<juce::String> stateNames();

/** The whole window in that state (popup menus composited where they open). */
juce::Image render (const juce::String& stateName);

/** Where the reference pictures live. */
juce::File referenceFolder();
} // namespace editor_snapshots
