// The parameter set: layout, the per-block snapshot, and the listener that marks edits.

#include "Divisions.h"
#include "PluginProcessor.h"
#include "Shapes.h"

namespace
{
// The builders return owning pointers, so createLayout() can pass them all to one layout.add()
// call, which takes the parameters over.
std::unique_ptr<juce::AudioParameterFloat> floatParameter (const juce::String& id, const juce::String& name, float start,
                                                           float end, float interval, float skew, float defaultValue,
                                                           const juce::String& label)
{
    // The range snaps values to steps of interval counted from start, so Rate moves from 0.02 in
    // steps of 0.01.
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                        juce::NormalisableRange<float> (start, end, interval, skew),
                                                        defaultValue, juce::AudioParameterFloatAttributes().withLabel (label));
}

std::unique_ptr<juce::AudioParameterBool> boolParameter (const juce::String& id, const juce::String& name, bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue);
}

// The parameter's value is an index into choices, so defaultIndex must lie below their count.
std::unique_ptr<juce::AudioParameterChoice> choiceParameter (const juce::String& id, const juce::String& name,
                                                             const juce::StringArray& choices, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, defaultIndex);
}

// Decoded explicitly because the sign is two UTF-8 bytes. It is built with the file's other
// statics, so createLayout() must not run before them.
const juce::String degrees = juce::String::fromUTF8 ("\xc2\xb0");
} // namespace

// Makes the parameters that lookUpRawParameters() finds by ID and readParams() converts. Ranges
// are in the units the user sees, so a change of unit here needs a matching change in
// readParams().
juce::AudioProcessorValueTreeState::ParameterLayout SpindrellaProcessor::createLayout()
{
    // Names go in by index: readParams() hands the chosen index to the engine unchanged, so entry
    // i has to be shape i.
    juce::StringArray shapes;
    for (int i = 0; i < gyrix::numShapes; ++i)
        shapes.add (gyrix::shapeName (i));

    juce::StringArray divisions;
    for (const auto& d : gyrix::divisions())
        divisions.add (d.name);

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // The skew of 0.5 on Smooth puts 500 * 0.5^2 = 125 ms at the middle of its travel, leaving
    // finer control over short times.
    layout.add (floatParameter (ids::angle, "Angle", 0.0f, 360.0f, 0.1f, 1.0f, 0.0f, degrees),
                choiceParameter (ids::shape, "Shape", shapes, static_cast<int> (gyrix::Shape::Off)),
                boolParameter (ids::sync, "Sync", true),
                choiceParameter (ids::division, "Division", divisions, gyrix::defaultDivision),
                floatParameter (ids::rate, "Rate", 0.02f, 20.0f, 0.01f, 0.35f, 0.5f, "Hz"),
                floatParameter (ids::range, "Range", 0.0f, 360.0f, 1.0f, 1.0f, 360.0f, degrees),
                boolParameter (ids::ccw, "Reverse", false),
                floatParameter (ids::phase, "Phase", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, "%"),
                floatParameter (ids::smooth, "Smooth", 0.0f, 500.0f, 1.0f, 0.5f, 8.0f, "ms"),
                boolParameter (ids::drawStep, "Draw Step", false),
                floatParameter (ids::width, "Width", 0.0f, 180.0f, 1.0f, 1.0f, 180.0f, degrees),
                floatParameter (ids::depth, "Depth", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f, "%"),
                floatParameter (ids::rearTone, "Rear Tone", 0.0f, 18.0f, 0.5f, 1.0f, 6.0f, "dB"),
                floatParameter (ids::mix, "Mix", 0.0f, 100.0f, 1.0f, 1.0f, 100.0f, "%"),
                floatParameter (ids::output, "Output", -24.0f, 12.0f, 0.1f, 1.0f, 0.0f, "dB"),
                boolParameter (ids::monoSafe, "Mono Safe", true));
    return layout;
}

// Finds the tree's atomics by ID string ahead of time, so that readParams() only has to load them.
// The tree owns them, so the result must not be used after the tree is gone.
SpindrellaProcessor::RawParameters SpindrellaProcessor::lookUpRawParameters (juce::AudioProcessorValueTreeState& tree)
{
    auto get = [&tree] (const juce::String& id) {
        // readParams() dereferences these pointers without a test, so every ID asked for must
        // already be in the tree; the assertion reports a missing one in debug builds.
        auto* value = tree.getRawParameterValue (id);
        jassert (value != nullptr);
        return value;
    };
    // Filled by position, and every entry has the same type, so two swapped entries would still
    // compile and feed the wrong fields. Keep this order equal to that of RawParameters.
    return { get (ids::angle), get (ids::shape), get (ids::sync), get (ids::division),
             get (ids::rate), get (ids::range), get (ids::ccw), get (ids::phase),
             get (ids::smooth), get (ids::drawStep), get (ids::width), get (ids::depth),
             get (ids::rearTone), get (ids::mix), get (ids::output), get (ids::monoSafe) };
}

// Each value is loaded on its own, so an edit that lands midway shows in fields read after it and
// not in those read before. Raw values are in the parameters' own units, not normalised to 0..1.
gyrix::Params SpindrellaProcessor::readParams() const
{
    gyrix::Params p;
    p.angle = raw.angle->load();
    // A choice's raw value is its index held as a float, so the cast loses nothing.
    p.shape = static_cast<int> (raw.shape->load());
    p.sync = raw.sync->load() > 0.5f;
    p.division = static_cast<int> (raw.division->load());
    p.rate = raw.rate->load();
    p.range = raw.range->load();
    p.ccw = raw.ccw->load() > 0.5f;
    p.phase = raw.phase->load() * 0.01f;
    p.smooth = raw.smooth->load();
    p.drawStep = raw.drawStep->load() > 0.5f;
    p.width = raw.width->load();
    p.depth = raw.depth->load() * 0.01f;
    p.rearTone = raw.rearTone->load();
    p.mix = raw.mix->load() * 0.01f;
    // Loaded once into a local, so that the test and the conversion see the same value even if the
    // parameter moves in between. 0 dB gives 1, and 12 dB gives 10^0.6, about 3.98.
    const float outputDb = raw.output->load();
    p.output = outputDb > -100.0f ? std::pow (10.0f, outputDb * 0.05f) : 0.0f;
    p.monoSafe = raw.monoSafe->load() > 0.5f;
    return p;
}

// An edit of whichever parameter marks the preset as customPreset. setStateInformation() raises
// applyingPreset while it replaces the tree, so that changes reported meanwhile do not count as
// edits, and it stores the preset number before it lowers the flag.
void SpindrellaProcessor::parameterChanged (const juce::String&, float)
{
    // May run on any thread, the audio thread included: atomics only.
    if (! applyingPreset.load())
        currentPreset.store (customPreset);
}
