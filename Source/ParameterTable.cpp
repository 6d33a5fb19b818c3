/*
 * Describes the plugin's parameters as rows of one table, each with an ID, a name, a range, a
 * default and a function that writes a raw value into the engine's gyrix::Params. The builders
 * number(), choice() and toggle() fill in a row by kind, and layoutFromTable() walks the rows to
 * make the matching JUCE parameters. The order of the rows is the order of the layout.
 */
#include "ParameterTable.h"

#include "Divisions.h"
#include "Shapes.h"

#include <cmath>

namespace
{
using Kind = ParameterSpec::Kind;

// Position matters: the Shape row casts its raw value straight to Params::shape, so entry i must
// be the name of shape i.
juce::StringArray shapeNames()
{
    juce::StringArray names;
    for (int i = 0; i < gyrix::numShapes; ++i)
        names.add (gyrix::shapeName (i));
    return names;
}

// Keeps the order of gyrix::divisions(), because the chosen index goes to Params::division as it
// is.
juce::StringArray divisionNames()
{
    juce::StringArray names;
    for (const auto& d : gyrix::divisions())
        names.add (d.name);
    return names;
}

ParameterSpec number (const juce::String& id, const char* name, float start, float end, float interval, float skew,
                      float defaultValue, const char* label, void (*toEngine) (gyrix::Params&, float))
{
    // Filled by position, so the values must follow the order of ParameterSpec's members. The null
    // stands where a choice has its names function, which layoutFromTable() calls for choices
    // only.
    return { id, name, Kind::number, start, end, interval, skew, defaultValue, label, nullptr, toEngine };
}

ParameterSpec choice (const juce::String& id, const char* name, juce::StringArray (*choices)(), int defaultIndex,
                      void (*toEngine) (gyrix::Params&, float))
{
    // Stores the function and not its names, so the list is built when layoutFromTable() calls it.
    // Start and end can stay 0, as JUCE takes a choice's range from the number of names.
    return { id, name, Kind::choice, 0.0f, 0.0f, 1.0f, 1.0f, static_cast<float> (defaultIndex), "", choices, toEngine };
}

ParameterSpec toggle (const juce::String& id, const char* name, bool defaultValue, void (*toEngine) (gyrix::Params&, float))
{
    // The default becomes 1 or 0 because all kinds share one float field; layoutFromTable() turns
    // it back with the threshold isOn() uses.
    return { id, name, Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, defaultValue ? 1.0f : 0.0f, "", nullptr, toEngine };
}

bool isOn (float raw) { return raw > 0.5f; }
} // namespace

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference. Phase at 25 % reaches the engine as 25 * 0.01 = 0.25, and Output at -6 dB as 10^(-6 *
// 0.05), about 0.5.
const std::array<ParameterSpec, numParameters>& parameterTable()
{
    // Percentages reach the engine as fractions, decibels as a gain (silence below -100 dB).
    static const std::array<ParameterSpec, numParameters> table {
        number (ids::angle, "Angle", 0.0f, 360.0f, 0.1f, 1.0f, 0.0f, "\xc2\xb0", [] (gyrix::Params& p, float v) { p.angle = v; }),
        choice (ids::shape, "Shape", shapeNames, static_cast<int> (gyrix::Shape::Off), [] (gyrix::Params& p, float v) { p.shape = static_cast<int> (v); }),
        toggle (ids::sync, "Sync", true, [] (gyrix::Params& p, float v) { p.sync = isOn (v); }),
        choice (ids::division, "Division", divisionNames, gyrix::defaultDivision, [] (gyrix::Params& p, float v) { p.division = static_cast<int> (v); }),
        number (ids::rate, "Rate", 0.02f, 20.0f, 0.01f, 0.35f, 0.5f, "Hz", [] (gyrix::Params& p, float v) { p.rate = v; }),
        number (ids::range, "Range", 0.0f, 360.0f, 1.0f, 1.0f, 360.0f, "\xc2\xb0", [] (gyrix::Params& p, float v) { p.range = v; }),
        toggle (ids::ccw, "Reverse", false, [] (gyrix::Params& p, float v) { p.ccw = isOn (v); }),
        number (ids::phase, "Phase", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, "%", [] (gyrix::Params& p, float v) { p.phase = v * 0.01f; }),
        number (ids::smooth, "Smooth", 0.0f, 500.0f, 1.0f, 0.5f, 8.0f, "ms", [] (gyrix::Params& p, float v) { p.smooth = v; }),
        toggle (ids::drawStep, "Draw Step", false, [] (gyrix::Params& p, float v) { p.drawStep = isOn (v); }),
        number (ids::width, "Width", 0.0f, 180.0f, 1.0f, 1.0f, 180.0f, "\xc2\xb0", [] (gyrix::Params& p, float v) { p.width = v; }),
        number (ids::depth, "Depth", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f, "%", [] (gyrix::Params& p, float v) { p.depth = v * 0.01f; }),
        number (ids::rearTone, "Rear Tone", 0.0f, 18.0f, 0.5f, 1.0f, 6.0f, "dB", [] (gyrix::Params& p, float v) { p.rearTone = v; }),
        number (ids::mix, "Mix", 0.0f, 100.0f, 1.0f, 1.0f, 100.0f, "%", [] (gyrix::Params& p, float v) { p.mix = v * 0.01f; }),
        number (ids::output, "Output", -24.0f, 12.0f, 0.1f, 1.0f, 0.0f, "dB",
                [] (gyrix::Params& p, float v) { p.output = v > -100.0f ? std::pow (10.0f, v * 0.05f) : 0.0f; }),
        toggle (ids::monoSafe, "Mono Safe", true, [] (gyrix::Params& p, float v) { p.monoSafe = isOn (v); }),
    };
    return table;
}

juce::AudioProcessorValueTreeState::ParameterLayout layoutFromTable()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& spec : parameterTable())
    {
        // The tree stores values under this ID, so a changed ID no longer finds its value in an
        // older state. The 1 is JUCE's version hint.
        const juce::ParameterID id { spec.id, 1 };
        switch (spec.kind)
        {
            case Kind::number:
                // A skew below 1 gives low values more of the control's travel: Rate, with 0.35,
                // stands at about 2.8 Hz halfway, not 10 Hz. The label is decoded as UTF-8 because
                // the degree sign takes two bytes.
                layout.add (std::make_unique<juce::AudioParameterFloat> (
                    id, spec.name, juce::NormalisableRange<float> (spec.start, spec.end, spec.interval, spec.skew), spec.defaultValue,
                    juce::AudioParameterFloatAttributes().withLabel (juce::String::fromUTF8 (spec.label))));
                break;
            case Kind::choice:
                layout.add (std::make_unique<juce::AudioParameterChoice> (id, spec.name, spec.choices(), static_cast<int> (spec.defaultValue)));
                break;
            case Kind::toggle:
                layout.add (std::make_unique<juce::AudioParameterBool> (id, spec.name, spec.defaultValue > 0.5f));
                break;
        }
    }
    return layout;
}
