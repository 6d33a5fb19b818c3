// What a stereo frame costs at 48 kHz through each head, in one run: the plug-in's head
// model and the measured head of the default SOFA set, moving (SPIN) and held still, on
// the plane (the ring) and 30 degrees above it (the sphere), and moving in host blocks
// that are not multiples of the head's own (which must not cost more); and what preparing
// the default set costs, with the sphere and without.

#include "Engine.h"
#include "HeadModel.h"
#include "MeasuredHead.h"
#include "SofaFile.h"
#include "SphereGeometry.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

void headBench (benchmark::State& state, bool measured, gyrix::Shape shape, int blockSize = 512, float elevation = 0.0f)
{
    std::vector<float> inL (blockSize), inR (blockSize), outL (blockSize), outR (blockSize);
    for (size_t i = 0; i < inL.size(); ++i)
    {
        inL[i] = 0.5f * std::sin (0.0575f * static_cast<float> (i));
        inR[i] = 0.5f * std::sin (0.0371f * static_cast<float> (i));
    }
    std::unique_ptr<gyrix::Head> head;
    if (measured)
    {
        std::string problem;
        head = std::make_unique<gyrix::MeasuredHead> (gyrix::readSofaFile (gyrix::defaultSofaFile, problem));
    }
    else
    {
        head = std::make_unique<gyrix::HeadModel>();
    }
    gyrix::Engine engine;
    engine.setHead (head.get());
    engine.prepare (sampleRate, blockSize);
    gyrix::Params params;
    params.shape = static_cast<int> (shape);
    params.monoSafe = false;
    params.width = 90.0f;
    params.elevation = elevation;

    for (auto _ : state)
    {
        engine.process (inL.data(), inR.data(), outL.data(), outR.data(), blockSize, params, {});
        benchmark::DoNotOptimize (outL.data());
        benchmark::DoNotOptimize (outR.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["ns_per_frame"] = benchmark::Counter (static_cast<double> (state.iterations() * blockSize),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_real_time"] = benchmark::Counter (static_cast<double> (state.iterations() * blockSize) / sampleRate,
                                                        benchmark::Counter::kIsRate);
}

void BM_SimpleHeadSpin (benchmark::State& s) { headBench (s, false, gyrix::Shape::Spin); }
void BM_MeasuredHeadSpin (benchmark::State& s) { headBench (s, true, gyrix::Shape::Spin); }
void BM_MeasuredHeadStill (benchmark::State& s) { headBench (s, true, gyrix::Shape::Off); }
void BM_MeasuredHeadSpinAbove (benchmark::State& s) { headBench (s, true, gyrix::Shape::Spin, 512, 30.0f); }
void BM_MeasuredHeadStillAbove (benchmark::State& s) { headBench (s, true, gyrix::Shape::Off, 512, 30.0f); }

/** Preparing a fresh copy of the default set at 48 kHz: what a new set costs a head. */
void prepareBench (benchmark::State& state, bool withSphere, gyrix::MeasuredHead::Equalisation eq = gyrix::MeasuredHead::Equalisation::asMeasured)
{
    std::string problem;
    const auto read = gyrix::readSofaFile (gyrix::defaultSofaFile, problem);
    gyrix::MeasuredHead::makeSharedTables();
    for (auto _ : state)
    {
        gyrix::MeasuredHead head (std::make_shared<gyrix::MeasuredSet> (*read), withSphere, eq);
        head.prepare (sampleRate);
        benchmark::DoNotOptimize (head.latency());
    }
}
/** Another head of a set already prepared, as every instance after the first of a project:
    what each instance prepares of its own, its rooms (their reflections' patterns, tails and
    the tails' filters) most of it. */
void BM_PrepareAHeadOfASetPrepared (benchmark::State& state)
{
    std::string problem;
    const auto set = std::shared_ptr<const gyrix::MeasuredSet> (gyrix::readSofaFile (gyrix::defaultSofaFile, problem));
    gyrix::MeasuredHead first (set, true, gyrix::MeasuredHead::Equalisation::diffuseField);
    first.prepare (sampleRate);
    for (auto _ : state)
    {
        gyrix::MeasuredHead head (set, true, gyrix::MeasuredHead::Equalisation::diffuseField);
        head.prepare (sampleRate);
        benchmark::DoNotOptimize (head.latency());
    }
}

/** Ten thousand directions spread over the sphere (as the largest public sets measure), each
    with a response of the default set's length: what preparing such a set costs, and how
    much memory the head keeps of it. */
void BM_PrepareTenThousandDirections (benchmark::State& state)
{
    std::string problem;
    const auto read = gyrix::readSofaFile (gyrix::defaultSofaFile, problem);
    auto big = std::make_shared<gyrix::MeasuredSet>();
    big->sampleRate = read->sampleRate;
    big->taps = read->taps;
    constexpr int count = 10000;
    const double golden = 3.14159265358979323846 * (3.0 - std::sqrt (5.0));
    for (int i = 0; i < count; ++i)
    {
        const double z = 1.0 - (i + 0.5) * 2.0 / count, r = std::sqrt (1.0 - z * z);
        const gyrix::Vec3 v { r * std::cos (golden * i), r * std::sin (golden * i), z };
        big->azimuths.push_back (static_cast<float> (gyrix::azimuthOf (v)));
        big->elevations.push_back (static_cast<float> (gyrix::elevationOf (v)));
        const auto like = static_cast<std::size_t> (i) % read->size(); // a measured pair, for realistic onsets
        for (int ear = 0; ear < 2; ++ear)
        {
            big->responses.insert (big->responses.end(), read->response (like, ear), read->response (like, ear) + read->taps);
            big->delays.push_back (0.0f);
        }
    }
    gyrix::MeasuredHead::makeSharedTables();
    double kept = 0.0;
    for (auto _ : state)
    {
        gyrix::MeasuredHead head (std::make_shared<gyrix::MeasuredSet> (*big));
        head.prepare (sampleRate);
        const auto& sphere = head.sphere();
        // The responses at the rate, and their spectra: a block's worth of spectrum per partition.
        const double partitions = std::ceil (sphere.taps / 128.0);
        kept = 4.0 * static_cast<double> (sphere.responses.size() + sphere.delays.size()) + 4.0 * 2.0 * 136.0 * 2.0 * partitions * count;
        benchmark::DoNotOptimize (head.latency());
    }
    state.counters["megabytes_kept"] = kept / 1e6;
}

void BM_PrepareDefaultSet (benchmark::State& s) { prepareBench (s, true); }
void BM_PrepareDefaultSetRingOnly (benchmark::State& s) { prepareBench (s, false); }
void BM_PrepareDefaultSetDiffuseField (benchmark::State& s) { prepareBench (s, true, gyrix::MeasuredHead::Equalisation::diffuseField); }
void BM_SimpleHeadSpinInHostBlocks (benchmark::State& s) { headBench (s, false, gyrix::Shape::Spin, static_cast<int> (s.range (0))); }
void BM_MeasuredHeadSpinInHostBlocks (benchmark::State& s) { headBench (s, true, gyrix::Shape::Spin, static_cast<int> (s.range (0))); }
} // namespace

BENCHMARK (BM_SimpleHeadSpin);
BENCHMARK (BM_MeasuredHeadSpin);
BENCHMARK (BM_MeasuredHeadStill);
BENCHMARK (BM_MeasuredHeadSpinAbove);
BENCHMARK (BM_MeasuredHeadStillAbove);
BENCHMARK (BM_PrepareDefaultSet)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_PrepareDefaultSetDiffuseField)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_PrepareDefaultSetRingOnly)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_PrepareAHeadOfASetPrepared)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_PrepareTenThousandDirections)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (2);
BENCHMARK (BM_SimpleHeadSpinInHostBlocks)->Arg (1)->Arg (100);
BENCHMARK (BM_MeasuredHeadSpinInHostBlocks)->Arg (1)->Arg (100)->Arg (441)->Arg (480);
BENCHMARK_MAIN();
