// Engine cost per frame at 48 kHz against a floor loop that only pans with one
// sine/cosine pair per frame over the same buffers; the ratio is printed at the end.

#include "Engine.h"
#include "ReferenceEngine.h"
#include "Shapes.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

struct Buffers
{
    explicit Buffers (int n) : inL (static_cast<size_t> (n)), inR (inL.size()), outL (inL.size()), outR (inL.size())
    {
        for (size_t i = 0; i < inL.size(); ++i)
        {
            inL[i] = 0.5f * std::sin (0.0575f * static_cast<float> (i));
            inR[i] = 0.5f * std::sin (0.0371f * static_cast<float> (i));
        }
    }
    std::vector<float> inL, inR, outL, outR;
};

gyrix::Params benchParams()
{
    gyrix::Params p;
    p.shape = static_cast<int> (gyrix::Shape::Spin);
    p.monoSafe = false;
    p.depth = 1.0f;
    p.rearTone = 6.0f;
    p.width = 180.0f;
    p.mix = 1.0f;
    return p;
}

void setCounters (benchmark::State& state, int blockSize)
{
    state.SetItemsProcessed (state.iterations() * blockSize);
}

/** lanes: the head terms' kernels; the widest this processor runs unless told otherwise. */
void engineBench (benchmark::State& state, bool stereo, gyrix::HeadTermKernels lanes = gyrix::HeadTermKernels::forThisProcessor())
{
    const int n = static_cast<int> (state.range (0));
    Buffers b (n);
    gyrix::HeadModel head;
    head.setTermKernels (lanes);
    gyrix::Engine engine;
    engine.setHead (&head);
    engine.prepare (sampleRate, n);
    const gyrix::Params params = benchParams();
    gyrix::Transport transport;

    for (auto _ : state)
    {
        engine.process (b.inL.data(), stereo ? b.inR.data() : nullptr, b.outL.data(), b.outR.data(), n, params, transport);
        benchmark::DoNotOptimize (b.outL.data());
        benchmark::DoNotOptimize (b.outR.data());
        benchmark::ClobberMemory();
    }
    setCounters (state, n);
}

// The plain per-sample transcription the tests hold the engine to: what the
// optimisation bought.
void BM_ReferenceStereo (benchmark::State& state)
{
    const int n = static_cast<int> (state.range (0));
    Buffers b (n);
    ReferenceEngine reference;
    reference.prepare (sampleRate);
    const gyrix::Params params = benchParams();
    for (auto _ : state)
    {
        reference.process (b.inL.data(), b.inR.data(), b.outL.data(), b.outR.data(), n, params, gyrix::Transport {});
        benchmark::DoNotOptimize (b.outL.data());
        benchmark::ClobberMemory();
    }
    setCounters (state, n);
}

void BM_EngineStereo (benchmark::State& state) { engineBench (state, true); }
void BM_EngineMono (benchmark::State& state) { engineBench (state, false); }
// The SSE2 path every x86-64 processor runs, where the one above has AVX2.
void BM_EngineStereoSse2 (benchmark::State& state) { engineBench (state, true, gyrix::HeadTermKernels::fourLanes()); }
void BM_EngineMonoSse2 (benchmark::State& state) { engineBench (state, false, gyrix::HeadTermKernels::fourLanes()); }

// The least a panner can do: one C-library sine/cosine pair per frame.
void BM_FloorPan (benchmark::State& state)
{
    const int n = static_cast<int> (state.range (0));
    Buffers b (n);
    float angle = 0.0f;
    const float inc = 6.2831855f * 0.5f / static_cast<float> (sampleRate);

    for (auto _ : state)
    {
        for (int i = 0; i < n; ++i)
        {
            const float g = 0.7853982f + 0.7853982f * std::sin (angle);
            b.outL[static_cast<size_t> (i)] = b.inL[static_cast<size_t> (i)] * std::cos (g);
            b.outR[static_cast<size_t> (i)] = b.inR[static_cast<size_t> (i)] * std::sin (g);
            angle += inc;
            if (angle > 6.2831855f)
                angle -= 6.2831855f;
        }
        benchmark::DoNotOptimize (b.outL.data());
        benchmark::DoNotOptimize (b.outR.data());
        benchmark::ClobberMemory();
    }
    setCounters (state, n);
}

BENCHMARK (BM_EngineStereo)->Arg (64)->Arg (512);
BENCHMARK (BM_EngineMono)->Arg (64)->Arg (512);
BENCHMARK (BM_EngineStereoSse2)->Arg (512);
BENCHMARK (BM_EngineMonoSse2)->Arg (512);
BENCHMARK (BM_FloorPan)->Arg (64)->Arg (512);
BENCHMARK (BM_ReferenceStereo)->Arg (512);

/** Console output plus, at the end, each engine run against the floor run of its block size. */
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        // With repetitions the median stands for the benchmark; otherwise its single run.
        for (const auto& r : runs)
        {
            const auto name = r.run_name.str();
            const auto slash = name.rfind ('/');
            if (slash == std::string::npos || r.error_occurred)
                continue;
            const double frames = std::stod (name.substr (slash + 1));
            const double nsPerFrame = r.GetAdjustedCPUTime() * benchmark::GetTimeUnitMultiplier (benchmark::kNanosecond)
                                      / benchmark::GetTimeUnitMultiplier (r.time_unit) / frames;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians[name] = nsPerFrame;
            else if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                cpuPerFrame[name] = nsPerFrame;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [name, value] : medians)
            cpuPerFrame[name] = value;
        std::printf ("\nengine against floor (ns per frame; floor = one C-library sin/cos pair per frame)\n");
        for (const char* block : { "64", "512" })
        {
            const auto floorIt = cpuPerFrame.find (std::string ("BM_FloorPan/") + block);
            if (floorIt == cpuPerFrame.end())
                continue;
            for (const char* kind : { "BM_EngineStereo/", "BM_EngineMono/", "BM_EngineStereoSse2/", "BM_EngineMonoSse2/",
                                      "BM_ReferenceStereo/" })
            {
                const auto it = cpuPerFrame.find (std::string (kind) + block);
                if (it != cpuPerFrame.end())
                    std::printf ("  %-24s %7.2f ns  floor %7.2f ns  ratio %.2f  (%.0fx real time)\n",
                                 it->first.c_str(), double (it->second), double (floorIt->second),
                                 double (it->second) / double (floorIt->second), 1e9 / (double (it->second) * sampleRate));
            }
        }
    }

private:
    std::map<std::string, double> cpuPerFrame, medians;
};
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
