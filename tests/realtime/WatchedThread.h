#pragma once

#include "RealtimeGuard.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <immintrin.h>
#include <thread>

/** A thread that only computes: system calls are trapped on it for its whole life. It
    runs work when asked and spins, without sleeping, in between. */
class WatchedThread
{
public:
    WatchedThread()
    {
        thread = std::thread ([this] {
            filtered = realtime::trapSystemCallsOnThisThread();
            for (;;)
            {
                int c;
                while ((c = command.load (std::memory_order_acquire)) == idle)
                    _mm_pause();
                if (c == quit)
                    return;
                realtime::watchThisThread();
                (*work)();
                const auto v = realtime::stopWatching();
                seen.allocations += v.allocations;
                seen.frees += v.frees;
                seen.locks += v.locks;
                command.store (idle, std::memory_order_release);
            }
        });
    }

    ~WatchedThread()
    {
        command.store (quit, std::memory_order_release);
        thread.join();
    }

    /** Runs the work on the watched thread and waits for it. */
    void run (const std::function<void()>& w)
    {
        work = &w;
        command.store (go, std::memory_order_release);
        while (command.load (std::memory_order_acquire) != idle)
            std::this_thread::yield();
    }

    bool filterInstalled() const { return filtered; }
    /** What the work did that audio work must not; system calls counted from the thread's start. */
    realtime::Violations violations() const
    {
        auto v = seen;
        const auto trapped = realtime::trappedSystemCalls();
        v.systemCalls = trapped.systemCalls - trappedBefore;
        v.firstSystemCall = trapped.firstSystemCall;
        return v;
    }

private:
    static constexpr int idle = 0, go = 1, quit = 2;
    const std::size_t trappedBefore = realtime::trappedSystemCalls().systemCalls;
    std::thread thread;
    std::atomic<int> command { idle };
    const std::function<void()>* work = nullptr;
    std::atomic<bool> filtered { false };
    realtime::Violations seen;
};

inline juce::String describe (const realtime::Violations& v)
{
    return juce::String (v.allocations) + " allocations, " + juce::String (v.frees) + " frees, " + juce::String (v.locks) + " locks, "
           + juce::String (v.systemCalls) + " system calls (first: " + juce::String (v.firstSystemCall) + ")";
}
