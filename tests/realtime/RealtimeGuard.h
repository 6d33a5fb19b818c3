#pragma once

#include <cstddef>

/** Watches one thread for what real-time audio code must never do there: allocate or
    free memory, take a lock, or make a system call. Allocation and lock functions are
    interposed for the whole test program and count only on a watched thread; system
    calls are trapped on the watched thread by a seccomp filter, which cannot be lifted:
    the thread must only compute while watched, then end. */
namespace realtime
{
struct Violations
{
    std::size_t allocations = 0, frees = 0, locks = 0, systemCalls = 0;
    long firstSystemCall = -1; ///< number of the first trapped call, or -1

    std::size_t total() const noexcept { return allocations + frees + locks + systemCalls; }
};

/** Starts watching the calling thread for allocations, frees and locks. */
void watchThisThread() noexcept;

/** Stops watching; returns what was seen since watchThisThread(). */
Violations stopWatching() noexcept;

/** Traps every system call of the calling thread from now on, but ending it. Returns
    false if the kernel refuses the filter. */
bool trapSystemCallsOnThisThread() noexcept;

/** System calls trapped on any filtered thread so far. */
Violations trappedSystemCalls() noexcept;
} // namespace realtime
