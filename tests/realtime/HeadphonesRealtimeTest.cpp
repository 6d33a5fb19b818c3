// The headphone plug-in's audio path as a host's audio thread runs it, watched for
// allocation, locks and system calls, while another thread reads SOFA files and offers
// new heads, which the audio thread takes and crossfades to, and hands back.

#include "HostBursts.h"
#include "WatchedThread.h"

#include "HeadphoneProcessor.h"
#include "Shapes.h"
#include "SofaFile.h"
#include "TransportPlayHead.h"

#include <gtest/gtest.h>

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
    for (const double rate : { 48000.0, 96000.0 })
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
