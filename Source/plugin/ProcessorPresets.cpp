// Factory presets, INIT, and the curve edits that the editor makes.

#include "CurveGenerators.h"
#include "PluginProcessor.h"
#include "Presets.h"

void SpindrellaProcessor::setParam (const juce::String& id, float plainValue)
{
    if (auto* parameter = apvts.getParameter (id))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        parameter->endChangeGesture();
    }
}

void SpindrellaProcessor::applyPreset (int index)
{
    const auto& list = gyrix::presets();
    if (index < 0 || index >= presetCount())
        return;

    const auto& p = list[static_cast<size_t> (index)];
    applyingPreset.store (true);

    for (const auto& definition : parameterTable())
        if (! definition.leftAloneBy (p))
            setParam (definition.id, definition.fromPreset (p));

    if (p.drawGenerator != gyrix::keepCurve)
    {
        float curve[gyrix::drawTableSize];
        gyrix::generateCurve (p.drawGenerator, curve);
        storeCurve (curve);
        notifyNonParameterStateChanged();
    }

    currentPreset.store (index);
    applyingPreset.store (false);
}

void SpindrellaProcessor::applyInit()
{
    applyingPreset.store (true);

    for (auto* parameter : getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            ranged->beginChangeGesture();
            ranged->setValueNotifyingHost (ranged->getDefaultValue());
            ranged->endChangeGesture();
        }
    }

    float flat[gyrix::drawTableSize];
    gyrix::generateCurve (gyrix::flatCurve, flat);
    storeCurve (flat);
    notifyNonParameterStateChanged();

    currentPreset.store (initPreset);
    applyingPreset.store (false);
}

void SpindrellaProcessor::setDrawGenerator (int number)
{
    if (number < gyrix::flatCurve || number >= gyrix::numCurveGenerators)
        return;

    float curve[gyrix::drawTableSize];
    gyrix::generateCurve (number, curve);
    storeCurve (curve);
}

void SpindrellaProcessor::drawLaneEdited()
{
    if (! applyingPreset.load())
        currentPreset.store (customPreset);
    notifyNonParameterStateChanged();
}

void SpindrellaProcessor::storeCurve (const float* values)
{
    // Entry by entry: the audio thread may read a mix of old and new for one block.
    for (size_t i = 0; i < drawTable.size(); ++i)
        drawTable[i].store (values[i]);
}

void SpindrellaProcessor::notifyNonParameterStateChanged()
{
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
}
