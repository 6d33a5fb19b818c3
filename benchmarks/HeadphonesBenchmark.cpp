// What an instance of Spindrella Headphones costs, run as a host runs it: the processor's
// processBlock on stereo blocks of 512 frames, the source moving (SPIN, wide), at 48, 96
// and 192 kHz. The goal: at most 0.5 % of one core per instance at 48 kHz (200 times
// real time). Then the same following a head tracker over the loopback: one turning the
// head at 50 messages a second, and a flood of 10 000 a second; the CPU column is the
// audio thread's own time, which the flood must leave as it is. Last, a fly-by (a LINE
// with DOPPLER) with the tracker turning the head: the goal, 0.4 %; and the same moving
// source in the concert hall, its reflections and its tail: the goal, 1 % (SPIN there too). And a MIDI
// tracker's frame read into the turn the audio thread takes.

#include "HeadSets.h"
#include "HeadphoneProcessor.h"
#include "MidiTrackerForms.h"
#include "OscLoopback.h"
#include "PathGeometry.h"
#include "Shapes.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
void processorBench (benchmark::State& state)
{
    const double rate = static_cast<double> (state.range (0));
    constexpr int blockSize = 512;
    HeadphoneProcessor processor;
    processor.setPlayConfigDetails (2, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    processor.setParam (ids::shape, static_cast<float> (gyrix::Shape::Spin));
    processor.setParam (ids::sync, 0.0f);
    processor.setParam (ids::rate, 0.5f);
    processor.setParam (ids::width, 90.0f);
    // A fly-by: a LINE at REACH 8, the sound travelling (the third argument: 1; 2 in the
    // concert hall).
    if (state.range (2) == 1 || state.range (2) == 2)
    {
        processor.setParam (ids::path, static_cast<float> (gyrix::Path::line));
        processor.setParam (ids::distance, 1.5f);
        processor.setParam (ids::reach, 8.0f);
        processor.setParam (ids::doppler, 1.0f);
    }
    // In the concert hall (the third argument: 2, or 3 for SPIN there).
    if (state.range (2) >= 2)
        processor.setParam (ids::room, 5.0f);

    // A tracker on the loopback: none, 50 messages a second, or 10 000.
    const auto messagesPerSecond = state.range (1);
    std::atomic<bool> sending { messagesPerSecond > 0 };
    std::thread tracker;
    if (messagesPerSecond > 0)
    {
        TrackingSettings tracking;
        tracking.on = true;
        tracking.port = testing_support::freeUdpPort();
        processor.headTracking().apply (tracking);
        tracker = std::thread ([&sending, port = tracking.port, messagesPerSecond] {
            testing_support::LoopbackTracker sender (port);
            const auto start = std::chrono::steady_clock::now();
            for (long i = 0; sending; ++i)
            {
                sender.send (juce::OSCMessage ("/SceneRotator/ypr", static_cast<float> (i % 360), 10.0f, 0.0f));
                std::this_thread::sleep_until (start + std::chrono::microseconds ((i + 1) * 1000000 / messagesPerSecond));
            }
        });
    }

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    float phase = 0.0f;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i, phase += 0.05f)
        {
            buffer.setSample (0, i, 0.4f * std::sin (phase));
            buffer.setSample (1, i, 0.3f * std::sin (0.7f * phase));
        }
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - started;
    sending = false;
    if (tracker.joinable())
        tracker.join();
    if (messagesPerSecond > 0)
        state.counters["turns_heard"] = static_cast<double> (processor.headTracking().status().turns);
    const auto frames = static_cast<double> (state.iterations() * blockSize);
    state.counters["ns_per_frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_real_time"] = benchmark::Counter (frames / rate, benchmark::Counter::kIsRate);
    // A plain number: the library would print an inverted rate in seconds.
    state.counters["percent_of_a_core"] = 100.0 * spent.count() / (frames / rate);
}
/** Memory the process has allocated and not freed, in megabytes. */
double allocatedMegabytes()
{
    const auto m = mallinfo2();
    return static_cast<double> (m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

/** A project of eight instances playing one loaded set, opened as a host opens it: each
    instance made, prepared and given the project's state, one after another. The time per
    project, and the memory the open project holds. */
void openProjectBench (benchmark::State& state)
{
    const double rate = static_cast<double> (state.range (0));
    juce::MemoryBlock saved;
    {
        // The default set's measurements kept under another name, as a loaded file is kept.
        HeadphoneProcessor source;
        source.prepareToPlay (rate, 512);
        juce::MemoryBlock fresh;
        source.getStateInformation (fresh);
        auto xml = juce::AudioProcessor::getXmlFromBinary (fresh.getData(), static_cast<int> (fresh.getSize()));
        auto* head = xml->getChildByName ("HEAD");
        head->removeAttribute ("default");
        head->setAttribute ("name", "studio-head.sofa");
        std::string problem;
        const auto bytes = headsets::encode (*headsets::defaultSet (problem));
        head->addTextElement (juce::Base64::toBase64 (bytes.getData(), bytes.getSize()));
        juce::AudioProcessor::copyXmlToBinary (*xml, saved);
    }
    double held = 0.0;
    for (auto _ : state)
    {
        const double before = allocatedMegabytes();
        std::vector<std::unique_ptr<HeadphoneProcessor>> project;
        for (int i = 0; i < 8; ++i)
        {
            auto p = std::make_unique<HeadphoneProcessor>();
            p->setPlayConfigDetails (2, 2, rate, 512);
            p->prepareToPlay (rate, 512);
            p->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
            project.push_back (std::move (p));
        }
        held = allocatedMegabytes() - before;
        state.PauseTiming();
        project.clear();
        state.ResumeTiming();
    }
    state.counters["MB_held"] = held;
}

/** A MIDI tracker's frame (yaw, pitch and roll: six controllers, fine before coarse) read
    into turns, as the device's thread reads it: the time from a message's arrival to the
    turn the audio thread reads, less the system's delivery. */
void midiTrackerFrameBench (benchmark::State& state)
{
    midiforms::Reader reader (midiforms::Scheme::yprInverse);
    const std::uint8_t frame[] = { 0xb0, 48, 85, 0xb0, 16, 74, 0xb0, 49, 3, 0xb0, 17, 70, 0xb0, 50, 120, 0xb0, 18, 63 };
    std::atomic<std::uint64_t> word { 0 };
    for (auto _ : state)
    {
        for (const auto b : frame)
            if (const auto t = reader.read (b))
                word.store (HeadTracking::pack (*t), std::memory_order_release);
        benchmark::DoNotOptimize (word.load());
    }
}
} // namespace

BENCHMARK (midiTrackerFrameBench)->Name ("HeadphonesMidiTrackerFrameToTheTurn")->Unit (benchmark::kNanosecond);
BENCHMARK (openProjectBench)->Name ("HeadphonesOpenProjectOfEightInstancesOfOneLoadedSet")->Arg (48000)->Arg (192000)->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK (processorBench)->Name ("HeadphonesProcessorSpin")->Args ({ 48000, 0, 0 })->Args ({ 96000, 0, 0 })->Args ({ 192000, 0, 0 })->Unit (benchmark::kMicrosecond);
BENCHMARK (processorBench)->Name ("HeadphonesProcessorSpinTracked")->Args ({ 48000, 50, 0 })->Args ({ 48000, 10000, 0 })->MinTime (2.0)->Unit (benchmark::kMicrosecond);
BENCHMARK (processorBench)->Name ("HeadphonesProcessorFlyByWithDopplerTracked")->Args ({ 48000, 50, 1 })->MinTime (2.0)->Unit (benchmark::kMicrosecond);
BENCHMARK (processorBench)->Name ("HeadphonesProcessorFlyByInTheHallTracked")->Args ({ 48000, 50, 2 })->MinTime (2.0)->Unit (benchmark::kMicrosecond);
BENCHMARK (processorBench)->Name ("HeadphonesProcessorSpinInTheHallTracked")->Args ({ 48000, 50, 3 })->MinTime (2.0)->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
