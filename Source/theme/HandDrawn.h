#pragma once

#include <juce_graphics/juce_graphics.h>

/** Hand-drawn geometry: every irregularity comes from a seeded integer hash, so the same
    arguments always give the same shape and a view that repaints 30 times a second draws
    an identical outline each time. Pure functions of their arguments; any thread. */
namespace theme
{
/** A fixed pseudo-random value in -1..1 for integer point k of the sequence named by seed. */
float latticeValue (int seed, int k) noexcept;

/** Smooth noise along one axis, -1..1: equal to latticeValue at integers, with zero slope there. */
float valueNoise (int seed, float x) noexcept;

/** A closed circle outline whose radius breathes by up to amplitude pixels. */
juce::Path wobblyEllipse (float cx, float cy, float radius, int seed, float amplitude, int segments);

/** A closed outline through the rectangle's four exact corners, its edges nudged sideways. */
juce::Path wobblyRect (juce::Rectangle<float> rect, int seed, float amplitude, float segmentLength);

/** An open line from a to b whose points, both ends included, are nudged sideways. */
juce::Path wobblyLine (juce::Point<float> a, juce::Point<float> b, int seed, float amplitude, float segmentLength);

/** The same path with every point moved by a smooth warp of at most amountX, amountY pixels. */
juce::Path liquify (const juce::Path& source, int seed, float amountX, float amountY);

/** A size x size image of concentric wobbly rings fading outward, softened by a blur. */
juce::Image makeRipple (int size, int rings, int seed);

/** A spiral of radius r inside fourteen sawtooth rays that reach r + 14 from the centre. */
void drawSpiralSun (juce::Graphics& g, float cx, float cy, float radius, juce::Colour colour);

/** One paint drip hanging from (x, y), shaped by its own position and length. */
void drawDrip (juce::Graphics& g, float x, float y, float length, juce::Colour colour);

/** A panel body with an offset pink shadow line and a hand-drawn paper edge. */
void drawPanelFrame (juce::Graphics& g, juce::Rectangle<float> rect, int seed);
} // namespace theme
