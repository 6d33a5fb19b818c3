#pragma once

// What the build wrote for hosts (presets/): a plug-in's factoryPresetState(), byte for
// byte, in the LV2 presets its bundle's manifest gets and in each VST3 preset file's
// component state.

#include "PluginProcessor.h"
#include "Presets.h"

#include <gtest/gtest.h>

#include <algorithm>

/** What choosing a factory preset, or INIT, in the window's preset box does. */
inline void chooseInTheWindow (SpindrellaProcessor& p, int index)
{
    if (index == SpindrellaProcessor::initPreset)
        p.applyInit();
    else
        p.applyPreset (index);
}

inline void expectTheShippedPresetsHoldTheirStates (const SpindrellaProcessor& p, const juce::File& folder)
{
    const auto ttl = folder.getChildFile ("lv2-presets.ttl").loadFileAsString();
    EXPECT_TRUE (ttl.contains ("\"" + p.factoryPresetState (SpindrellaProcessor::initPreset).toBase64Encoding() + "\""));
    for (int i = 0; i < p.presetCount(); ++i)
    {
        const auto state = p.factoryPresetState (i);
        EXPECT_TRUE (ttl.contains ("\"" + state.toBase64Encoding() + "\"")) << i;
        juce::MemoryBlock file;
        ASSERT_TRUE (folder.getChildFile (juce::String ("vst3/") + gyrix::presets()[static_cast<size_t> (i)].name + ".vstpreset").loadFileAsData (file));
        const auto* bytes = static_cast<const char*> (file.getData());
        const auto* stateBytes = static_cast<const char*> (state.getData());
        EXPECT_NE (std::search (bytes + 48, bytes + file.getSize(), stateBytes, stateBytes + state.getSize()), bytes + file.getSize()) << i;
    }
    // None beyond the plug-in's own: the first plug-in ships no preset of the path.
    for (int i = p.presetCount(); i < static_cast<int> (gyrix::presets().size()); ++i)
        EXPECT_FALSE (folder.getChildFile (juce::String ("vst3/") + gyrix::presets()[static_cast<size_t> (i)].name + ".vstpreset").exists()) << i;
}
