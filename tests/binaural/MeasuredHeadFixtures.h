#pragma once

// What the measured head's tests share: the default set, an engine rendering through a
// head, signals, and the measure of clicks.

#include "CurveGenerators.h"
#include "DrawTable.h"
#include "Engine.h"
#include "ListenerTurn.h"
#include "MeasuredHead.h"
#include "SignalChecks.h"
#include "SofaFile.h"
#include "Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace measured_fixtures
{
using testing_support::energyAboveDb;

/** The default set, read once. */
inline std::shared_ptr<const gyrix::MeasuredSet> defaultSet()
{
    static const auto set = [] {
        std::string problem;
        auto read = gyrix::readSofaFile (gyrix::defaultSofaFile, problem);
        EXPECT_NE (read, nullptr) << problem;
        return read;
    }();
    return set;
}

/** The same set stored as many published sets are: the horizontal ring first, every
    list in reverse order, azimuths from -180 to 175. */
inline std::shared_ptr<const gyrix::MeasuredSet> storedOtherwise (const gyrix::MeasuredSet& set)
{
    std::vector<std::size_t> order (set.size());
    std::iota (order.rbegin(), order.rend(), std::size_t { 0 });
    std::stable_partition (order.begin(), order.end(), [&set] (std::size_t m) { return set.elevations[m] == 0.0f; });
    auto other = std::make_shared<gyrix::MeasuredSet>();
    other->sampleRate = set.sampleRate;
    other->taps = set.taps;
    other->name = set.name;
    for (const auto m : order)
    {
        other->azimuths.push_back (set.azimuths[m] >= 180.0f ? set.azimuths[m] - 360.0f : set.azimuths[m]);
        other->elevations.push_back (set.elevations[m]);
        for (int ear = 0; ear < 2; ++ear)
        {
            other->responses.insert (other->responses.end(), set.response (m, ear), set.response (m, ear) + set.taps);
            other->delays.push_back (set.delay (m, ear));
        }
    }
    return other;
}

/** The measurements of a set that a test keeps, in their order. */
inline std::shared_ptr<const gyrix::MeasuredSet> subsetOf (const gyrix::MeasuredSet& set, const std::function<bool (float azimuth, float elevation)>& keep)
{
    auto subset = std::make_shared<gyrix::MeasuredSet>();
    subset->sampleRate = set.sampleRate;
    subset->taps = set.taps;
    subset->name = set.name;
    for (std::size_t m = 0; m < set.size(); ++m)
    {
        if (! keep (set.azimuths[m], set.elevations[m]))
            continue;
        subset->azimuths.push_back (set.azimuths[m]);
        subset->elevations.push_back (set.elevations[m]);
        for (int ear = 0; ear < 2; ++ear)
        {
            subset->responses.insert (subset->responses.end(), set.response (m, ear), set.response (m, ear) + set.taps);
            subset->delays.push_back (set.delay (m, ear));
        }
    }
    return subset;
}

/** The set's own pair for a direction on the plane, at its own rate. */
struct SetResponse
{
    std::vector<float> left, right;
};

inline SetResponse ownPair (const gyrix::MeasuredSet& set, float degrees, float elevation = 0.0f)
{
    for (std::size_t m = 0; m < set.size(); ++m)
        if (set.elevations[m] == elevation && (std::abs (elevation) == 90.0f || std::abs (gyrix::wrap180 (set.azimuths[m] - degrees)) < 0.01f))
            return { std::vector<float> (set.response (m, 0), set.response (m, 0) + set.taps),
                     std::vector<float> (set.response (m, 1), set.response (m, 1) + set.taps) };
    ADD_FAILURE() << "no measurement at " << degrees << " degrees, " << elevation << " up";
    return {};
}

/** The engine rendering through a measured head at a rate; its output is moved back by the
    head's latency, so it lines up with the input. */
struct MeasuredRig
{
    MeasuredRig (std::shared_ptr<const gyrix::MeasuredSet> set, double rate,
                 gyrix::MeasuredHead::Equalisation eq = gyrix::MeasuredHead::Equalisation::asMeasured)
        : sampleRate (rate)
    {
        head = std::make_unique<gyrix::MeasuredHead> (std::move (set), true, eq);
        engine.setHead (head.get());
        engine.prepare (rate, 512);
    }

    void render (const std::vector<float>& inL, const std::vector<float>* inR, const gyrix::Params& p, int blockSize = 512)
    {
        const auto latency = static_cast<size_t> (head->latency());
        std::vector<float> l (inL), r (inR != nullptr ? *inR : inL), outLong (inL.size() + latency), outRightLong (outLong.size());
        l.resize (outLong.size());
        r.resize (outLong.size());
        for (size_t start = 0; start < outLong.size(); start += static_cast<size_t> (blockSize))
        {
            const int n = static_cast<int> (std::min (outLong.size() - start, static_cast<size_t> (blockSize)));
            engine.process (l.data() + start, inR != nullptr ? r.data() + start : nullptr, outLong.data() + start,
                            outRightLong.data() + start, n, p, {});
        }
        outL.assign (outLong.begin() + static_cast<std::ptrdiff_t> (latency), outLong.end());
        outR.assign (outRightLong.begin() + static_cast<std::ptrdiff_t> (latency), outRightLong.end());
    }

    double sampleRate;
    std::unique_ptr<gyrix::MeasuredHead> head;
    gyrix::Engine engine;
    std::vector<float> outL, outR;
};

/** The measured head with the listener's head turned: held, or turned along the frames
    rendered so far, chunk by chunk, as a tracker's glide turns it. */
struct TurnedHead final : gyrix::Head
{
    TurnedHead (gyrix::MeasuredHead& h, gyrix::ListenerTurn held) : TurnedHead (h, [held] (double) { return held; }) {}
    TurnedHead (gyrix::MeasuredHead& h, std::function<gyrix::ListenerTurn (double frames)> along)
        : inner (h), turnAt (std::move (along)), last (turnAt (0.0))
    {
    }
    void prepare (double r) override { inner.prepare (r); }
    void reset() noexcept override { inner.reset(); }
    void render (gyrix::Frames& f, int m, bool stereo, bool monoSafe) noexcept override
    {
        frames += m;
        const auto next = turnAt (frames);
        inner.turnListener (last, next);
        last = next;
        inner.render (f, m, stereo, monoSafe);
    }
    void clearOverflowedSources (bool stereo) noexcept override { inner.clearOverflowedSources (stereo); }

    gyrix::MeasuredHead& inner;
    std::function<gyrix::ListenerTurn (double frames)> turnAt;
    gyrix::ListenerTurn last;
    double frames = 0.0;
};

/** Held at a direction (degrees clockwise, 90 right; and above the plane), dry and wet as they come. */
inline gyrix::Params heldAt (float degrees, float elevation = 0.0f)
{
    gyrix::Params p;
    p.shape = static_cast<int> (gyrix::Shape::Off);
    p.angle = degrees;
    p.elevation = elevation;
    p.width = 0.0f;
    return p;
}

inline std::vector<float> impulse (size_t n, size_t at = 200)
{
    std::vector<float> x (n, 0.0f);
    x[at] = 1.0f;
    return x;
}

/** Some seconds of a sine. */
inline std::vector<float> sine (double hz, double seconds, double rate)
{
    return testing_support::sine (static_cast<size_t> (seconds * rate), hz, rate);
}

inline double energyDb (const std::vector<float>& s)
{
    double sum = 1e-30;
    for (const float v : s)
        sum += static_cast<double> (v) * v;
    return 10.0 * std::log10 (sum);
}

/** A 1 kHz tone moved by these settings, asked for at each host block's start, through a
    head (the head model when none): how far its energy above 6 kHz lies below the whole, in
    dB, in the worse ear, away from the first and last half second (a test signal's own
    edges click). The DRAW curve is STAIRS x8. */
inline double clickMeasure (const std::function<gyrix::Params (double seconds)>& settings, gyrix::Head* head)
{
    constexpr double rate = 48000.0;
    const auto tone = sine (1000.0, 3.0, rate);
    gyrix::DrawTable draw {};
    std::array<float, gyrix::drawTableSize> curve {};
    gyrix::generateCurve (gyrix::curveNumber ("STAIRS x8"), curve.data());
    for (size_t i = 0; i < curve.size(); ++i)
        draw[i].store (curve[i]);

    gyrix::Engine engine;
    engine.setHead (head);
    engine.setDrawTable (&draw);
    engine.prepare (rate, 512);
    std::vector<float> outL (tone.size()), outR (tone.size());
    for (size_t start = 0; start < tone.size(); start += 512)
    {
        const int n = static_cast<int> (std::min<size_t> (512, tone.size() - start));
        engine.process (tone.data() + start, nullptr, outL.data() + start, outR.data() + start, n, settings (static_cast<double> (start) / rate), {});
    }
    const auto from = static_cast<size_t> (0.5 * rate), to = tone.size() - from;
    return std::max (energyAboveDb (outL, from, to, rate, 6000.0), energyAboveDb (outR, from, to, rate, 6000.0));
}

/** The same with the settings held. */
inline double clickMeasure (const gyrix::Params& p, gyrix::Head* head)
{
    return clickMeasure ([&p] (double) { return p; }, head);
}
} // namespace measured_fixtures
