// The saved state: the parameter tree as XML with the drawn curve, the preset state and
// a version string as root attributes, inside the framework's binary XML wrapper; and a
// factory preset's state, which holds only what the preset sets.

#include "PluginProcessor.h"
#include "CurveGenerators.h"
#include "Presets.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

namespace
{
constexpr int drawBytes = gyrix::drawTableSize * 4;

template <typename Table>
juce::MemoryBlock encodeCurve (const Table& table)
{
    juce::MemoryBlock block (drawBytes);
    auto* bytes = static_cast<char*> (block.getData());
    for (size_t i = 0; i < table.size(); ++i)
    {
        const float value = table[i];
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

juce::MemoryBlock SpindrellaProcessor::factoryPresetState (int index) const
{
    // What applyPreset() or applyInit() sets, as they set it: each parameter's plain value
    // from the table (or its default), and the curve's generator.
    const bool init = index == initPreset;
    const auto& list = gyrix::presets();
    if (! init && (index < 0 || index >= presetCount()))
        return {};
    juce::XmlElement xml (apvts.state.getType());
    std::array<float, gyrix::drawTableSize> curve {};
    const auto* preset = init ? nullptr : &list[static_cast<size_t> (index)];
    if (init || preset->drawGenerator != gyrix::keepCurve)
    {
        gyrix::generateCurve (init ? gyrix::flatCurve : preset->drawGenerator, curve.data());
        xml.setAttribute ("draw", encodeCurve (curve).toBase64Encoding());
    }
    xml.setAttribute ("preset", index);
    xml.setAttribute ("pluginVersion", version());
    xml.setAttribute (factoryPresetAttribute, init ? juce::String ("INIT") : juce::String (preset->name));
    for (const auto* definition : parameterDefinitions())
    {
        if (! init && definition->leftAloneBy (*preset))
            continue;
        auto* param = xml.createNewChildElement ("PARAM");
        param->setAttribute ("id", definition->id);
        param->setAttribute ("value", init ? definition->defaultValue : definition->fromPreset (*preset));
    }
    juce::MemoryBlock block;
    copyXmlToBinary (xml, block);
    return block;
}

void SpindrellaProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    std::array<float, gyrix::drawTableSize> curve {};
    for (size_t i = 0; i < curve.size(); ++i)
        curve[i] = drawTable[i].load();
    state.setProperty ("draw", encodeCurve (curve).toBase64Encoding(), nullptr);
    state.setProperty ("preset", currentPreset.load(), nullptr);
    state.setProperty ("pluginVersion", version(), nullptr);

    destData.reset();
    if (const auto xml = state.createXml())
    {
        saveHeadState (*xml);
        copyXmlToBinary (*xml, destData);
    }
}

namespace
{
/** The incoming tree with exactly one "PARAM" child, holding only an id and a finite value,
    per known parameter, and no root attributes. The parameter tree would adopt any child
    with a known id, the last one winning, and keep its raw attributes and the root's for
    the next save; this keeps the same winner and drops everything else, so the next save
    writes only the root attributes it sets itself, in its own order. */
juce::ValueTree withOnlyKnownParameters (const juce::ValueTree& incoming, const juce::Identifier& rootType, const juce::AudioProcessorValueTreeState& tree)
{
    // The root tag is matched ignoring case; keep our own spelling for the next save.
    juce::ValueTree clean (rootType);

    juce::StringArray seen;
    for (int i = incoming.getNumChildren(); --i >= 0;)
    {
        const auto child = incoming.getChild (i);
        const auto id = child.getProperty ("id").toString();
        const auto& table = parameterTable();
        if (seen.contains (id) || tree.getParameter (id) == nullptr
            || std::none_of (table.begin(), table.end(), [&id] (const auto& definition) { return definition.id == id; }))
            continue;
        seen.add (id);

        juce::ValueTree param ("PARAM");
        param.setProperty ("id", id, nullptr);
        const auto& value = child.getProperty ("value");
        if (! value.isVoid() && std::isfinite (static_cast<float> (value)))
            param.setProperty ("value", value, nullptr);
        clean.addChild (param, 0, nullptr);
    }
    return clean;
}
/** Whether the bytes up to the first NUL are well-formed UTF-8. The framework's own check
    lets a lead byte pass without its continuation bytes, which its parser then steps over. */
bool isWellFormedUtf8 (std::string_view text)
{
    for (size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char> (text[i]);
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        const size_t extra = lead >= 0xc2 && lead <= 0xdf ? 1 : lead >= 0xe0 && lead <= 0xef ? 2 : lead >= 0xf0 && lead <= 0xf4 ? 3 : 0;
        if (extra == 0 || text.size() - i <= extra)
            return false;

        uint32_t codePoint = lead & (0x3fu >> extra);
        for (size_t k = 1; k <= extra; ++k)
        {
            const auto next = static_cast<unsigned char> (text[i + k]);
            if ((next & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3fu);
        }
        const bool overlong = (extra == 2 && codePoint < 0x800) || (extra == 3 && codePoint < 0x10000);
        if (overlong || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

/** Whether the text holds a processing instruction ("<?") after its declaration. Inside an
    element and followed by text, one sends the framework's parser into an endless loop;
    a saved state never holds one (its attributes escape every '<'). */
bool hasInnerProcessingInstruction (std::string_view xml)
{
    const auto start = xml.find_first_not_of (" \t\r\n");
    if (start != std::string_view::npos && xml.compare (start, 2, "<?") == 0)
    {
        const auto declarationEnd = xml.find ("?>", start + 2);
        if (declarationEnd == std::string_view::npos)
            return true;
        xml.remove_prefix (declarationEnd + 2);
    }
    return xml.find ("<?") != std::string_view::npos;
}

/** The most '<' a saved state's text may hold. The framework's parser recurses once per
    nested element, so tens of thousands of levels (a few hundred kilobytes) overflow the
    stack, and a host may restore on a thread with a small one. No parser can nest deeper
    than the tags the text opens, so counting them bounds the depth whatever the text
    hides in values, comments or broken tags; ours holds 19 (the declaration, the root,
    sixteen parameters, the root's end). */
constexpr std::ptrdiff_t mostTagsInAState = 64;

/** The XML inside the framework's binary wrapper, or nothing. Three kinds of text that are
    never a saved state are refused before the framework's parser sees them: text that is
    not valid UTF-8 (ending inside a multi-byte sequence, it makes the parser read past the
    buffer), text with an inner processing instruction (see above), and text with more tags than
    any state holds (see mostTagsInAState). */
std::unique_ptr<juce::XmlElement> xmlFromBinary (const void* data, int sizeInBytes)
{
    constexpr uint32_t binaryXmlMagic = 0x21324356; // "VC2!"
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return nullptr;

    const auto declared = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (declared <= 0)
        return nullptr;

    const auto length = std::min (declared, sizeInBytes - 8);
    const auto* text = static_cast<const char*> (data) + 8;
    const std::string_view xml (text, strnlen (text, static_cast<size_t> (length)));
    if (! isWellFormedUtf8 (xml) || hasInnerProcessingInstruction (xml)
        || std::count (xml.begin(), xml.end(), '<') > mostTagsInAState)
        return nullptr;

    return juce::parseXML (juce::String::fromUTF8 (xml.data(), static_cast<int> (xml.size())));
}
} // namespace

juce::String SpindrellaProcessor::stateTypeOf (const void* data, int sizeInBytes)
{
    const auto xml = xmlFromBinary (data, sizeInBytes);
    return xml != nullptr ? xml->getTagName() : juce::String();
}

void SpindrellaProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool SpindrellaProcessor::restoreState (const void* data, int sizeInBytes)
{
    const auto xml = xmlFromBinary (data, sizeInBytes);
    if (xml == nullptr
        || ! (xml->hasTagName (apvts.state.getType().toString())
              || std::any_of (edition.alsoRestores.begin(), edition.alsoRestores.end(), [&xml] (const auto& tag) { return xml->hasTagName (tag); })))
        return false;

    const auto incoming = juce::ValueTree::fromXml (*xml);
    if (! incoming.isValid())
        return false;

    // A factory preset's state is laid over the current one as the window applies the
    // preset: the parameters it holds set as the window sets them, its curve if it has one;
    // the rest, and the head, stay.
    if (incoming.hasProperty (factoryPresetAttribute))
    {
        applyingPreset.store (true);
        for (const auto& child : incoming)
        {
            const auto id = child.getProperty ("id").toString();
            const auto& table = parameterTable();
            const auto value = static_cast<float> (child.getProperty ("value", std::nanf ("")));
            if (child.hasType ("PARAM") && std::isfinite (value)
                && std::any_of (table.begin(), table.end(), [&id] (const auto& definition) { return definition.id == id; }))
                setParam (id, value);
        }
        if (const auto curve = decodeCurve (incoming.getProperty ("draw").toString()))
        {
            storeCurve (curve->data());
            notifyNonParameterStateChanged();
        }
        int preset = gyrix::presetIndex (incoming.getProperty (factoryPresetAttribute).toString().toRawUTF8());
        if (preset < 0)
            preset = incoming.getProperty ("preset", customPreset);
        currentPreset.store (preset >= initPreset && preset < presetCount() ? preset : customPreset);
        applyingPreset.store (false);
        return true;
    }

    auto tree = withOnlyKnownParameters (incoming, apvts.state.getType(), apvts);

    applyingPreset.store (true);

    apvts.replaceState (tree);

    // The tree keeps a parameter's old value when its entry is missing or broken, and its
    // raw text when the value was clamped or snapped. Make both the value in force.
    for (const auto& definition : parameterTable())
    {
        auto* parameter = apvts.getParameter (definition.id);
        if (parameter == nullptr)
            continue; // left out of this plug-in
        auto child = tree.getChildWithProperty ("id", definition.id);
        auto* inForce = apvts.getRawParameterValue (definition.id);
        if (! child.hasProperty ("value"))
        {
            // The default exactly as a fresh instance holds and saves it, or what a state
            // saved before the parameter existed means. The tree skips a change to a value
            // within a few ulps of the current one, so set it directly.
            const auto normalised = std::isnan (definition.whenAbsent) ? parameter->getDefaultValue() : parameter->convertTo0to1 (definition.whenAbsent);
            parameter->setValueNotifyingHost (normalised);
            inForce->store (parameter->getNormalisableRange().convertFrom0to1 (normalised));
        }
        if (! child.hasProperty ("value") || ! juce::exactlyEqual (static_cast<float> (child.getProperty ("value")), inForce->load()))
            child.setProperty ("value", inForce->load(), nullptr);
    }

    if (const auto curve = decodeCurve (incoming.getProperty ("draw").toString()))
        storeCurve (curve->data());

    const int preset = incoming.getProperty ("preset", customPreset);
    currentPreset.store (preset >= initPreset && preset < presetCount() ? preset : customPreset);
    restoreHeadState (*xml);

    applyingPreset.store (false);
    return true;
}
