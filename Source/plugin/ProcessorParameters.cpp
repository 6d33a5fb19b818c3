// The parameter set: the layout, the per-block snapshot and the listener that marks
// edits, all following the parameter table.

#include "ParameterTable.h"
#include "PluginProcessor.h"

juce::AudioProcessorValueTreeState::ParameterLayout SpindrellaProcessor::createLayout()
{
    return layoutFromTable();
}

SpindrellaProcessor::RawParameters SpindrellaProcessor::lookUpRawParameters (juce::AudioProcessorValueTreeState& tree)
{
    RawParameters raw {};
    for (size_t i = 0; i < raw.size(); ++i)
    {
        raw[i] = tree.getRawParameterValue (parameterTable()[i].id);
        jassert (raw[i] != nullptr);
    }
    return raw;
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
