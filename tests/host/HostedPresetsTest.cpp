// The factory presets where hosts look for them, loaded as hosts load them: each LV2
// bundle's presets ("Default" and the twenty) listed by name and applied through the LV2
// state interface, and each VST3 preset file read by the VST3 SDK's preset-file reader
// (which checks its class ID) into the plug-in; either way, over whatever state the
// plug-in had, the state the preset's file carries, which the processor's own tests hold
// to what the window's preset box gives.

#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <map>

using namespace hosted;

namespace
{
struct Plugin
{
    const char* name;
    const char* vst3Bundle;
    const char* lv2Bundle;
};
const Plugin plugins[] = {
    { "Spindrella", SPINDRELLA_VST3_BUNDLE, SPINDRELLA_LV2_BUNDLE },
    { "Spindrella Headphones", SPINDRELLA_HEADPHONES_VST3_BUNDLE, SPINDRELLA_HEADPHONES_LV2_BUNDLE },
};

const juce::StringArray presetNames { "SLOW ORBIT", "ROOM SWAY", "WALK PAST", "HELICOPTER", "BEHIND YOU", "WIDE STAGE", "TAPE DRIFT",
                                      "OVER SHOULDER", "PASSING CAR", "STROBE", "GLITCH SCATTER", "SPIRAL RUSH", "FIGURE 8", "ZIGZAG",
                                      "DRUNK", "WHIRLPOOL", "STAIRCASE", "BOUNCE", "HEARTBEAT", "PANIC ROOM" };
/** The headphone plug-in's own, after the twenty: the path's. */
const juce::StringArray pathPresetNames { "FLY-BY", "OVERHEAD LOOP", "CLOSE ON THE BEAT", "WHISPER", "DISTANT ORBIT", "SLINGSHOT" };

/** What a plug-in lists, in its order. */
juce::StringArray presetsOf (const char* plugin)
{
    auto names = presetNames;
    if (juce::String (plugin) != "Spindrella")
        names.addArray (pathPresetNames);
    return names;
}

std::unique_ptr<juce::AudioPluginInstance> loadFrom (bool lv2, const char* bundle)
{
    return lv2 ? loadBundle (lv2Format(), bundle) : loadBundle (vst3Format(), bundle);
}

/** One block, which hands the plug-in what the host has queued for it (LV2 parameters travel with the audio). */
void runABlock (juce::AudioPluginInstance& p)
{
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

/** A state of the user's own, which a preset is laid over: OUTPUT down and a preset's motion. */
void useOwnSettings (juce::AudioPluginInstance& p)
{
    for (auto* param : p.getParameters())
    {
        const auto name = param->getName (100);
        if (name == "Output")
            param->setValueNotifyingHost (0.3f);
        else if (name == "Smooth" || name == "Angle")
            param->setValueNotifyingHost (0.77f);
    }
    runABlock (p);
}

/** The plug-in's own state block inside a host's saved state, for either format. */
juce::MemoryBlock blockOf (bool lv2, const juce::MemoryBlock& saved)
{
    return lv2 ? pluginBlockInLv2State (saved) : pluginBlockIn (saved);
}

/** The XML of a state block. */
juce::String textOf (const juce::MemoryBlock& block)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    return xml != nullptr ? xml->toString() : juce::String();
}

/** Each LV2 preset's state block in a bundle's manifest, by its label. */
std::map<juce::String, juce::MemoryBlock> lv2PresetBlocks (const char* bundle)
{
    std::map<juce::String, juce::MemoryBlock> blocks;
    auto text = juce::File (bundle).getChildFile ("manifest.ttl").loadFileAsString();
    for (int at = text.indexOf ("rdfs:label \""); at >= 0; at = text.indexOf (at + 1, "rdfs:label \""))
    {
        const auto label = text.substring (at + 12, text.indexOfChar (at + 12, '"'));
        const auto state = text.indexOf (at, "StateString> \"") + 14;
        juce::MemoryBlock block;
        block.fromBase64Encoding (text.substring (state, text.indexOfChar (state, '"')));
        blocks[label] = block;
    }
    return blocks;
}

/** The component state a .vstpreset file holds (its 'Comp' chunk). */
juce::MemoryBlock componentChunkOf (const juce::MemoryBlock& file)
{
    juce::MemoryInputStream in (file, false);
    in.setPosition (40);
    const auto listAt = in.readInt64();
    in.setPosition (listAt + 4);
    const int count = in.readInt();
    for (int i = 0; i < count; ++i)
    {
        char id[4];
        in.read (id, 4);
        const auto offset = in.readInt64(), size = in.readInt64();
        if (std::memcmp (id, "Comp", 4) == 0)
            return juce::MemoryBlock (static_cast<const char*> (file.getData()) + offset, static_cast<size_t> (size));
    }
    return {};
}

/** A VST3 preset file applied as a host applies one: through the SDK's preset-file reader,
    which checks the class ID. Says whether the instance took it. */
bool applyPresetFile (juce::AudioPluginInstance& p, const juce::MemoryBlock& file)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        explicit Visitor (const juce::MemoryBlock& f) : bytes (f) {}
        void visitVST3Client (const VST3Client& client) override { applied = client.setPreset (bytes); }
        const juce::MemoryBlock& bytes;
        bool applied = false;
    } visitor (file);
    p.getExtensions (visitor);
    return visitor.applied;
}
} // namespace

TEST (HostedPresets, LvTwoHostsListDefaultAndEveryPresetAndEachGivesItsState)
{
    for (const auto& plugin : plugins)
    {
        SCOPED_TRACE (plugin.name);
        const auto blocks = lv2PresetBlocks (plugin.lv2Bundle);
        auto p = loadFrom (true, plugin.lv2Bundle);
        ASSERT_NE (p, nullptr);
        juce::StringArray listed;
        for (int i = 0; i < p->getNumPrograms(); ++i)
            listed.add (p->getProgramName (i));
        const auto names = presetsOf (plugin.name);
        EXPECT_EQ (listed.size(), names.size() + 1);
        EXPECT_TRUE (listed.contains ("Default"));
        for (const auto& name : names)
            EXPECT_TRUE (listed.contains (name)) << name;

        for (int i = 0; i < p->getNumPrograms(); ++i)
        {
            // The host applies the preset; the reference is handed its block directly (the
            // VST3 host passes a component state to the plug-in as it comes).
            auto byHost = loadFrom (true, plugin.lv2Bundle);
            auto reference = loadFrom (false, plugin.vst3Bundle);
            const auto name = byHost->getProgramName (i); // each instance lists them in its own order
            ASSERT_EQ (blocks.count (name), 1u) << name;
            useOwnSettings (*byHost);
            useOwnSettings (*reference);
            byHost->setCurrentProgram (i);
            runABlock (*byHost);
            restoreState (*reference, hostStateFor (blocks.at (name)));
            const auto applied = textOf (blockOf (true, saveState (*byHost)));
            EXPECT_EQ (applied, textOf (pluginBlockIn (saveState (*reference)))) << name;
            EXPECT_TRUE (applied.contains (name == "Default" ? "preset=\"-2\"" : "preset=\"" + juce::String (names.indexOf (name)) + "\"")) << name;
            EXPECT_FALSE (applied.contains ("<PARAM id=\"output\" value=\"0.0\"/>") && name != "Default") << name << ": OUTPUT is the user's";
        }
    }
}

TEST (HostedPresets, EachVstThreePresetFileIsReadByTheSdkAndGivesItsState)
{
    for (const auto& plugin : plugins)
    {
        SCOPED_TRACE (plugin.name);
        const auto folder = juce::File (SPINDRELLA_PRESETS_DIR).getChildFile (juce::String (plugin.name) == "Spindrella" ? "Spindrella" : "SpindrellaHeadphones").getChildFile ("vst3");
        const auto files = folder.findChildFiles (juce::File::findFiles, false, "*.vstpreset");
        const auto names = presetsOf (plugin.name);
        ASSERT_EQ (files.size(), names.size());
        for (const auto& name : names)
            EXPECT_TRUE (folder.getChildFile (name + ".vstpreset").existsAsFile()) << name;

        for (const auto& file : files)
        {
            juce::MemoryBlock bytes;
            ASSERT_TRUE (file.loadFileAsData (bytes));
            auto byHost = loadFrom (false, plugin.vst3Bundle);
            auto reference = loadFrom (false, plugin.vst3Bundle);
            ASSERT_NE (byHost, nullptr);
            useOwnSettings (*byHost);
            useOwnSettings (*reference);
            EXPECT_TRUE (applyPresetFile (*byHost, bytes)) << file.getFileName();
            restoreState (*reference, hostStateFor (componentChunkOf (bytes)));
            const auto applied = textOf (pluginBlockIn (saveState (*byHost)));
            EXPECT_EQ (applied, textOf (pluginBlockIn (saveState (*reference)))) << file.getFileName();
            EXPECT_TRUE (applied.contains ("preset=\"" + juce::String (names.indexOf (file.getFileNameWithoutExtension())) + "\""))
                << file.getFileName();
        }

        // A file for another plug-in is refused: the SDK checks the class ID.
        const auto other = juce::File (SPINDRELLA_PRESETS_DIR).getChildFile (juce::String (plugin.name) == "Spindrella" ? "SpindrellaHeadphones" : "Spindrella")
                               .getChildFile ("vst3/SLOW ORBIT.vstpreset");
        juce::MemoryBlock otherBytes;
        ASSERT_TRUE (other.loadFileAsData (otherBytes));
        auto p = loadFrom (false, plugin.vst3Bundle);
        ASSERT_NE (p, nullptr);
        EXPECT_FALSE (applyPresetFile (*p, otherBytes));
    }
}
