#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

#if defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define SPINDRELLA_COUNT_THROUGH_SANITIZER 1
  #include <sanitizer/allocator_interface.h>
 #endif
#endif

namespace
{
// Per thread: the framework's own threads (timers, message posting) allocate freely,
// and only the calling thread's allocations say anything about its code.
thread_local std::size_t counter = 0;
} // namespace

std::size_t testing_support::allocationCount() noexcept { return counter; }

#ifdef SPINDRELLA_COUNT_THROUGH_SANITIZER
// ThreadSanitizer owns operator new; its allocator reports every allocation instead.
extern "C" void spindrellaCountAllocation (const volatile void*, std::size_t) { ++counter; }
extern "C" void spindrellaIgnoreFree (const volatile void*) {}
[[maybe_unused]] static const int allocationHookInstalled
    = __sanitizer_install_malloc_and_free_hooks (spindrellaCountAllocation, spindrellaIgnoreFree);
#else
namespace
{
void* countedAllocate (std::size_t size)
{
    ++counter;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* countedAllocateAligned (std::size_t size, std::align_val_t alignment)
{
    ++counter;
    const auto a = static_cast<std::size_t> (alignment);
    const std::size_t rounded = ((size == 0 ? 1 : size) + a - 1) / a * a;
    if (void* p = std::aligned_alloc (a, rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return countedAllocate (size); }
void* operator new[] (std::size_t size) { return countedAllocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    ++counter;
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    ++counter;
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new (std::size_t size, std::align_val_t a) { return countedAllocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return countedAllocateAligned (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
#endif
