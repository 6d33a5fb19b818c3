#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace gyrix
{
/** Allocates on cache-line boundaries, so that the vector loops over what it holds never
    split a load across two lines, and run the same however the heap lies. */
template <typename T>
struct CacheLineAllocator
{
    using value_type = T;
    static constexpr std::size_t alignment = 64;

    CacheLineAllocator() noexcept = default;
    template <typename U>
    CacheLineAllocator (const CacheLineAllocator<U>&) noexcept
    {
    }

    T* allocate (std::size_t n) { return static_cast<T*> (::operator new (n * sizeof (T), std::align_val_t (alignment))); }
    void deallocate (T* p, std::size_t) noexcept { ::operator delete (p, std::align_val_t (alignment)); }

    template <typename U>
    bool operator== (const CacheLineAllocator<U>&) const noexcept
    {
        return true;
    }
    template <typename U>
    bool operator!= (const CacheLineAllocator<U>&) const noexcept
    {
        return false;
    }
};

/** A vector whose values start on a cache line. */
template <typename T>
using AlignedVector = std::vector<T, CacheLineAllocator<T>>;
} // namespace gyrix
