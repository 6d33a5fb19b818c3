// Saved states as a host hands them over: arbitrary bytes into a built VST3 module's
// IComponent::setState, so the framework's wrapper code is fuzzed with ours (the first
// plug-in's, or the headphone plug-in's, whose state keeps its set too). A block the
// plug-in refuses must leave its saved part unchanged (the wrapper's bypass flag in the
// trailer is the framework's own); one it takes must leave every parameter finite and in
// range, every curve entry in -1..1 (and the headphone plug-in's head and tracking as it
// writes them), and must save and restore to the same bytes. The saved state is read with
// the framework's XML parser and its attributes compared by name, so no attribute value
// can pass for another.

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <juce_core/juce_core.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
/** The plug-in fuzzed: the first, or (built with SPINDRELLA_HEADPHONES) the headphone one,
    whose state also keeps its head. */
#if SPINDRELLA_HEADPHONES
constexpr bool headphones = true;
const juce::String stateRoot = "SPINDRELLA_HEADPHONES";
#else
constexpr bool headphones = false;
const juce::String stateRoot = "SPINDRELLA";
#endif
/** A byte stream the module reads from and writes to. */
class Stream final : public IBStream
{
public:
    explicit Stream (std::vector<uint8_t> data = {}) : bytes (std::move (data)) {}

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto n = static_cast<int32> (std::min<int64> (numBytes, static_cast<int64> (bytes.size()) - position));
        if (n > 0)
            std::memcpy (buffer, bytes.data() + position, static_cast<size_t> (n));
        position += std::max (n, 0);
        if (numBytesRead != nullptr)
            *numBytesRead = std::max (n, 0);
        return kResultOk;
    }
    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return kInvalidArgument;
        if (static_cast<size_t> (position + numBytes) > bytes.size())
            bytes.resize (static_cast<size_t> (position + numBytes));
        std::memcpy (bytes.data() + position, buffer, static_cast<size_t> (numBytes));
        position += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : static_cast<int64> (bytes.size());
        if (base + pos < 0)
            return kInvalidArgument;
        position = base + pos;
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }
    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = position;
        return kResultOk;
    }
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, IBStream::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    std::vector<uint8_t> bytes;
    int64 position = 0;
};

[[noreturn]] void fail (const char* why, const std::string& detail = {})
{
    std::fprintf (stderr, "state fuzzer: %s %s\n", why, detail.c_str());
    std::abort();
}

/** Where two saved states first differ, as printable text, for a failure message. */
std::string firstDifference (const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    const auto excerpt = [at] (const std::vector<uint8_t>& v) {
        std::string text;
        for (size_t i = at > 24 ? at - 24 : 0; i < std::min (v.size(), at + 40); ++i)
        {
            char hex[8];
            std::snprintf (hex, sizeof (hex), "\\x%02x", v[i]);
            text += std::isprint (v[i]) ? std::string (1, static_cast<char> (v[i])) : std::string (hex);
        }
        return text;
    };
    return "at byte " + std::to_string (at) + ": [" + excerpt (a) + "] became [" + excerpt (b) + "]";
}

/** The plug-in's own part of a saved state: the binary XML block before the wrapper's trailer. */
std::vector<uint8_t> ownPart (const std::vector<uint8_t>& state)
{
    uint32_t length = 0;
    if (state.size() >= 8)
        std::memcpy (&length, state.data() + 4, 4);
    const auto end = std::min<size_t> (state.size(), 8u + static_cast<size_t> (length) + 1u);
    return { state.begin(), state.begin() + static_cast<std::ptrdiff_t> (end) };
}

/** Each parameter's range, as hosts and saved states know it (choices by index); the
    headphone plug-in has all but the head model's three, and its ELEVATION and EQ. */
const std::map<std::string, std::pair<double, double>> ranges = [] {
    std::map<std::string, std::pair<double, double>> all {
        { "angle", { 0, 360 } }, { "shape", { 0, 6 } },    { "sync", { 0, 1 } },     { "division", { 0, 16 } },
        { "rate", { 0.02, 20 } }, { "range", { 0, 360 } }, { "ccw", { 0, 1 } },      { "phase", { 0, 100 } },
        { "smooth", { 0, 500 } }, { "drawStep", { 0, 1 } }, { "width", { 0, 180 } }, { "depth", { 0, 100 } },
        { "rearTone", { 0, 18 } }, { "mix", { 0, 100 } },  { "output", { -24, 12 } }, { "monoSafe", { 0, 1 } },
    };
    if (headphones)
    {
        for (const auto* id : { "depth", "rearTone", "monoSafe" })
            all.erase (id);
        all["elevation"] = { -90, 90 };
        all["eq"] = { 0, 1 };
        all["distance"] = { 0.2, 20 };
        all["path"] = { 0, 2 };
        all["reach"] = { 1, 10 };
        all["tilt"] = { -90, 90 };
        all["doppler"] = { 0, 1 };
        all["room"] = { 0, 5 };
        all["roomMix"] = { 0, 200 };
    }
    return all;
}();

/** The framework's base64 form: a byte count, a full stop, six bits per character. */
std::vector<uint8_t> decodeDraw (const std::string& text)
{
    static const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const auto dot = text.find ('.');
    if (dot == std::string::npos || text.substr (0, dot) != "512")
        return {};
    std::vector<uint8_t> out (512);
    size_t bit = 0;
    for (size_t i = dot + 1; i < text.size() && bit < 512 * 8; ++i, bit += 6)
    {
        const auto v = alphabet.find (text[i]);
        for (size_t b = 0; b < 6 && bit + b < 512 * 8; ++b)
            if ((v >> b) & 1)
                out[(bit + b) / 8] |= static_cast<uint8_t> (1u << ((bit + b) % 8));
    }
    return out;
}

/** An element's attribute names, in order. */
std::vector<std::string> attributeNames (const juce::XmlElement& element)
{
    std::vector<std::string> names;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        names.push_back (element.getAttributeName (i).toStdString());
    return names;
}

std::string joined (const std::vector<std::string>& names)
{
    std::string text;
    for (const auto& n : names)
        text += (text.empty() ? "" : " ") + n;
    return text;
}

/** Checks a state the plug-in saved, parsed as XML: the root holds our attributes alone, in
    our order; every parameter once, with only an id and a finite value in range; the curve
    in -1..1. */
void checkSaved (const std::vector<uint8_t>& state)
{
    if (state.size() < 9 || std::memcmp (state.data(), "VC2!", 4) != 0)
        fail ("saved state without the binary XML header");
    uint32_t length;
    std::memcpy (&length, state.data() + 4, 4);
    if (length + 9u > state.size())
        fail ("saved state shorter than its length field");
    const auto root = juce::parseXML (juce::String::fromUTF8 (reinterpret_cast<const char*> (state.data()) + 8, static_cast<int> (length)));
    if (root == nullptr || root->getTagName() != stateRoot)
        fail ("saved state without its root element");

    const std::vector<std::string> rootAttributes { "draw", "preset", "pluginVersion" };
    if (attributeNames (*root) != rootAttributes)
        fail ("saved root attributes other than ours", joined (attributeNames (*root)));

    std::map<std::string, int> seen;
    int heads = 0, trackings = 0;
    for (const auto* child : root->getChildIterator())
    {
        if (headphones && child->getTagName() == "TRACKING")
        {
            // The head tracker it follows: switches of 0 or 1, and a port.
            const std::vector<std::string> names { "on", "port", "network", "flipYaw", "flipPitch", "flipRoll" };
            if (attributeNames (*child) != names || child->getNumChildElements() != 0)
                fail ("saved tracking other than ours", joined (attributeNames (*child)));
            for (const auto& n : names)
            {
                const auto text = child->getStringAttribute (n);
                if (n != "port" && text != "0" && text != "1")
                    fail ("saved a tracking switch other than 0 or 1", n + " = " + text.toStdString());
                if (n == "port" && text != juce::String (text.getIntValue()))
                    fail ("saved a port that is not a whole number", text.toStdString());
            }
            ++trackings;
            continue;
        }
        if (headphones && child->getTagName() == "HEAD")
        {
            // The set it plays: the default by name, or one kept whole.
            const auto names = attributeNames (*child);
            const bool isDefault = names == std::vector<std::string> { "name", "default" } && child->getNumChildElements() == 0;
            const bool kept = names == std::vector<std::string> { "name" } && child->getAllSubText().isNotEmpty();
            if (! isDefault && ! kept)
                fail ("saved a head other than the default or a kept set", joined (names));
            ++heads;
            continue;
        }
        const auto id = child->getStringAttribute ("id").toStdString();
        if (child->getTagName() != "PARAM" || attributeNames (*child) != std::vector<std::string> { "id", "value" })
            fail ("saved a parameter element other than ours", child->toString (juce::XmlElement::TextFormat().singleLine()).toStdString());
        const auto range = ranges.find (id);
        if (range == ranges.end())
            fail ("saved an unknown parameter", id);
        // Values are floats; the limits as floats too (0.02 is 0.0199999995529651641845703125).
        const auto text = child->getStringAttribute ("value").toStdString();
        const auto value = static_cast<float> (std::strtod (text.c_str(), nullptr));
        if (! std::isfinite (value) || value < static_cast<float> (range->second.first)
            || value > static_cast<float> (range->second.second))
            fail ("saved a value out of range", id + " = " + text);
        ++seen[id];
    }
    if (seen.size() != ranges.size())
        fail ("saved state without every parameter");
    if (heads != (headphones ? 1 : 0))
        fail ("saved state without exactly one head");
    if (trackings != (headphones ? 1 : 0))
        fail ("saved state without exactly one tracking element");
    for (const auto& [id, count] : seen)
        if (count != 1)
            fail ("saved a parameter twice", id);

    const auto curve = decodeDraw (root->getStringAttribute ("draw").toStdString());
    if (curve.size() != 512)
        fail ("saved state without a 512-byte curve");
    for (size_t i = 0; i < 128; ++i)
    {
        float v;
        std::memcpy (&v, curve.data() + 4 * i, 4);
        if (! (v >= -1.0f && v <= 1.0f))
            fail ("saved a curve entry outside -1..1");
    }
}

struct Plugin
{
    Plugin()
    {
        module = dlopen (SPINDRELLA_VST3_BINARY, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            fail ("cannot load", dlerror());
        auto entry = reinterpret_cast<bool (*) (void*)> (dlsym (module, "ModuleEntry"));
        auto getFactory = reinterpret_cast<IPluginFactory* (*)()> (dlsym (module, "GetPluginFactory"));
        if (entry == nullptr || getFactory == nullptr || ! entry (module))
            fail ("not a VST3 module");
        factory = getFactory();
        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            PClassInfo info;
            factory->getClassInfo (i, &info);
            if (std::strcmp (info.category, kVstAudioEffectClass) == 0
                && factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component)) == kResultOk)
                break;
        }
        if (component == nullptr || component->initialize (nullptr) != kResultOk)
            fail ("no audio component");
        baseline = save();
        checkSaved (baseline);
    }

    /** Closes as a host does: the module's message thread stops before the module goes. */
    ~Plugin()
    {
        component->terminate();
        component->release();
        factory->release();
        if (auto exit = reinterpret_cast<bool (*)()> (dlsym (module, "ModuleExit")))
            exit();
        dlclose (module);
    }

    std::vector<uint8_t> save()
    {
        Stream s;
        if (component->getState (&s) != kResultOk)
            fail ("getState failed");
        return s.bytes;
    }

    void restore (const std::vector<uint8_t>& bytes)
    {
        Stream s (bytes);
        component->setState (&s);
    }

    void* module = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    std::vector<uint8_t> baseline;
};

Plugin* plugin = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    plugin = new Plugin(); // open for the whole run, as in a host
    return 0;
}

extern "C" void FuzzTargetClose()
{
    delete plugin;
    plugin = nullptr;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // From the same state each time, so that a failing input fails on its own.
    plugin->restore (plugin->baseline);
    const auto before = plugin->save();
    plugin->restore (std::vector<uint8_t> (data, data + size));
    const auto after = plugin->save();
    if (after == before)
        return 0; // refused, or the same state: nothing changed

    // Without the root tag anywhere, the block cannot be a state of this plug-in. The
    // wrapper's trailer (its bypass flag) is the framework's own and applies regardless.
    std::string text (reinterpret_cast<const char*> (data), size);
    for (auto& c : text)
        c = static_cast<char> (std::toupper (static_cast<unsigned char> (c)));
    if (text.find ("SPINDRELLA") == std::string::npos && ownPart (after) != ownPart (before))
        fail ("a block that cannot be a state changed the state", firstDifference (before, after));

    checkSaved (after);
    plugin->restore (after);
    if (plugin->save() != after)
        fail ("a state it saved does not restore to the same bytes", firstDifference (after, plugin->save()));
    return 0;
}
