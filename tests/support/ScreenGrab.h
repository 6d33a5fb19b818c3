#pragma once

#include <juce_graphics/juce_graphics.h>

namespace testing_support
{
/** What the X server shows in a rectangle of the screen, as RGB; invalid without a display. */
juce::Image grabScreen (juce::Rectangle<int> area);
} // namespace testing_support
