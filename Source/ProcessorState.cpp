// The saved state: the parameter tree as XML with the drawn curve, the preset state and
// a version string as root attributes, inside the framework's binary XML wrapper.

#include "PluginProcessor.h"
#include "Presets.h"

#include <array>
#include <cstring>
#include <optional>

namespace
{
constexpr int drawBytes = gyrix::drawTableSize * 4;

juce::MemoryBlock encodeCurve (const gyrix::DrawTable& table)
{
    juce::MemoryBlock block (drawBytes);
    auto* bytes = static_cast<char*> (block.getData());
    for (size_t i = 0; i < table.size(); ++i)
    {
        const float value = table[i].load();
        uint32_t bits;
        std::memcpy (&bits, &value, 4);
        bits = juce::ByteOrder::swapIfBigEndian (bits); // little-endian on every platform
        std::memcpy (bytes + 4 * i, &bits, 4);
    }
    return block;
}

/** The 128 floats of a "draw" text, or nothing unless it decodes to exactly 512 bytes. */
std::optional<std::array<float, gyrix::drawTableSize>> decodeCurve (const juce::String& text)
{
    // The decoder sizes its buffer from the leading byte count before it looks at the
    // data; check that count first so a forged one cannot demand gigabytes.
    if (! text.containsChar ('.') || text.upToFirstOccurrenceOf (".", false, false).getIntValue() != drawBytes)
        return std::nullopt;

    juce::MemoryBlock block;
    if (! block.fromBase64Encoding (text) || block.getSize() != static_cast<size_t> (drawBytes))
        return std::nullopt;

    std::array<float, gyrix::drawTableSize> values {};
    const auto* bytes = static_cast<const char*> (block.getData());
    for (size_t i = 0; i < values.size(); ++i)
    {
        uint32_t bits;
        std::memcpy (&bits, bytes + 4 * i, 4);
        bits = juce::ByteOrder::swapIfBigEndian (bits);
        float v;
        std::memcpy (&v, &bits, 4);
        values[i] = std::isfinite (v) ? juce::jlimit (-1.0f, 1.0f, v) : 0.0f;
    }
    return values;
}
} // namespace

void SpindrellaProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    state.setProperty ("draw", encodeCurve (drawTable).toBase64Encoding(), nullptr);
    state.setProperty ("preset", currentPreset.load(), nullptr);
    state.setProperty ("pluginVersion", pluginVersion, nullptr);

    destData.reset();
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void SpindrellaProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType().toString()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    // Parameters whose entry is missing, or whose value is not a finite number, take their
    // default: the tree would otherwise keep the old value, or store NaN in a parameter.
    juce::StringArray toDefault;
    for (const auto* id : ids::all)
    {
        auto child = tree.getChildWithProperty ("id", *id);
        if (! child.isValid())
            toDefault.add (*id);
        else if (child.hasProperty ("value") && ! std::isfinite (static_cast<float> (child.getProperty ("value"))))
            child.removeProperty ("value", nullptr);
    }

    applyingPreset.store (true);

    apvts.replaceState (tree);
    for (const auto& id : toDefault)
        if (auto* parameter = apvts.getParameter (id))
            parameter->setValueNotifyingHost (parameter->getDefaultValue());

    if (const auto curve = decodeCurve (tree.getProperty ("draw").toString()))
        storeCurve (curve->data());

    const int preset = tree.getProperty ("preset", -1);
    currentPreset.store (preset >= -2 && preset < static_cast<int> (gyrix::presets().size()) ? preset : -1);

    applyingPreset.store (false);
}
