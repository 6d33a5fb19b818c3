#include "ParameterTable.h"

#include "Divisions.h"
#include "PathGeometry.h"
#include "RoomNames.h"
#include "Shapes.h"
#include "Units.h"

#include <cmath>

namespace
{
using Kind = ParameterDefinition::Kind;

juce::StringArray shapeNames()
{
    juce::StringArray names;
    for (int i = 0; i < gyrix::numShapes; ++i)
        names.add (gyrix::shapeName (i));
    return names;
}

juce::StringArray divisionNames()
{
    juce::StringArray names;
    for (const auto& d : gyrix::divisions())
        names.add (d.name);
    return names;
}

using ToEngine = void (*) (gyrix::Params&, float);
using FromPreset = float (*) (const gyrix::Preset&);

ParameterDefinition number (const juce::String& id, const char* name, float start, float end, float interval, float skew,
                            float defaultValue, const char* label, ToEngine toEngine, FromPreset fromPreset)
{
    return { id, name, Kind::number, start, end, interval, skew, defaultValue, label, nullptr, toEngine, fromPreset };
}

ParameterDefinition choice (const juce::String& id, const char* name, juce::StringArray (*choices)(), int defaultIndex,
                            ToEngine toEngine, FromPreset fromPreset)
{
    return { id, name, Kind::choice, 0.0f, 0.0f, 1.0f, 1.0f, static_cast<float> (defaultIndex), "", choices, toEngine, fromPreset };
}

ParameterDefinition toggle (const juce::String& id, const char* name, bool defaultValue, ToEngine toEngine, FromPreset fromPreset)
{
    return { id, name, Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, defaultValue ? 1.0f : 0.0f, "", nullptr, toEngine, fromPreset };
}

juce::StringArray eqNames() { return { "DIFFUSE FIELD", "AS MEASURED" }; }

juce::StringArray pathNames()
{
    juce::StringArray names;
    for (int i = 0; i < gyrix::numPaths; ++i)
        names.add (gyrix::pathName (i));
    return names;
}

juce::StringArray roomNames()
{
    juce::StringArray names;
    for (int i = 0; i < gyrix::numRooms; ++i)
        names.add (gyrix::roomName (i));
    return names;
}

/** DISTANCE's skew: 1.4 m, the default set's own distance, halfway round the knob, so that
    1 to 3 m has room. */
constexpr float distanceSkew = 0.2471f;

/** A definition for one head alone, and what a state without it means. */
ParameterDefinition forHead (ParameterDefinition d, ParameterDefinition::Head head, float whenAbsent = std::numeric_limits<float>::quiet_NaN())
{
    d.head = head;
    d.whenAbsent = whenAbsent;
    return d;
}
constexpr auto model = ParameterDefinition::Head::model, measured = ParameterDefinition::Head::measured;

bool isOn (float raw) { return raw > 0.5f; }
float onOff (bool on) { return on ? 1.0f : 0.0f; }

constexpr FromPreset noPreset = nullptr; ///< presets leave OUTPUT, MONO SAFE and EQ as they are

/** What a preset of the path sets: NaN for the others, which leave it as it is. */
float inSpace (const gyrix::Preset& p, float value) { return p.inSpace ? value : std::numeric_limits<float>::quiet_NaN(); }
} // namespace

const std::array<ParameterDefinition, numParameters>& parameterTable()
{
    // Percentages reach the engine as fractions, decibels as a gain; presets hold the
    // engine's units.
    static const std::array<ParameterDefinition, numParameters> table {
        number (ids::angle, "Angle", 0.0f, 360.0f, 0.1f, 1.0f, 0.0f, units::degreeSignUtf8, [] (gyrix::Params& p, float v) { p.angle = v; },
                [] (const gyrix::Preset& p) { return p.angle; }),
        choice (ids::shape, "Shape", shapeNames, static_cast<int> (gyrix::Shape::Off), [] (gyrix::Params& p, float v) { p.shape = static_cast<int> (v); },
                [] (const gyrix::Preset& p) { return static_cast<float> (p.shape); }),
        toggle (ids::sync, "Sync", true, [] (gyrix::Params& p, float v) { p.sync = isOn (v); },
                [] (const gyrix::Preset& p) { return onOff (p.sync); }),
        choice (ids::division, "Division", divisionNames, gyrix::defaultDivision, [] (gyrix::Params& p, float v) { p.division = static_cast<int> (v); },
                [] (const gyrix::Preset& p) { return static_cast<float> (p.division); }),
        number (ids::rate, "Rate", 0.02f, 20.0f, 0.01f, 0.35f, 0.5f, "Hz", [] (gyrix::Params& p, float v) { p.rate = v; },
                [] (const gyrix::Preset& p) { return p.rate; }),
        number (ids::range, "Range", 0.0f, 360.0f, 1.0f, 1.0f, 360.0f, units::degreeSignUtf8, [] (gyrix::Params& p, float v) { p.range = v; },
                [] (const gyrix::Preset& p) { return p.range; }),
        toggle (ids::ccw, "Reverse", false, [] (gyrix::Params& p, float v) { p.ccw = isOn (v); },
                [] (const gyrix::Preset& p) { return onOff (p.ccw); }),
        number (ids::phase, "Phase", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, "%", [] (gyrix::Params& p, float v) { p.phase = v * 0.01f; },
                [] (const gyrix::Preset& p) { return p.phase * 100.0f; }),
        number (ids::smooth, "Smooth", 0.0f, 500.0f, 1.0f, 0.5f, 8.0f, "ms", [] (gyrix::Params& p, float v) { p.smooth = v; },
                [] (const gyrix::Preset& p) { return p.smooth; }),
        toggle (ids::drawStep, "Draw Step", false, [] (gyrix::Params& p, float v) { p.drawStep = isOn (v); },
                [] (const gyrix::Preset& p) { return onOff (p.drawStep); }),
        number (ids::width, "Width", 0.0f, 180.0f, 1.0f, 1.0f, 180.0f, units::degreeSignUtf8, [] (gyrix::Params& p, float v) { p.width = v; },
                [] (const gyrix::Preset& p) { return p.width; }),
        forHead (number (ids::depth, "Depth", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f, "%", [] (gyrix::Params& p, float v) { p.depth = v * 0.01f; },
                         [] (const gyrix::Preset& p) { return p.depth * 100.0f; }),
                 model),
        forHead (number (ids::rearTone, "Rear Tone", 0.0f, 18.0f, 0.5f, 1.0f, 6.0f, "dB", [] (gyrix::Params& p, float v) { p.rearTone = v; },
                         [] (const gyrix::Preset& p) { return p.rearTone; }),
                 model),
        number (ids::mix, "Mix", 0.0f, 100.0f, 1.0f, 1.0f, 100.0f, "%", [] (gyrix::Params& p, float v) { p.mix = v * 0.01f; },
                [] (const gyrix::Preset& p) { return p.mix * 100.0f; }),
        number (ids::output, "Output", -24.0f, 12.0f, 0.1f, 1.0f, 0.0f, "dB",
                [] (gyrix::Params& p, float v) { p.output = std::pow (10.0f, v * 0.05f); }, noPreset),
        forHead (toggle (ids::monoSafe, "Mono Safe", true, [] (gyrix::Params& p, float v) { p.monoSafe = isOn (v); }, noPreset), model),
        forHead (number (ids::elevation, "Elevation", -90.0f, 90.0f, 0.1f, 1.0f, 0.0f, units::degreeSignUtf8,
                         [] (gyrix::Params& p, float v) { p.elevation = v; }, [] (const gyrix::Preset& p) { return inSpace (p, p.elevation); }),
                 measured),
        // How the measured head is equalised: folded into its responses when a head is
        // prepared, so it reaches the engine as nothing. Before it existed, heads played as measured.
        forHead (choice (ids::eq, "EQ", eqNames, 0, [] (gyrix::Params&, float) {}, noPreset), measured, 1.0f),
        // The path in space the shape moves the sources along. A state from before it
        // plays at the set's own distance on a circle: these defaults.
        forHead (number (ids::distance, "Distance", 0.2f, 20.0f, 0.01f, distanceSkew, 1.4f, "m", [] (gyrix::Params& p, float v) { p.distance = v; },
                         [] (const gyrix::Preset& p) { return inSpace (p, p.distance); }),
                 measured),
        forHead (choice (ids::path, "Path", pathNames, 0, [] (gyrix::Params& p, float v) { p.path = static_cast<int> (v); },
                         [] (const gyrix::Preset& p) { return inSpace (p, static_cast<float> (p.path)); }),
                 measured),
        forHead (number (ids::reach, "Reach", 1.0f, 10.0f, 0.01f, 0.5f, 3.0f, units::timesSignUtf8, [] (gyrix::Params& p, float v) { p.reach = v; },
                         [] (const gyrix::Preset& p) { return inSpace (p, p.reach); }),
                 measured),
        forHead (number (ids::tilt, "Tilt", -90.0f, 90.0f, 0.1f, 1.0f, 0.0f, units::degreeSignUtf8, [] (gyrix::Params& p, float v) { p.tilt = v; },
                         [] (const gyrix::Preset& p) { return inSpace (p, p.tilt); }),
                 measured),
        forHead (toggle (ids::doppler, "Doppler", false, [] (gyrix::Params& p, float v) { p.doppler = isOn (v); },
                         [] (const gyrix::Preset& p) { return inSpace (p, onOff (p.doppler)); }),
                 measured),
        // The room round the listener. Before it, there was none.
        forHead (choice (ids::room, "Room", roomNames, 0, [] (gyrix::Params& p, float v) { p.room = static_cast<int> (v); },
                         [] (const gyrix::Preset& p) { return inSpace (p, static_cast<float> (p.room)); }),
                 measured),
        forHead (number (ids::roomMix, "Room Mix", 0.0f, 200.0f, 1.0f, 1.0f, 100.0f, "%", [] (gyrix::Params& p, float v) { p.roomMix = v * 0.01f; },
                         noPreset),
                 measured),
    };
    return table;
}

juce::StringArray parametersLeftOutBy (ParameterDefinition::Head head)
{
    juce::StringArray out;
    for (const auto& definition : parameterTable())
        if (definition.head != ParameterDefinition::Head::both && definition.head != head)
            out.add (definition.id);
    return out;
}

juce::AudioProcessorValueTreeState::ParameterLayout layoutFromTable (const juce::StringArray& leftOut)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& definition : parameterTable())
    {
        if (leftOut.contains (definition.id))
            continue;
        const juce::ParameterID id { definition.id, 1 };
        switch (definition.kind)
        {
            case Kind::number:
                layout.add (std::make_unique<juce::AudioParameterFloat> (
                    id, definition.name, juce::NormalisableRange<float> (definition.start, definition.end, definition.interval, definition.skew), definition.defaultValue,
                    juce::AudioParameterFloatAttributes().withLabel (juce::String::fromUTF8 (definition.label))));
                break;
            case Kind::choice:
                layout.add (std::make_unique<juce::AudioParameterChoice> (id, definition.name, definition.choices(), static_cast<int> (definition.defaultValue)));
                break;
            case Kind::toggle:
                layout.add (std::make_unique<juce::AudioParameterBool> (id, definition.name, definition.defaultValue > 0.5f));
                break;
        }
    }
    return layout;
}
