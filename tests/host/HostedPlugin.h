#pragma once

// The built bundle loaded through the framework's VST3 hosting, as a DAW would load it.

#include <juce_audio_processors/juce_audio_processors.h>

namespace hosted
{
/** The bundle under test: the built one, or the one SPINDRELLA_VST3_BUNDLE names (the
    same plug-in built with the framework's debug checks, for the leak check). */
inline const juce::String bundlePath = juce::SystemStats::getEnvironmentVariable ("SPINDRELLA_VST3_BUNDLE", SPINDRELLA_VST3_BUNDLE);

inline std::unique_ptr<juce::PluginDescription> scan()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundlePath);
    if (found.size() != 1)
        return nullptr;
    return std::make_unique<juce::PluginDescription> (*found[0]);
}

/** A prepared instance, stereo in and out, of the one plug-in in a bundle, or null if the
    bundle does not load. */
inline std::unique_ptr<juce::AudioPluginInstance> loadBundle (juce::AudioPluginFormat& format, const juce::String& bundle,
                                                              double sampleRate = 48000.0, int blockSize = 512)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle);
    if (found.size() != 1)
        return nullptr;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
    if (instance != nullptr)
    {
        instance->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        instance->prepareToPlay (sampleRate, blockSize);
    }
    return instance;
}

/** The framework's VST3 hosting. */
inline juce::VST3PluginFormat& vst3Format()
{
    static juce::VST3PluginFormat format;
    return format;
}

/** The framework's LV2 hosting. It reads every bundle in the user's ~/.lv2, where an
    installed copy of the plug-in would stand in for the built one: it gets an empty home. */
inline juce::LV2PluginFormat& lv2Format()
{
    static const juce::TemporaryFile emptyHome;
    static const bool homeSet = emptyHome.getFile().createDirectory()
                                && setenv ("HOME", emptyHome.getFile().getFullPathName().toRawUTF8(), 1) == 0;
    static juce::LV2PluginFormat format;
    juce::ignoreUnused (homeSet);
    return format;
}

/** A prepared instance of the bundle under test, stereo in and out, or null if it does not load. */
inline std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512)
{
    juce::VST3PluginFormat format; // a hosting of its own for each load, as the leak checks have always run
    return loadBundle (format, bundlePath, sampleRate, blockSize);
}

/** The component's state block inside a host state: our block plus the client's trailer. */
inline juce::MemoryBlock componentStateIn (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;
    auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
    if (head != nullptr && head->getChildByName ("IComponent") != nullptr)
        component.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText());
    return component;
}

/** A host state whose component state is the given block. */
inline juce::MemoryBlock hostStateFor (const juce::MemoryBlock& componentState)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}

/** The plug-in's own state block inside a host state, without the client's trailer. */
inline juce::MemoryBlock pluginBlockIn (const juce::MemoryBlock& hostState)
{
    auto component = componentStateIn (hostState);
    if (component.getSize() < 9)
        return {};
    const auto xmlLength = juce::ByteOrder::littleEndianInt (static_cast<const char*> (component.getData()) + 4);
    component.setSize (std::min (component.getSize(), static_cast<size_t> (xmlLength) + 9));
    return component;
}

/** The plug-in's own state block inside an LV2 host's saved state (base64 in its state string). */
inline juce::MemoryBlock pluginBlockInLv2State (const juce::MemoryBlock& hostState)
{
    const auto text = hostState.toString();
    const auto start = text.indexOf ("StateString> \"") + 14;
    juce::MemoryBlock block;
    block.fromBase64Encoding (text.substring (start, text.indexOfChar (start, '"')));
    return block;
}

/** The XML text of the plug-in's own state block: equal texts mean equal blocks. */
inline juce::String pluginStateText (const juce::MemoryBlock& hostState)
{
    const auto block = pluginBlockIn (hostState);
    if (block.getSize() < 9)
        return {};
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, static_cast<int> (block.getSize()) - 9);
}

/** The plug-in's own state inside a host state, as XML. */
inline std::unique_ptr<juce::XmlElement> pluginStateIn (const juce::MemoryBlock& hostState)
{
    const auto block = pluginBlockIn (hostState);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
}

inline juce::MemoryBlock saveState (juce::AudioPluginInstance& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void restoreState (juce::AudioPluginInstance& p, const juce::MemoryBlock& hostState)
{
    p.setStateInformation (hostState.getData(), static_cast<int> (hostState.getSize()));
}

inline juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& p, const juce::String& name)
{
    for (auto* param : p.getParameters())
        if (param->getName (100) == name)
            return param;
    return nullptr;
}

inline juce::AudioBuffer<float> tone (int n)
{
    juce::AudioBuffer<float> b (2, n);
    for (int i = 0; i < n; ++i)
    {
        b.setSample (0, i, 0.4f * std::sin (0.07f * static_cast<float> (i)));
        b.setSample (1, i, 0.3f * std::sin (0.013f * static_cast<float> (i)));
    }
    return b;
}
} // namespace hosted
