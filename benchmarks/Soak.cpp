// Hours of audio in fast time, at the fastest SPIN rates and the slowest divisions: the
// angle state stays bounded, the locked clock keeps to the song position, the output
// stays finite, and the cost per block stays flat (no growth over time, and no subnormal
// slowdown on silence after loud input). Not part of the test command:
//
//   build/benchmarks/soak [hours per case, default 10]
//
// Exits non-zero if a check fails.

#include "Divisions.h"
#include "Engine.h"
#include "Shapes.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct Case
{
    const char* what;
    gyrix::Params params;
    double bpm;
    bool locked; ///< host playing with a song position, else free rate or stopped host
};

gyrix::Params spin (bool sync, int division, float rateHz)
{
    gyrix::Params p;
    p.shape = static_cast<int> (gyrix::Shape::Spin);
    p.sync = sync;
    p.division = division;
    p.rate = rateHz;
    p.smooth = 1.0f;
    p.monoSafe = false;
    p.depth = 1.0f;
    return p;
}

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

struct Result
{
    double maxUnwrapped = 0.0, worstPhaseError = 0.0;
    bool finite = true;
    double nsFirst = 0.0, nsLast = 0.0, nsSilence = 0.0;
};

Result soak (const Case& c, double hours)
{
    gyrix::Engine engine;
    engine.prepare (rate, blockSize);
    std::vector<float> l (blockSize), r (blockSize), outL (blockSize), outR (blockSize);
    for (int i = 0; i < blockSize; ++i)
    {
        l[static_cast<size_t> (i)] = 0.5f * std::sin (0.05f * static_cast<float> (i));
        r[static_cast<size_t> (i)] = 0.5f * std::sin (0.031f * static_cast<float> (i));
    }

    gyrix::Transport t;
    t.bpm = c.bpm;
    t.isPlaying = c.locked;
    t.hasPpqPosition = true;
    const double beats = gyrix::cycleBeats (c.params.division, 4.0);
    const auto totalBlocks = static_cast<long long> (hours * 3600.0 * rate / blockSize);
    const long long minuteBlocks = static_cast<long long> (60.0 * rate / blockSize);

    Result res;
    auto timed = std::chrono::steady_clock::now();
    for (long long b = 0; b < totalBlocks; ++b)
    {
        // The song position as a host keeps it: samples played, in quarter notes.
        t.ppqPosition = static_cast<double> (b * blockSize) / rate * c.bpm / 60.0;
        engine.process (l.data(), r.data(), outL.data(), outR.data(), blockSize, c.params, t);

        const auto view = engine.view();
        res.maxUnwrapped = std::max (res.maxUnwrapped, std::abs (view.unwrappedAngle));
        if (! std::isfinite (outL[0]) || ! std::isfinite (outR[blockSize - 1]))
            res.finite = false;
        if (c.locked)
        {
            // Where the next block should start, from the song position alone.
            const double q = static_cast<double> ((b + 1) * blockSize) / rate * c.bpm / 60.0 / beats;
            const double expected = q - std::floor (q);
            double error = std::abs (view.cyclePhase - expected);
            error = std::min (error, 1.0 - error);
            res.worstPhaseError = std::max (res.worstPhaseError, error);
        }

        if (b == minuteBlocks * 10 - 1)
            res.nsFirst = secondsSince (timed) * 1e9 / static_cast<double> (minuteBlocks * 10 * blockSize);
        if (b == totalBlocks - minuteBlocks * 10)
            timed = std::chrono::steady_clock::now();
    }
    res.nsLast = secondsSince (timed) * 1e9 / static_cast<double> (minuteBlocks * 10 * blockSize);

    // A minute of loud input, then silence: the decaying states must not crawl into subnormals.
    std::vector<float> loud (blockSize, 0.0f), silence (blockSize, 0.0f);
    for (int i = 0; i < blockSize; ++i)
        loud[static_cast<size_t> (i)] = (i % 2 ? 1.0f : -1.0f) * 0.99f;
    for (long long b = 0; b < minuteBlocks; ++b)
        engine.process (loud.data(), loud.data(), outL.data(), outR.data(), blockSize, c.params, t);
    timed = std::chrono::steady_clock::now();
    for (long long b = 0; b < minuteBlocks * 5; ++b)
        engine.process (silence.data(), silence.data(), outL.data(), outR.data(), blockSize, c.params, t);
    res.nsSilence = secondsSince (timed) * 1e9 / static_cast<double> (minuteBlocks * 5 * blockSize);
    return res;
}
} // namespace

int main (int argc, char** argv)
{
    const double hours = argc > 1 ? std::atof (argv[1]) : 10.0;
    if (! (hours >= 0.2))
    {
        std::fprintf (stderr, "usage: soak [hours per case, at least 0.2]\n");
        return 2;
    }

    const Case cases[] = {
        { "SPIN free at 20 Hz", spin (false, 3, 20.0f), 120.0, false },
        { "SPIN locked, 1/32 at 300 BPM", spin (true, 16, 0.5f), 300.0, true },
        { "SPIN locked, 8 BARS at 30 BPM", spin (true, 0, 0.5f), 30.0, true },
        { "SPIN host stopped, 1/32 at 300 BPM", spin (true, 16, 0.5f), 300.0, false },
    };

    bool ok = true;
    std::printf ("%.1f simulated hours per case, stereo, 48 kHz, blocks of %d\n\n", hours, blockSize);
    std::printf ("%-36s %14s %14s %7s %22s %12s\n", "case", "max |angle|", "phase error", "finite", "ns/frame first/last", "silence");
    for (const auto& c : cases)
    {
        const auto r = soak (c, hours);
        const bool flat = r.nsLast < r.nsFirst * 1.5 && r.nsSilence < r.nsFirst * 1.5;
        const bool bounded = r.maxUnwrapped <= 36000.0 + 360.0;
        const bool inTime = ! c.locked || r.worstPhaseError < 1e-6;
        ok = ok && flat && bounded && inTime && r.finite;
        std::printf ("%-36s %14.1f %14.3g %7s %10.1f / %-10.1f %12.1f %s\n", c.what, r.maxUnwrapped,
                     c.locked ? r.worstPhaseError : 0.0, r.finite ? "yes" : "NO", r.nsFirst, r.nsLast, r.nsSilence,
                     flat && bounded && inTime && r.finite ? "" : "  FAILED");
    }
    std::printf ("\n%s\n", ok ? "all checks passed" : "a check failed");
    return ok ? 0 : 1;
}
