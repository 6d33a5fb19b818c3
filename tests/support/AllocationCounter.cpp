/*
 * Counts each thread's heap allocations and keeps its largest request by standing in at the
 * allocator's entry points. Under the thread or address sanitizer a hook reports each allocation
 * to note(); otherwise the malloc family and operator new are replaced here, and each passes its
 * request to note() before a __libc_ function does the work. Both ways feed the same two
 * thread-local values, which the testing_support functions read. Frees change neither.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

#if defined(__has_feature)
 #if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
  #define SPINDRELLA_COUNT_THROUGH_SANITIZER 1
  #include <sanitizer/allocator_interface.h>
 #endif
#endif

namespace
{
// Per thread: the framework's own threads (timers, message posting) allocate freely,
// and only the calling thread's allocations say anything about its code.
thread_local std::size_t counter = 0;
thread_local std::size_t largest = 0;

// Runs inside malloc itself, so it must not allocate: that would call malloc again without end.
void note (std::size_t size) noexcept
{
    ++counter;
    if (size > largest)
        largest = size;
}
} // namespace

std::size_t testing_support::allocationCount() noexcept { return counter; }
std::size_t testing_support::largestAllocation() noexcept { return largest; }
// Leaves the count alone, so a difference taken across a reset still holds.
void testing_support::resetLargestAllocation() noexcept { largest = 0; }

#ifdef SPINDRELLA_COUNT_THROUGH_SANITIZER
// The sanitizer owns the allocator; it reports every allocation, with its size, instead.
extern "C" void spindrellaCountAllocation (const volatile void*, std::size_t size) { note (size); }
extern "C" void spindrellaIgnoreFree (const volatile void*) {}
// Exists for its initialiser, which installs the hooks during static initialisation; its value is
// not read.
[[maybe_unused]] static const int allocationHookInstalled
    = __sanitizer_install_malloc_and_free_hooks (spindrellaCountAllocation, spindrellaIgnoreFree);
#else
// The C library's own allocator, under the names it keeps for programs that wrap it.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void* __libc_memalign (std::size_t, std::size_t);
extern "C" void __libc_free (void*);

extern "C" void* malloc (std::size_t size)
{
    note (size);
    return __libc_malloc (size);
}
extern "C" void* calloc (std::size_t count, std::size_t size)
{
    note (count * size);
    return __libc_calloc (count, size);
}
extern "C" void* realloc (void* p, std::size_t size)
{
    // A resize counts as one allocation of the whole new size: growing 100 bytes to 150 notes 150,
    // not 50.
    note (size);
    return __libc_realloc (p, size);
}
// aligned_alloc and posix_memalign come through here, so they must not call note() themselves or
// they would count twice.
extern "C" void* memalign (std::size_t alignment, std::size_t size)
{
    note (size);
    return __libc_memalign (alignment, size);
}
extern "C" void* aligned_alloc (std::size_t alignment, std::size_t size) { return memalign (alignment, size); }
extern "C" int posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    *out = memalign (alignment, size);
    return *out != nullptr ? 0 : 12; // ENOMEM
}
extern "C" void free (void* p) { __libc_free (p); }

namespace
{
void* allocateOrNull (std::size_t size, std::size_t alignment = 0) noexcept
{
    // Notes the size as asked for, before 0 becomes 1: operator new must not return null for an
    // empty request, and malloc (0) may.
    note (size);
    size = size == 0 ? 1 : size;
    // Calls the __libc_ functions, not the malloc above, so that one new counts once. With a
    // max_align_t alignment of 16, a request for 64 takes the memalign path, and the default 0
    // plain malloc.
    return alignment > alignof (std::max_align_t) ? __libc_memalign (alignment, size) : __libc_malloc (size);
}

void* allocate (std::size_t size, std::size_t alignment = 0)
{
    if (void* p = allocateOrNull (size, alignment))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocate (size, static_cast<std::size_t> (a)); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocate (size, static_cast<std::size_t> (a)); }
// Memory from either path above goes back through __libc_free, so the size and alignment given to
// the other forms are not needed.
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { __libc_free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { __libc_free (p); }
#endif
