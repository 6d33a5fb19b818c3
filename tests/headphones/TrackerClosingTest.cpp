// A port closing while a tracker floods it: the receiver's thread may be inside its call to
// the instances on the port at that moment. Built into the headphone tests (and so run under
// ThreadSanitizer) and, alone, with the framework's debug checks, which fail on a listener
// removed while its list is being walked.

#include "HeadTracking.h"
#include "OscLoopback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

TEST (TrackerClosing, TrackingSwitchedAndTheLastInstanceOnAPortRemovedWhileATrackerFloodsIt)
{
    const int port = testing_support::freeUdpPort();
    ASSERT_NE (port, 0);
    TrackingSettings on;
    on.on = true;
    on.port = port;

    std::atomic<bool> flooding { true };
    std::thread tracker ([&] {
        testing_support::LoopbackTracker sender (port);
        juce::OSCMessage m { juce::OSCAddressPattern ("/ypr") };
        for (const float v : { 10.0f, 0.0f, 0.0f })
            m.addFloat32 (v);
        const auto packet = testing_support::LoopbackTracker::bytesOf (m);
        for (int sent = 0; flooding.load() && sent < 2000000; ++sent)
            sender.write (packet);
    });

    // Each round: one instance switched off and on, then every instance on the port
    // removed, the last one closing the port while packets keep arriving; the next round
    // opens it again.
    constexpr int rounds = 60;
    int heard = 0;
    for (int r = 0; r < rounds; ++r)
    {
        auto first = std::make_unique<HeadTracking>();
        auto second = std::make_unique<HeadTracking>();
        first->apply (on);
        second->apply (on);
        ASSERT_TRUE (testing_support::waitFor ([&] { return first->status().listening && second->status().listening; }))
            << first->status().problem;
        testing_support::waitFor ([&] { return second->status().turns > 0; }, 2.0);
        heard += second->status().turns > 0 ? 1 : 0;
        second->apply ({});
        second->apply (on);
        second.reset();
        first.reset(); // the last on the port: it closes
    }
    flooding = false;
    tracker.join();
    EXPECT_GT (heard, 0) << "the flood never reached an instance: the test tried nothing";
}
