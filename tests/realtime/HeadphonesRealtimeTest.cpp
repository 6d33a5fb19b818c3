// The headphone plug-in's audio path as a host's audio thread runs it, watched for
// allocation, locks and system calls, while another thread reads SOFA files and offers
// new heads, which the audio thread takes and crossfades to, and hands back; and while a
// head tracker floods its port.

#include "HostBursts.h"
#include "WatchedThread.h"

#include "HeadphoneProcessor.h"
#include "OscLoopback.h"
#include "Shapes.h"
#include "SofaFile.h"
#include "TransportPlayHead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (RealtimeSafety, TheHeadphonePlugInSwapsHeadsWithoutAllocatingLockingOrCallingTheSystem)
{
    const juce::TemporaryFile copy ("other-head.sofa");
    ASSERT_TRUE (juce::File (gyrix::defaultSofaFile).copyFileTo (copy.getFile()));

    HeadphoneProcessor processor;
    TransportPlayHead transport;
    processor.setPlayHead (&transport);
    HostBursts host (processor);
    const std::function<void()> burst = [&] { host.run (40); };

    WatchedThread audio;
    int bursts = 0, swaps = 0;
    for (const double rate : { 48000.0, 96000.0, 352800.0, 384000.0, 705600.0, 768000.0 })
    {
        processor.setPlayConfigDetails (2, 2, rate, 512);
        processor.prepareToPlay (rate, 512);
        processor.setParam (ids::shape, static_cast<float> (gyrix::Shape::Spin));
        for (int round = 0; round < 8; ++round)
        {
            // Another thread makes a new head; the audio thread takes it in the next burst.
            if (round % 2 == 0)
                processor.loadSofaFile (copy.getFile());
            else
                processor.useDefaultSet();
            processor.waitForLoading();
            ++swaps;
            const int sizes[] = { 1, 100, 441, 512, 4096 };
            host.blockSize = sizes[round % 5];
            host.bypassed = round == 5;
            // Along every path, near and far, the sound travelling or not, tilted or not, in
            // every room, a room changing between bursts.
            processor.setParam (ids::path, static_cast<float> (round % 3));
            processor.setParam (ids::distance, round % 4 == 0 ? 0.3f : 3.0f);
            processor.setParam (ids::reach, 6.0f);
            processor.setParam (ids::tilt, round % 2 == 0 ? 0.0f : 45.0f);
            processor.setParam (ids::doppler, round % 4 < 2 ? 1.0f : 0.0f);
            processor.setParam (ids::room, static_cast<float> (round % 6));
            host.fillWithTone();
            audio.run (burst);
            processor.tidyUp(); // the message thread frees what the audio thread handed back
            ++bursts;
        }
    }
    processor.setPlayHead (nullptr);

    ASSERT_TRUE (audio.filterInstalled()) << "the kernel refused the system call filter";
    const auto v = audio.violations();
    EXPECT_EQ (v.total(), 0u) << "in " << bursts << " bursts with " << swaps << " heads swapped in: " << describe (v);
}

TEST (RealtimeSafety, TheHeadphonePlugInFollowsAFloodingTrackerWithoutAllocatingLockingOrCallingTheSystem)
{
    // A tracker sending turns and garbage as fast as it can while the audio runs: the audio
    // thread reads each turn from one atomic word and glides to it, and does nothing else.
    const int port = testing_support::freeUdpPort();
    HeadphoneProcessor processor;
    TrackingSettings tracking;
    tracking.on = true;
    tracking.port = port;
    processor.headTracking().apply (tracking);
    ASSERT_TRUE (processor.headTracking().status().listening);
    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    HostBursts host (processor);
    host.fillWithTone();

    std::atomic<bool> sending { true };
    std::thread tracker ([&] {
        testing_support::LoopbackTracker sender (port);
        const char garbage[] = "/SceneRotator/ypr\0\0\0,fff\0\0\0\0\x42";
        for (int i = 0; sending; ++i)
        {
            juce::OSCMessage m { juce::OSCAddressPattern ("/SceneRotator/ypr") };
            m.addFloat32 (static_cast<float> (i % 360));
            m.addFloat32 (static_cast<float> (i % 60) - 30.0f);
            m.addFloat32 (0.0f);
            sender.send (m);
            sender.write (juce::MemoryBlock (garbage, sizeof (garbage) - 1));
        }
    });
    WatchedThread audio;
    const std::function<void()> burst = [&] { host.run (200); };
    for (int round = 0; round < 4; ++round)
    {
        const int sizes[] = { 64, 441, 512, 4096 };
        host.blockSize = sizes[round];
        audio.run (burst);
    }
    sending = false;
    tracker.join();

    EXPECT_GT (processor.headTracking().status().turns, 100u);
    ASSERT_TRUE (audio.filterInstalled()) << "the kernel refused the system call filter";
    const auto v = audio.violations();
    EXPECT_EQ (v.total(), 0u) << describe (v);
}
