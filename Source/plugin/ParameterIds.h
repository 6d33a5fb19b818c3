#pragma once

#include <juce_core/juce_core.h>

/** The parameters' persistent identities: saved states and hosts know them by these
    strings, so they never change. Internal linkage: each source file has its own copy. */
namespace ids
{
static const juce::String angle { "angle" };
static const juce::String shape { "shape" };
static const juce::String sync { "sync" };
static const juce::String division { "division" };
static const juce::String rate { "rate" };
static const juce::String range { "range" };
static const juce::String ccw { "ccw" };
static const juce::String phase { "phase" };
static const juce::String smooth { "smooth" };
static const juce::String drawStep { "drawStep" };
static const juce::String width { "width" };
static const juce::String depth { "depth" };
static const juce::String rearTone { "rearTone" };
static const juce::String mix { "mix" };
static const juce::String output { "output" };
static const juce::String monoSafe { "monoSafe" };
static const juce::String elevation { "elevation" };
static const juce::String eq { "eq" };
static const juce::String distance { "distance" };
static const juce::String path { "path" };
static const juce::String reach { "reach" };
static const juce::String tilt { "tilt" };
static const juce::String doppler { "doppler" };
static const juce::String room { "room" };
static const juce::String roomMix { "roomMix" };

} // namespace ids
