#pragma once

#include "ParameterIds.h"
#include "Params.h"
#include "Presets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cmath>
#include <limits>

/** One host parameter, defined once: how the host sees it, what it means to the engine and
    what a factory preset sets it to. The layout, the per-block snapshot, the restore, INIT
    and the presets all follow this table. */
struct ParameterDefinition
{
    enum class Kind { number, choice, toggle };

    const juce::String& id;     ///< persistent: saved states and hosts know it by this
    const char* name;
    Kind kind;
    float start, end, interval, skew; ///< numbers only: the range and its step and skew
    float defaultValue;               ///< plain: the number, the choice index, or 0/1
    const char* label;                ///< unit shown by the host, numbers only
    juce::StringArray (*choices)();   ///< choices only: their names in index order

    /** Stores the parameter's raw value into the engine's snapshot, in engine units. */
    void (*toEngine) (gyrix::Params&, float raw);

    /** The plain value a factory preset gives the parameter; null for those no preset sets,
        NaN from the presets that leave it as it is. */
    float (*fromPreset) (const gyrix::Preset&);

    /** Whether a preset leaves the parameter as it is. */
    bool leftAloneBy (const gyrix::Preset& p) const { return fromPreset == nullptr || std::isnan (fromPreset (p)); }

    /** Which head has a use for it: the plug-ins leave out those their head has none for. */
    enum class Head { both, model, measured };
    Head head = Head::both;

    /** Plain: what a saved state that does not hold it means (one saved before it existed:
        a value that plays as that release played); NaN for the default. */
    float whenAbsent = std::numeric_limits<float>::quiet_NaN();
};

constexpr int numParameters = 25;

/** The parameters, in the order they are created and the host lists them: Spindrella's
    sixteen, then those only a plug-in with a measured head has (ELEVATION, EQ, then the
    path: DISTANCE, PATH, REACH, TILT, DOPPLER; the room: ROOM, ROOM MIX), appended so
    that no index or automation lane of an earlier release moves. */
const std::array<ParameterDefinition, numParameters>& parameterTable();

/** The IDs of the parameters only the other head has a use for: what a plug-in with this
    head leaves out. */
juce::StringArray parametersLeftOutBy (ParameterDefinition::Head);

/** The parameter objects the table describes, for a processor's parameter tree; those whose
    IDs are in `leftOut` are left out (a plug-in whose head has no use for them). */
juce::AudioProcessorValueTreeState::ParameterLayout layoutFromTable (const juce::StringArray& leftOut = {});
