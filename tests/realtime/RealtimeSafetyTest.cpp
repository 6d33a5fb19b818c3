// The audio path as a host's audio thread runs it, watched for allocation, locks and
// system calls: over every shape, clock mode and input layout, across parameter changes,
// presets, curve edits, bypass, odd block sizes and a new sample rate, with another thread
// automating parameters meanwhile.

#include "RealtimeGuard.h"
#include "HostBursts.h"
#include "WatchedThread.h"

#include "CurveGenerators.h"
#include "PluginProcessor.h"
#include "Presets.h"
#include "Shapes.h"
#include "TransportPlayHead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <immintrin.h>
#include <random>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>


TEST (RealtimeSafety, TheGuardSeesAllocationsLocksAndSystemCalls)
{
    WatchedThread t;
    std::mutex m;
    void* allocatedElsewhere = std::malloc (64);
    const std::function<void()> badWork = [&m, allocatedElsewhere] {
        void* volatile p = std::malloc (64); // a new thread's first allocation maps memory: it fails here
        std::free (p);
        std::free (allocatedElsewhere);
        const std::lock_guard<std::mutex> lock (m);
        (void) syscall (SYS_getpid);
    };
    t.run (badWork);
    ASSERT_TRUE (t.filterInstalled());
    const auto v = t.violations();
    EXPECT_GE (v.allocations, 1u);
    EXPECT_GE (v.frees, 1u);
    EXPECT_GE (v.locks, 1u);
    EXPECT_GE (realtime::trappedSystemCalls().systemCalls, 1u) << "getpid, and the allocator's own mmap";
}

TEST (RealtimeSafety, ProcessingNeverAllocatesLocksOrCallsTheSystem)
{
    SpindrellaProcessor processor;
    TransportPlayHead transport;
    processor.setPlayHead (&transport);
    std::mt19937 random (9);

    HostBursts host (processor);
    const std::function<void()> burst = [&] { host.run (12); };

    WatchedThread audio;
    std::atomic<bool> automating { true };
    std::thread automation ([&] {
        std::mt19937 r (17);
        while (automating.load())
        {
            auto* p = processor.getParameters()[static_cast<int> (r() % 16)];
            p->setValueNotifyingHost (static_cast<float> (r() % 1000) / 999.0f);
            std::this_thread::yield();
        }
    });

    int bursts = 0;
    for (const double rate : { 48000.0, 96000.0, 352800.0, 384000.0, 705600.0, 768000.0 })
    {
        for (const int inputs : { 2, 1 })
        {
            // A host prepares on its message thread, while no block is being processed.
            processor.setPlayConfigDetails (inputs, 2, rate, 512);
            processor.prepareToPlay (rate, 512);
            for (int shape = 0; shape < gyrix::numShapes; ++shape)
            {
                for (const int clock : { 0, 1, 2 }) // locked to the song, host stopped, free rate
                {
                    processor.setParam (ids::shape, static_cast<float> (shape));
                    processor.setParam (ids::sync, clock == 2 ? 0.0f : 1.0f);
                    processor.setParam (ids::monoSafe, random() % 2 ? 1.0f : 0.0f);
                    transport.info.setBpm (60.0 + random() % 120);
                    transport.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 3 + static_cast<int> (random() % 5), 4 });
                    transport.info.setPpqPosition (static_cast<double> (random() % 1000) / 7.0);
                    transport.info.setIsPlaying (clock == 0);
                    switch (bursts % 4)
                    {
                        case 0: processor.applyPreset (static_cast<int> (random() % 20)); break;
                        case 1: processor.setDrawGenerator (1 + static_cast<int> (random() % 14)); processor.drawLaneEdited(); break;
                        case 2: processor.drawTable[random() % 128].store (static_cast<float> (random() % 200) / 100.0f - 1.0f); break;
                        default: processor.applyInit(); processor.setParam (ids::shape, static_cast<float> (shape)); break;
                    }
                    const int sizes[] = { 0, 1, 17, 64, 512, 2048, 4096 }; // beyond the prepared size too
                    host.blockSize = sizes[random() % std::size (sizes)];
                    host.bypassed = bursts % 5 == 4;
                    host.fillWithTone();
                    audio.run (burst);
                    ++bursts;
                }
            }
        }
    }
    automating = false;
    automation.join();
    processor.setPlayHead (nullptr);

    ASSERT_TRUE (audio.filterInstalled()) << "the kernel refused the system call filter";
    const auto v = audio.violations();
    EXPECT_EQ (v.total(), 0u) << "in " << bursts << " bursts of 12 blocks: " << describe (v);
    EXPECT_GE (bursts, 84);
}
