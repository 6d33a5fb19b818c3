// Not run by users: the build runs it, once per plug-in, to write that plug-in's factory
// presets where hosts look for them, from the table the plug-in's window applies them
// from (so a preset changed there changes everywhere):
//
//   make_factory_presets LV2-URI FOLDER
//
// FOLDER/lv2-presets.ttl  the LV2 presets, "Default" (INIT) and the twenty, for the
//                         bundle's manifest (the build appends it there)
// FOLDER/vst3/NAME.vstpreset  the twenty as VST3 preset files
//
// Each carries the state applying the preset in the window gives (the processor's own
// factoryPresetState()), which a host restores over the state the plug-in has.

#include "PluginProcessor.h"
#include "Presets.h"
#include "VstPresetFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
/** A preset's name as the last part of its URI: "FIGURE 8" is "figure-8". */
juce::String slugOf (const juce::String& name)
{
    juce::String slug;
    for (const auto c : name.toLowerCase())
        slug << (juce::CharacterFunctions::isLetterOrDigit (c) ? juce::String::charToString (c) : juce::String ("-"));
    return slug;
}

/** One LV2 preset: its URI, label and state, as the framework's LV2 wrapper restores it. */
juce::String lv2Preset (const juce::String& pluginUri, const juce::String& presetUri, const juce::String& label, const juce::MemoryBlock& state)
{
    juce::String text;
    text << "<" << presetUri << ">\n"
         << "\ta pset:Preset ;\n"
         << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
         << "\trdfs:label \"" << label << "\" ;\n"
         << "\tstate:state [\n"
         << "\t\t<" << pluginUri << ":StateString> \"" << state.toBase64Encoding() << "\"\n"
         << "\t] .\n\n";
    return text;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: make_factory_presets LV2-URI FOLDER\n";
        return 2;
    }
    const juce::String pluginUri (argv[1]);
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    juce::ScopedJuceInitialiser_GUI framework;

    std::unique_ptr<juce::AudioProcessor> made (createPluginFilter());
    auto* processor = dynamic_cast<SpindrellaProcessor*> (made.get());
    if (processor == nullptr)
        return 1;
    const auto name = processor->getName();

    // "Default" keeps the URI the framework gave it: a project that names it finds it.
    juce::String ttl = lv2Preset (pluginUri, pluginUri + ":preset1", "Default", processor->factoryPresetState (SpindrellaProcessor::initPreset));
    const auto vst3Folder = folder.getChildFile ("vst3");
    vst3Folder.deleteRecursively();
    if (! vst3Folder.createDirectory())
    {
        std::cerr << "cannot make " << vst3Folder.getFullPathName() << "\n";
        return 1;
    }
    const auto classId = juce::VST3ClientExtensions::convertJucePluginId (JucePlugin_ManufacturerCode, JucePlugin_PluginCode,
                                                                          juce::VST3ClientExtensions::InterfaceType::component);
    const auto& presets = gyrix::presets();
    for (int i = 0; i < processor->presetCount(); ++i)
    {
        const juce::String presetName (presets[static_cast<size_t> (i)].name);
        const auto state = processor->factoryPresetState (i);
        if (state.isEmpty())
            return 1;
        ttl << lv2Preset (pluginUri, pluginUri + ":preset:" + slugOf (presetName), presetName, state);
        const auto file = vst3Folder.getChildFile (presetName + ".vstpreset");
        const auto bytes = vstpreset::write (classId, state, vstpreset::metaInfo (presetName, name, "Kelvaro", "Fx|Spatial"));
        if (! file.replaceWithData (bytes.getData(), bytes.getSize()))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }
    const auto ttlFile = folder.getChildFile ("lv2-presets.ttl");
    if (! ttlFile.replaceWithText (ttl, false, false, "\n"))
    {
        std::cerr << "cannot write " << ttlFile.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
