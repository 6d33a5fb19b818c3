#pragma once

#include <juce_graphics/juce_graphics.h>

/** The four typefaces, compiled into the plug-in so the window looks the same on every
    machine. Each is created once per process, on first use, from the embedded bytes.
    Message thread (first creation is thread-safe all the same). */
namespace theme
{
juce::Typeface::Ptr tfMono();        ///< Space Mono Regular
juce::Typeface::Ptr tfMonoSemi();    ///< Space Mono Bold
juce::Typeface::Ptr tfDisplay();     ///< Anton Regular
juce::Typeface::Ptr tfSerifItalic(); ///< Barlow Condensed Italic

/** Fonts of the given height in pixels, passed through unchanged: callers add kerning. */
juce::Font mono (float height);        ///< small technical text
juce::Font monoSemi (float height);    ///< buttons, boxes, menus, labels, panel captions
juce::Font display (float height);     ///< the title and the large angle readout
juce::Font serifItalic (float height); ///< hints and subtitles
} // namespace theme
