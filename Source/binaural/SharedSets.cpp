#include "SharedSets.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>

namespace gyrix
{
namespace
{
    /** FNV-1a over bytes, 64 bits. */
    struct Hash
    {
        std::uint64_t value = 14695981039346656037ull;
        void add (const void* data, std::size_t size) noexcept
        {
            const auto* bytes = static_cast<const unsigned char*> (data);
            for (std::size_t i = 0; i < size; ++i)
                value = (value ^ bytes[i]) * 1099511628211ull;
        }
        template <typename T>
        void add (const std::vector<T>& v) noexcept
        {
            const auto n = static_cast<std::uint64_t> (v.size());
            add (&n, sizeof n);
            add (v.data(), v.size() * sizeof (T));
        }
    };

    std::uint64_t contentHash (const MeasuredSet& s) noexcept
    {
        Hash h;
        h.add (&s.sampleRate, sizeof s.sampleRate);
        h.add (&s.taps, sizeof s.taps);
        h.add (s.azimuths);
        h.add (s.elevations);
        h.add (s.delays);
        h.add (s.responses);
        h.add (s.name.data(), s.name.size());
        return h.value;
    }

    template <typename T>
    bool sameBits (const std::vector<T>& a, const std::vector<T>& b) noexcept
    {
        return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (T)) == 0;
    }

    bool sameContent (const MeasuredSet& a, const MeasuredSet& b) noexcept
    {
        return std::memcmp (&a.sampleRate, &b.sampleRate, sizeof a.sampleRate) == 0 && a.taps == b.taps && a.name == b.name
               && std::memcmp (&a.distance, &b.distance, sizeof a.distance) == 0
               && sameBits (a.azimuths, b.azimuths) && sameBits (a.elevations, b.elevations) && sameBits (a.delays, b.delays)
               && sameBits (a.responses, b.responses);
    }
} // namespace

std::shared_ptr<const MeasuredSet> sharedByContent (std::shared_ptr<const MeasuredSet> set)
{
    if (set == nullptr)
        return set;
    static std::mutex mutex;
    static std::multimap<std::uint64_t, std::weak_ptr<const MeasuredSet>> held;
    const auto hash = contentHash (*set);
    const std::lock_guard<std::mutex> lock (mutex);
    for (auto it = held.begin(); it != held.end();)
        it = it->second.expired() ? held.erase (it) : std::next (it);
    const auto [from, to] = held.equal_range (hash);
    for (auto it = from; it != to; ++it)
        if (auto same = it->second.lock(); same != nullptr && (same == set || sameContent (*same, *set)))
            return same;
    held.emplace (hash, set);
    return set;
}

std::shared_ptr<const SphereTriangulation> triangulationOf (const std::shared_ptr<const MeasuredSet>& set)
{
    struct Made
    {
        std::weak_ptr<const MeasuredSet> set;
        std::shared_ptr<const SphereTriangulation> triangulation;
    };
    static std::mutex mutex;
    static std::map<const MeasuredSet*, Made> made;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        for (auto it = made.begin(); it != made.end();)
            it = it->second.set.expired() ? made.erase (it) : std::next (it);
        if (const auto it = made.find (set.get()); it != made.end())
            return it->second.triangulation;
    }
    // Made outside the lock (tens of milliseconds for a large set); two threads that make
    // the same one at once keep the first.
    auto triangulation = std::make_shared<const SphereTriangulation> (set->azimuths, set->elevations);
    const std::lock_guard<std::mutex> lock (mutex);
    const auto [it, added] = made.emplace (set.get(), Made { set, std::move (triangulation) });
    return it->second.triangulation;
}
} // namespace gyrix
