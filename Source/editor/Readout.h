#pragma once

#include "Params.h"

#include <juce_core/juce_core.h>

/** The live readout under the radar, as text: the direction, the shape with its cycle,
    and how the cycle relates to the host's transport. */
struct Readout
{
    juce::String angle;  ///< the direction in whole degrees, e.g. "90°"
    juce::String line1;  ///< shape and cycle, e.g. "SPIN   CYCLE 1 BAR  ·  2.00 s @ 120 BPM"
    juce::String status; ///< e.g. "LOCKED TO SONG POSITION"
    bool locked = false; ///< the cycle follows the host's song position: the status is highlighted
};

/** The readout for a published direction (degrees), a parameter snapshot and the host's
    reported tempo (0 when none), bar length in quarter notes and playing state. */
Readout makeReadout (float angle, const gyrix::Params& params, double hostBpm, double hostBeatsPerBar, bool hostPlaying);
