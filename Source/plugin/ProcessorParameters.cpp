// The parameter set: the layout, the per-block snapshot and the listener that marks
// edits, all following the parameter table.

#include "ParameterTable.h"
#include "PluginProcessor.h"

juce::AudioProcessorValueTreeState::ParameterLayout SpindrellaProcessor::createLayout()
{
    return layoutFromTable (parametersLeftOutBy (ParameterDefinition::Head::model));
}

std::vector<const ParameterDefinition*> SpindrellaProcessor::parameterDefinitions() const
{
    std::vector<const ParameterDefinition*> held;
    for (const auto& definition : parameterTable())
        if (apvts.getParameter (definition.id) != nullptr)
            held.push_back (&definition);
    return held;
}

SpindrellaProcessor::RawParameters SpindrellaProcessor::lookUpRawParameters()
{
    RawParameters found {};
    for (size_t i = 0; i < found.size(); ++i)
    {
        const auto& definition = parameterTable()[i];
        found[i] = apvts.getRawParameterValue (definition.id);
        if (found[i] == nullptr)
        {
            // Left out of this plug-in: the engine sees the default, as if it never moved.
            leftOutValues[i].store (definition.defaultValue);
            found[i] = &leftOutValues[i];
        }
    }
    return found;
}

gyrix::Params SpindrellaProcessor::readParams() const
{
    // One atomic load per parameter; any thread.
    gyrix::Params p;
    for (size_t i = 0; i < raw.size(); ++i)
        parameterTable()[i].toEngine (p, raw[i]->load());
    return p;
}

void SpindrellaProcessor::parameterChanged (const juce::String&, float)
{
    // May run on any thread, the audio thread included: atomics only.
    if (! applyingPreset.load())
        currentPreset.store (customPreset);
}
