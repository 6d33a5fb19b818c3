#include "HeadSets.h"

#include "KeptSet.h"
#include "SharedSets.h"
#include "SofaFile.h"

#include <map>
#include <mutex>
#include <string_view>

namespace headsets
{
std::shared_ptr<const gyrix::MeasuredSet> defaultSet (std::string& problem)
{
    static std::mutex mutex;
    static std::shared_ptr<const gyrix::MeasuredSet> set;
    static std::string why;
    const std::lock_guard<std::mutex> lock (mutex);
    if (set == nullptr && why.empty())
        set = gyrix::sharedByContent (gyrix::readSofaFile (gyrix::defaultSofaFile, why));
    problem = why;
    return set;
}

std::shared_ptr<const gyrix::MeasuredSet> fromFile (const juce::File& file, std::string& problem)
{
    // One read per file for every instance, while any of them plays it; a file changed
    // since is read again.
    static std::mutex mutex;
    static std::map<juce::String, std::weak_ptr<const gyrix::MeasuredSet>> read;
    const auto key = file.getFullPathName() + "|" + juce::String (file.getLastModificationTime().toMilliseconds()) + "|"
                     + juce::String (file.getSize());
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (auto shared = read[key].lock())
            return shared;
    }
    auto set = gyrix::sharedByContent (gyrix::readSofaFile (file.getFullPathName().toStdString(), problem));
    const std::lock_guard<std::mutex> lock (mutex);
    if (set != nullptr)
        read[key] = set;
    for (auto it = read.begin(); it != read.end();)
        it = it->second.expired() ? read.erase (it) : std::next (it);
    return set;
}

juce::MemoryBlock encode (const gyrix::MeasuredSet& set)
{
    const auto bytes = gyrix::keptSetBytes (set);
    return { bytes.data(), bytes.size() };
}

juce::String keptText (const std::shared_ptr<const gyrix::MeasuredSet>& set)
{
    // The text is shared, not copied: instances of one set hold one text.
    struct Kept
    {
        std::weak_ptr<const gyrix::MeasuredSet> set;
        juce::String text;
    };
    static std::mutex mutex;
    static std::map<const gyrix::MeasuredSet*, Kept> kept;
    const std::lock_guard<std::mutex> lock (mutex);
    for (auto it = kept.begin(); it != kept.end();)
        it = it->second.set.expired() ? kept.erase (it) : std::next (it);
    auto& entry = kept[set.get()];
    if (entry.set.expired())
    {
        const auto bytes = encode (*set);
        entry = { set, juce::Base64::toBase64 (bytes.getData(), bytes.getSize()) };
    }
    return entry.text;
}

std::shared_ptr<const gyrix::MeasuredSet> decode (const void* data, size_t size, const std::string& name, std::string& problem, float distance)
{
    // Every instance restored from the same state plays one set, prepared once per rate.
    auto set = gyrix::setFromKeptBytes (data, size, name, problem);
    if (set != nullptr && distance > 0.0f && distance < 100.0f)
    {
        auto measuredAt = std::make_shared<gyrix::MeasuredSet> (*set);
        measuredAt->distance = distance;
        set = std::move (measuredAt);
    }
    return gyrix::sharedByContent (std::move (set));
}
std::shared_ptr<const gyrix::MeasuredSet> fromKeptText (const juce::String& text, const std::string& name, std::string& problem, float distance)
{
    // Found by the text's hash and confirmed by the set's own text: a project's instances
    // restoring one set decode it once.
    static std::mutex mutex;
    static std::multimap<std::size_t, std::weak_ptr<const gyrix::MeasuredSet>> byText;
    const auto hash = std::hash<std::string_view> {} (std::string_view (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    {
        const std::lock_guard<std::mutex> lock (mutex);
        for (auto it = byText.begin(); it != byText.end();)
            it = it->second.expired() ? byText.erase (it) : std::next (it);
        const auto [from, to] = byText.equal_range (hash);
        for (auto it = from; it != to; ++it)
            if (auto set = it->second.lock(); set != nullptr && set->name == name && keptText (set) == text
                                                  && (distance > 0.0f && distance < 100.0f ? distance : 0.0f) == set->distance)
                return set;
    }
    problem = "it holds no set";
    juce::MemoryOutputStream bytes;
    if (! juce::Base64::convertFromBase64 (bytes, text))
        return nullptr;
    auto set = decode (bytes.getData(), bytes.getDataSize(), name, problem, distance);
    if (set != nullptr)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        byText.emplace (hash, set);
    }
    return set;
}
} // namespace headsets
