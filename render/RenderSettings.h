#pragma once

#include "RenderOptions.h"

class SpindrellaProcessor;

/** Applies the settings to a processor as a host user would make them: the saved state,
    the preset, the curve, then each override as one edit. Fails, naming the problem and
    what would be valid, on an unreadable or foreign state file, an unknown preset, curve
    or parameter, or a value the parameter cannot take. */
juce::Result applySettings (SpindrellaProcessor&, const RenderSettings&);

/** What --list prints: the presets, shapes, divisions, curves and parameters. */
juce::String describeChoices (SpindrellaProcessor&);
