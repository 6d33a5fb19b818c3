#pragma once

#include <juce_graphics/juce_graphics.h>

/** The house colours. Components take these, often with an alpha of their own, and
    never name a raw colour: a dark warm ground of inks, paper for text and fine lines,
    gold for values and settings, pink for motion, violet for depth. */
namespace theme
{
inline const juce::Colour window { 0xFF180D17 };  ///< the editor's background
inline const juce::Colour inset { 0xFF0F070E };   ///< the draw lane's background
inline const juce::Colour ink95 { 0xFF0F070E };   ///< darkest field: boxes, value boxes, knob body edge
inline const juce::Colour ink90 { 0xFF241A23 };   ///< popup menus, panel bodies
inline const juce::Colour ink80 { 0xFF2D2030 };   ///< hovered or pressed buttons, knob body centre
inline const juce::Colour ink70 { 0xFF31242F };   ///< outlines and tracks
inline const juce::Colour ink40 { 0xFF6E5F6B };   ///< unticked toggles, disabled captions
inline const juce::Colour ink20 { 0xFFB0A3AD };   ///< secondary text: captions, labels, hints
inline const juce::Colour paper { 0xFFF7F3EB };   ///< primary text; fine lines at low alpha
inline const juce::Colour goldC { 0xFFE9B94D };   ///< values and settings, focus, the caret
inline const juce::Colour goldDim { 0xFFBA8323 }; ///< outline of a gold button
inline const juce::Colour pink { 0xFFEF45A0 };    ///< motion: the source, its trail, the curve
inline const juce::Colour violet { 0xFF6F2EAC };  ///< the radar's rear band
} // namespace theme
