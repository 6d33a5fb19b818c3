// What an instance of Spindrella Headphones costs, run as a host runs it: the processor's
// processBlock on stereo blocks of 512 frames, the source moving (SPIN, wide), at 48, 96
// and 192 kHz. The goal: at most 0.5 % of one core per instance at 48 kHz (200 times
// real time).

#include "HeadphoneProcessor.h"
#include "Shapes.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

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
    const auto frames = static_cast<double> (state.iterations() * blockSize);
    state.counters["ns_per_frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_real_time"] = benchmark::Counter (frames / rate, benchmark::Counter::kIsRate);
    // A plain number: the library would print an inverted rate in seconds.
    state.counters["percent_of_a_core"] = 100.0 * spent.count() / (frames / rate);
}
} // namespace

BENCHMARK (processorBench)->Name ("HeadphonesProcessorSpin")->Arg (48000)->Arg (96000)->Arg (192000)->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
