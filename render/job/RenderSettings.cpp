#include "RenderSettings.h"

#include "SourceStream.h"

#include "Angles.h"
#include "CurveGenerators.h"
#include "Divisions.h"
#include "HeadphoneProcessor.h"
#include "PluginProcessor.h"
#include "Presets.h"
#include "Shapes.h"
#include "Units.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{
juce::Result fail (const juce::String& message) { return juce::Result::fail (message); }

juce::String quoted (const juce::String& s) { return "\"" + s + "\""; }

juce::StringArray presetNames()
{
    juce::StringArray names;
    for (const auto& p : gyrix::presets())
        names.add (p.name);
    return names;
}

juce::StringArray curveNames()
{
    juce::StringArray names;
    for (int i = gyrix::flatCurve; i < gyrix::numCurveGenerators; ++i)
        names.add (gyrix::genName (i));
    return names;
}

juce::StringArray parameterIds()
{
    juce::StringArray names;
    for (const auto& definition : parameterTable())
        names.add (definition.id);
    return names;
}

juce::String unitOf (const juce::RangedAudioParameter& p)
{
    return units::suffixFor (p.getLabel());
}

/** The plain value a typed text means for this parameter, or a message saying why not. */
juce::Result plainValueFor (const juce::RangedAudioParameter& p, const juce::String& id, const juce::String& text, float& plain)
{
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&p))
    {
        for (int i = 0; i < choice->choices.size(); ++i)
        {
            if (choice->choices[i].equalsIgnoreCase (text))
            {
                plain = static_cast<float> (i);
                return juce::Result::ok();
            }
        }
        return fail (id + " cannot be " + quoted (text) + "; one of: " + choice->choices.joinIntoString (", "));
    }

    if (dynamic_cast<const juce::AudioParameterBool*> (&p) != nullptr)
    {
        const auto t = text.toLowerCase();
        if (t == "on" || t == "true" || t == "1") plain = 1.0f;
        else if (t == "off" || t == "false" || t == "0") plain = 0.0f;
        else return fail (id + " is a switch: on, off, true, false, 1 or 0 (not " + quoted (text) + ")");
        return juce::Result::ok();
    }

    const auto& range = p.getNormalisableRange();
    auto value = decimalNumber (text);
    const auto span = juce::String (range.start) + " to " + juce::String (range.end) + unitOf (p);
    if (! value)
        return fail (id + " takes a number from " + span + " (not " + quoted (text) + ")");
    if (id == ids::angle)
        value = gyrix::wrap360 (static_cast<float> (*value)); // a direction: -90 is 270, 450 is 90
    if (*value < range.start || *value > range.end)
        return fail (id + " " + text + " is out of range: " + span);
    plain = static_cast<float> (*value);
    return juce::Result::ok();
}
} // namespace

namespace
{
constexpr juce::int64 largestState = 256 << 20; // a few kilobytes, or tens of megabytes with a large set kept whole

/** A state file's bytes, or why they cannot be had. */
juce::Result readState (const juce::File& file, juce::MemoryBlock& state)
{
    bool tooLarge = false;
    const auto path = file.getFullPathName();
    if (const auto r = readAtMost (file, largestState, state, tooLarge); r.failed())
        return fail (tooLarge ? path + " is not a saved Spindrella state: " + r.getErrorMessage() + ", more than a state can be"
                              : "cannot read the state " + path + ": " + r.getErrorMessage());
    return juce::Result::ok();
}

/** Sets the overrides the predicate picks, each as one edit. */
juce::Result applyOverrides (SpindrellaProcessor& processor, const RenderSettings& s, const std::function<bool (const ParameterDefinition&)>& picked)
{
    for (const auto& [id, text] : s.overrides)
    {
        const auto& table = parameterTable();
        const auto definition = std::find_if (table.begin(), table.end(), [&id = id] (const auto& d) { return d.id == id; });
        if (definition == table.end())
            return fail ("unknown parameter " + quoted (id) + "; one of: " + parameterIds().joinIntoString (", "));
        if (! picked (*definition))
            continue;
        auto* parameter = processor.apvts.getParameter (id);
        if (parameter == nullptr && definition->head == ParameterDefinition::Head::measured)
            return fail (id + " is for the measured head (--head measured)"
                         + (id == ids::elevation ? juce::String (": the head model places sources on the plane") : juce::String()));
        if (parameter == nullptr)
            return fail (id + " is for the head model (--head simple): the measured responses carry the head's shadow, its darker rear and "
                              "its interaural delays");
        float plain = 0.0f;
        if (const auto r = plainValueFor (*parameter, id, text, plain); r.failed())
            return r;
        processor.setParam (id, plain);
    }
    return juce::Result::ok();
}
} // namespace

juce::Result headForState (RenderSettings& s, HeadChoice& head)
{
    if (s.stateFile == juce::File())
        return juce::Result::ok();
    auto state = std::make_shared<juce::MemoryBlock>();
    if (const auto r = readState (s.stateFile, *state); r.failed())
        return r;
    s.stateBytes = state;
    if (! SpindrellaProcessor::stateTypeOf (state->getData(), static_cast<int> (state->getSize())).equalsIgnoreCase ("SPINDRELLA_HEADPHONES"))
        return juce::Result::ok();
    if (head.chosen && ! head.measured)
        return fail (s.stateFile.getFullPathName() + " is a Spindrella Headphones state: it plays through the measured head (--head measured), "
                                                     "not the head model");
    head.measured = true;
    return juce::Result::ok();
}

juce::Result applySettings (SpindrellaProcessor& processor, const RenderSettings& s)
{
    if (s.stateFile != juce::File())
    {
        juce::MemoryBlock state;
        if (s.stateBytes != nullptr)
            state = *s.stateBytes;
        else if (const auto r = readState (s.stateFile, state); r.failed())
            return r;
        // The guarded restore a host's state goes through: a state it refuses is an error,
        // never a render on defaults.
        if (! processor.restoreState (state.getData(), static_cast<int> (state.getSize())))
            return fail (s.stateFile.getFullPathName() + " is not a saved Spindrella state");
    }

    // What presets leave alone (ELEVATION, OUTPUT) is set before the preset, as a user who
    // sets it and then chooses a preset sets it: the same values, and the preset's name in
    // the window's preset box.
    const int presetIndex = presetNames().indexOf (s.preset, true);
    const auto leftAlone = [presetIndex] (const ParameterDefinition& d) {
        return presetIndex >= 0 ? d.leftAloneBy (gyrix::presets()[static_cast<size_t> (presetIndex)]) : d.fromPreset == nullptr;
    };
    if (s.preset.isNotEmpty())
        if (const auto r = applyOverrides (processor, s, leftAlone); r.failed())
            return r;

    if (s.preset.isNotEmpty())
    {
        const int index = presetIndex;
        if (index < 0)
            return fail ("unknown preset " + quoted (s.preset) + "; one of: " + presetNames().joinIntoString (", "));
        if (index >= processor.presetCount())
            return fail (quoted (s.preset) + " is a preset of the path, for the measured head: add --head measured");
        processor.applyPreset (index);
    }

    if (s.curve.isNotEmpty())
    {
        const int index = curveNames().indexOf (s.curve, true);
        if (index < 0)
            return fail ("unknown curve " + quoted (s.curve) + "; one of: " + curveNames().joinIntoString (", "));
        processor.setDrawGenerator (gyrix::flatCurve + index);
        processor.drawLaneEdited();
    }

    return applyOverrides (processor, s, [&] (const ParameterDefinition& d) { return s.preset.isEmpty() || ! leftAlone (d); });
}

juce::StringArray settingsWarnings (const SpindrellaProcessor& processor, const RenderSettings& s)
{
    juce::StringArray lines;
    if (s.curve.isNotEmpty() && processor.readParams().shape != static_cast<int> (gyrix::Shape::Draw))
        lines.add ("warning: --curve " + s.curve + " fills the DRAW shape's curve, but SHAPE is "
                   + gyrix::shapeName (processor.readParams().shape) + ": it is kept, not heard (add --set shape=DRAW)");
    return lines;
}

std::optional<double> decimalNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    // Digits with at most one point, then an exponent of digits: what people type, and no more.
    const auto mantissa = trimmed.upToFirstOccurrenceOf ("e", false, true).trimCharactersAtStart ("+-");
    const auto exponent = trimmed.fromFirstOccurrenceOf ("e", false, true).trimCharactersAtStart ("+-");
    const bool signsOk = trimmed.upToFirstOccurrenceOf ("e", false, true).lastIndexOfAnyOf ("+-") <= 0;
    const bool mantissaOk = mantissa.containsOnly ("0123456789.") && mantissa.containsAnyOf ("0123456789")
                            && mantissa.indexOfChar ('.') == mantissa.lastIndexOfChar ('.');
    const bool exponentOk = ! trimmed.containsIgnoreCase ("e")
                            || (exponent.isNotEmpty() && exponent.containsOnly ("0123456789")
                                && trimmed.fromFirstOccurrenceOf ("e", false, true).lastIndexOfAnyOf ("+-") <= 0);
    if (! signsOk || ! mantissaOk || ! exponentOk)
        return std::nullopt;
    const double value = std::strtod (trimmed.toRawUTF8(), nullptr);
    if (! std::isfinite (value))
        return std::nullopt;
    return value;
}

std::unique_ptr<SpindrellaProcessor> processorFor (const HeadChoice& head)
{
    if (head.measured)
        return std::make_unique<HeadphoneProcessor> (HeadphoneProcessor::Use::offline);
    return std::make_unique<SpindrellaProcessor>();
}

juce::String describeChoices()
{
    const auto every = SpindrellaProcessor::withEveryParameter();
    auto& processor = *every;
    juce::String out;
    out << "PRESETS (--preset NAME)\n";
    for (const bool realistic : { true, false })
    {
        juce::StringArray group;
        for (const auto& p : gyrix::presets())
            if (p.realistic == realistic && ! p.inSpace)
                group.add (p.name);
        out << "  " << (realistic ? "REALISTIC: " : "UNHINGED:  ") << group.joinIntoString (", ") << "\n";
    }
    juce::StringArray space;
    for (const auto& p : gyrix::presets())
        if (p.inSpace)
            space.add (p.name);
    out << "  IN SPACE:  " << space.joinIntoString (", ") << "  (--head measured)\n";

    juce::StringArray shapes, divisions;
    for (int i = 0; i < gyrix::numShapes; ++i)
        shapes.add (gyrix::shapeName (i));
    for (const auto& d : gyrix::divisions())
        divisions.add (d.name);
    out << "\nSHAPES (--set shape=NAME)\n  " << shapes.joinIntoString (", ") << "\n"
        << "\nDIVISIONS (--set division=NAME)\n  " << divisions.joinIntoString (", ") << "\n"
        << "\nCURVES (--curve NAME)\n  " << curveNames().joinIntoString (", ") << "\n"
        << "\nPARAMETERS (--set ID=VALUE)\n";

    for (const auto& definition : parameterTable())
    {
        const auto* id = &definition.id;
        auto* p = processor.apvts.getParameter (*id);
        const auto defaultText = p->getText (p->getDefaultValue(), 0);
        juce::String values;
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p))
            values = *id == ids::shape ? "one of the " + juce::String (choice->choices.size()) + " shapes"
                     : *id == ids::division ? "one of the " + juce::String (choice->choices.size()) + " divisions"
                                            : choice->choices.joinIntoString (", ");
        else if (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr)
            values = "on or off";
        else
            values = juce::String (p->getNormalisableRange().start) + " to " + juce::String (p->getNormalisableRange().end) + unitOf (*p);
        out << "  " << id->paddedRight (' ', 10) << p->getName (32).paddedRight (' ', 11) << values.paddedRight (' ', std::max (24, values.length() + 2))
            << "default " << defaultText << (dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr ? unitOf (*p) : juce::String())
            << (definition.head == ParameterDefinition::Head::measured ? "  (--head measured)"
                : definition.head == ParameterDefinition::Head::model ? "  (--head simple)" : "")
            << "\n";
    }
    return out;
}
