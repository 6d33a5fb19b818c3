#include "HeadSets.h"

#include "KeptSet.h"
#include "SofaFile.h"

#include <map>
#include <mutex>

namespace headsets
{
std::shared_ptr<const gyrix::MeasuredSet> defaultSet (std::string& problem)
{
    static std::mutex mutex;
    static std::shared_ptr<const gyrix::MeasuredSet> set;
    static std::string why;
    const std::lock_guard<std::mutex> lock (mutex);
    if (set == nullptr && why.empty())
        set = gyrix::readSofaFile (gyrix::defaultSofaFile, why);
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
    auto set = gyrix::readSofaFile (file.getFullPathName().toStdString(), problem);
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

std::shared_ptr<const gyrix::MeasuredSet> decode (const void* data, size_t size, const std::string& name, std::string& problem)
{
    return gyrix::setFromKeptBytes (data, size, name, problem);
}
} // namespace headsets
