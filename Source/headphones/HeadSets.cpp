#include "HeadSets.h"

#include "RingPlan.h"
#include "SofaFile.h"

#include <map>
#include <mutex>
#include <set>

namespace headsets
{
namespace
{
constexpr char magic[4] = { 'S', 'P', 'H', 'S' };
constexpr juce::uint32 formatVersion = 1;
constexpr int headerBytes = 4 + 4 + 8 + 4 + 4;
constexpr juce::uint32 mostTaps = 1 << 17, mostMeasurements = 100000;
} // namespace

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
    std::set<std::size_t> used;
    for (const auto& parts : gyrix::planRing (set.azimuths, set.elevations).sources)
        for (const auto& part : parts)
            used.insert (part.measurement);

    juce::MemoryOutputStream out;
    out.write (magic, 4);
    out.writeInt (static_cast<int> (formatVersion));
    out.writeDouble (set.sampleRate);
    out.writeInt (set.taps);
    out.writeInt (static_cast<int> (used.size()));
    for (const auto m : used)
    {
        out.writeFloat (set.azimuths[m]);
        out.writeFloat (set.elevations[m]);
        out.writeFloat (set.delay (m, 0));
        out.writeFloat (set.delay (m, 1));
        for (int ear = 0; ear < 2; ++ear)
            for (int t = 0; t < set.taps; ++t)
                out.writeFloat (set.response (m, ear)[t]);
    }
    return out.getMemoryBlock();
}

std::shared_ptr<const gyrix::MeasuredSet> decode (const void* data, size_t size, const std::string& name, std::string& problem)
{
    juce::MemoryInputStream in (data, size, false);
    char tag[4] = {};
    if (size < static_cast<size_t> (headerBytes) || in.read (tag, 4) != 4 || std::memcmp (tag, magic, 4) != 0
        || static_cast<juce::uint32> (in.readInt()) != formatVersion)
    {
        problem = "it is not a set this version keeps";
        return nullptr;
    }
    auto set = std::make_shared<gyrix::MeasuredSet>();
    set->name = name;
    set->sampleRate = in.readDouble();
    const auto taps = static_cast<juce::uint32> (in.readInt()), count = static_cast<juce::uint32> (in.readInt());
    const auto perMeasurement = 16 + 8 * static_cast<juce::uint64> (taps);
    if (taps < 1 || taps > mostTaps || count < 1 || count > mostMeasurements
        || static_cast<juce::uint64> (size) != static_cast<juce::uint64> (headerBytes) + count * perMeasurement)
    {
        problem = "its size does not add up";
        return nullptr;
    }
    set->taps = static_cast<int> (taps);
    set->responses.resize (static_cast<size_t> (count) * 2 * taps);
    for (juce::uint32 m = 0; m < count; ++m)
    {
        set->azimuths.push_back (in.readFloat());
        set->elevations.push_back (in.readFloat());
        set->delays.push_back (in.readFloat());
        set->delays.push_back (in.readFloat());
        for (juce::uint32 t = 0; t < 2 * taps; ++t)
            set->responses[static_cast<size_t> (m) * 2 * taps + t] = in.readFloat();
    }
    if (problem = gyrix::problemWith (*set); ! problem.empty())
        return nullptr;
    return set;
}
} // namespace headsets
