// The measured head against the measured set it reads: held still it sounds as the set's
// own responses, around the ring its cues are the set's, moving it does not click, and a
// stereo input lands on the sides it came from. Sides are judged by which ear is louder,
// never by the angle conversion the head uses.

#include "CurveGenerators.h"
#include "DrawTable.h"
#include "Engine.h"
#include "MeasuredHead.h"
#include "SignalChecks.h"
#include "SofaRing.h"
#include "Spectrum.h"

#include <gtest/gtest.h>
#include <mysofa.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

using testing_support::correlationLag;
using testing_support::energyAboveDb;
using testing_support::magnitudeDb;

namespace
{
/** The engine rendering through the measured head of the default set at a rate; its
    output is moved back by the head's latency, so it lines up with the input. */
struct MeasuredRig
{
    explicit MeasuredRig (double rate) : sampleRate (rate)
    {
        std::string problem;
        auto ring = gyrix::readSofaRing (gyrix::defaultSofaFile, rate, problem);
        EXPECT_GT (ring.size(), 0u) << problem;
        head = std::make_unique<gyrix::MeasuredHead> (std::move (ring));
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

/** Held at a direction (degrees clockwise, 90 right), dry and wet as they come. */
gyrix::Params heldAt (float degrees)
{
    gyrix::Params p;
    p.shape = static_cast<int> (gyrix::Shape::Off);
    p.angle = degrees;
    p.width = 0.0f;
    return p;
}

/** The set's own response pair for a direction, from libmysofa with the whole set open. */
struct SetResponse
{
    std::vector<float> left, right;
};

class SetReference
{
public:
    explicit SetReference (double rate)
    {
        int error = 0;
        easy = mysofa_open (gyrix::defaultSofaFile, static_cast<float> (rate), &taps, &error);
    }
    ~SetReference() { mysofa_close (easy); }

    /** The measured pair nearest a direction in the plug-in's terms: SOFA's azimuth turns the other way. */
    SetResponse at (float degrees) const
    {
        SetResponse r { std::vector<float> (static_cast<size_t> (taps)), std::vector<float> (static_cast<size_t> (taps)) };
        float c[3] = { -degrees, 0.0f, 1.4f };
        mysofa_s2c (c);
        float delayLeft = 0.0f, delayRight = 0.0f;
        mysofa_getfilter_float_nointerp (easy, c[0], c[1], c[2], r.left.data(), r.right.data(), &delayLeft, &delayRight);
        return r;
    }

private:
    MYSOFA_EASY* easy = nullptr;
    int taps = 0;
};

std::vector<float> impulse (size_t n, size_t at = 200)
{
    std::vector<float> x (n, 0.0f);
    x[at] = 1.0f;
    return x;
}

/** Some seconds of a sine. */
std::vector<float> sine (double hz, double seconds, double rate)
{
    return testing_support::sine (static_cast<size_t> (seconds * rate), hz, rate);
}

double energyDb (const std::vector<float>& s)
{
    double sum = 1e-30;
    for (const float v : s)
        sum += static_cast<double> (v) * v;
    return 10.0 * std::log10 (sum);
}
} // namespace

TEST (MeasuredHead, HeldStillSoundsAsTheSetsOwnResponses)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        MeasuredRig rig (rate);
        const SetReference set (rate);
        for (const float degrees : { 0.0f, 90.0f, 180.0f, 270.0f, 35.0f, 300.0f })
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, " + std::to_string (degrees) + " degrees");
            rig.engine.reset();
            rig.render (impulse (static_cast<size_t> (rate / 4)), nullptr, heldAt (degrees));
            ASSERT_TRUE (testing_support::allSamplesClean (rig.outL));
            const auto reference = set.at (degrees);

            // Each ear's magnitude within 0.5 dB from 100 Hz to 16 kHz. A mono input is heard
            // at full level in the measured head: the set's pair is the whole placement.
            double worst = 0.0, worstHz = 0.0;
            for (double hz = 100.0; hz <= 16000.0; hz *= std::pow (2.0, 1.0 / 24.0))
                for (const auto& [ours, theirs] : { std::pair (&rig.outL, &reference.left), std::pair (&rig.outR, &reference.right) })
                {
                    const double d = std::abs (magnitudeDb (*ours, hz, rate) - magnitudeDb (*theirs, hz, rate));
                    if (d > worst)
                        worst = d, worstHz = hz;
                }
            EXPECT_LE (worst, 0.5) << "at " << worstHz << " Hz";

            // The time difference between the ears, within a sample.
            const int maxLag = static_cast<int> (0.001 * rate);
            EXPECT_NEAR (correlationLag (rig.outL, rig.outR, maxLag), correlationLag (reference.left, reference.right, maxLag), 1);
        }
    }
}

TEST (MeasuredHead, CuesAroundTheRingAreTheSets)
{
    constexpr double rate = 48000.0;
    MeasuredRig rig (rate);
    const SetReference set (rate);
    const auto bandsDb = [rate] (const std::vector<float>& h) {
        // Third-octave levels from 2 to 12 kHz: where the pinna tells front from back.
        std::vector<double> bands;
        for (double hz = 2000.0; hz <= 12000.0; hz *= std::pow (2.0, 1.0 / 3.0))
        {
            double sum = 0.0;
            for (int k = -2; k <= 2; ++k)
                sum += std::pow (10.0, magnitudeDb (h, hz * std::pow (2.0, k / 15.0), rate) / 10.0);
            bands.push_back (10.0 * std::log10 (sum / 5.0));
        }
        return bands;
    };

    std::vector<std::vector<double>> oursLeft (24), setLeft (24);
    for (int step = 0; step < 24; ++step)
    {
        const float degrees = 15.0f * step;
        SCOPED_TRACE (std::to_string (degrees) + " degrees");
        rig.engine.reset();
        rig.render (impulse (12000), nullptr, heldAt (degrees));
        const auto reference = set.at (degrees);

        // The louder ear is on the source's side: right from 15 to 165 degrees, left from 195 to 345.
        const double levelDifference = energyDb (rig.outR) - energyDb (rig.outL);
        if (step % 12 != 0)
            EXPECT_EQ (levelDifference > 0.0, step < 12) << "the right ear minus the left: " << levelDifference << " dB";
        EXPECT_NEAR (levelDifference, energyDb (reference.right) - energyDb (reference.left), 0.5);

        const int maxLag = 48;
        EXPECT_NEAR (correlationLag (rig.outL, rig.outR, maxLag), correlationLag (reference.left, reference.right, maxLag), 1);
        oursLeft[static_cast<size_t> (step)] = bandsDb (rig.outL);
        setLeft[static_cast<size_t> (step)] = bandsDb (reference.left);
    }

    // Front and its mirror behind (30 and 150 degrees, and so on) differ as the set says.
    for (int step = 1; step < 6; ++step)
    {
        const auto front = static_cast<size_t> (step), back = static_cast<size_t> (12 - step);
        double largest = 0.0;
        for (size_t b = 0; b < oursLeft[front].size(); ++b)
        {
            const double ours = oursLeft[front][b] - oursLeft[back][b], theirs = setLeft[front][b] - setLeft[back][b];
            largest = std::max (largest, std::abs (theirs));
            EXPECT_NEAR (ours, theirs, 1.0) << 15 * step << " against " << 180 - 15 * step << " degrees, band " << b;
        }
        EXPECT_GT (largest, 3.0) << "the set tells these apart";
    }
}

TEST (MeasuredHead, AStereoInputKeepsItsSides)
{
    MeasuredRig rig (48000.0);
    auto p = heldAt (0.0f);
    p.width = 180.0f;
    const auto signal = sine (700.0, 0.5, 48000.0);
    const std::vector<float> silence (signal.size(), 0.0f);
    for (const bool leftInput : { true, false })
    {
        rig.engine.reset();
        rig.render (leftInput ? signal : silence, leftInput ? &silence : &signal, p);
        const double leftMinusRight = energyDb (rig.outL) - energyDb (rig.outR);
        EXPECT_GT (leftInput ? leftMinusRight : -leftMinusRight, 6.0) << (leftInput ? "the left input" : "the right input");
    }
}

namespace
{
/** The way that clicks: the nearest measured pair for each block, switched at once. */
class SwitchingHead final : public gyrix::Head
{
public:
    explicit SwitchingHead (double rate) : set (rate) {}
    void prepare (double) override { history.assign (4096, 0.0f); }
    void reset() noexcept override { std::fill (history.begin(), history.end(), 0.0f); }
    void clearOverflowedSources (bool) noexcept override {}
    void render (gyrix::Frames& f, int m, bool, bool) noexcept override
    {
        const auto pair = set.at (5.0f * std::round (f.theta[0] / 5.0f));
        for (int i = 0; i < m; ++i)
        {
            std::rotate (history.rbegin(), history.rbegin() + 1, history.rend());
            history[0] = f.xL[i];
            double l = 0.0, r = 0.0;
            for (size_t k = 0; k < pair.left.size(); ++k)
            {
                l += pair.left[k] * history[k];
                r += pair.right[k] * history[k];
            }
            f.outL[i] = static_cast<float> (l);
            f.outR[i] = static_cast<float> (r);
        }
    }

private:
    SetReference set;
    std::vector<float> history;
};
} // namespace

namespace
{
/** A 1 kHz tone moved by these settings through a head (the head model when none): how far
    its energy above 6 kHz lies below the whole, in dB, in the worse ear, away from the
    first and last half second (a test signal's own edges click). The DRAW curve is
    STAIRS x8. */
double clickMeasure (const gyrix::Params& p, gyrix::Head* head)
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
        engine.process (tone.data() + start, nullptr, outL.data() + start, outR.data() + start, n, p, {});
    }
    const auto from = static_cast<size_t> (0.5 * rate), to = tone.size() - from;
    return std::max (energyAboveDb (outL, from, to, rate, 6000.0), energyAboveDb (outR, from, to, rate, 6000.0));
}
} // namespace

TEST (MeasuredHead, MovingFastDoesNotClick)
{
    constexpr double rate = 48000.0;
    auto spin = heldAt (0.0f);
    spin.shape = static_cast<int> (gyrix::Shape::Spin);
    spin.sync = false;
    spin.rate = 20.0f;
    auto stairs = spin;
    stairs.shape = static_cast<int> (gyrix::Shape::Draw);
    stairs.drawStep = true;
    stairs.rate = 2.0f;

    std::string problem;
    const auto ring = gyrix::readSofaRing (gyrix::defaultSofaFile, rate, problem);
    for (const auto& [what, p] : { std::pair ("SPIN at 20 Hz", spin), std::pair ("a stepped DRAW curve", stairs) })
    {
        gyrix::MeasuredHead measured (ring);
        const double throughMeasured = clickMeasure (p, &measured), throughModel = clickMeasure (p, nullptr);
        std::printf ("[ %s: %.1f dB above 6 kHz through the measured head, %.1f through the head model ]\n", what, throughMeasured, throughModel);
        EXPECT_LT (throughMeasured, -80.0) << what;
        EXPECT_LT (throughModel, -80.0) << what;
    }

    // The same test fails the nearest measured pair switched block by block.
    SwitchingHead switching (rate);
    const double switched = clickMeasure (spin, &switching);
    std::printf ("[ block-wise nearest-pair switching, SPIN at 20 Hz: %.1f dB above 6 kHz ]\n", switched);
    EXPECT_GT (switched, -80.0);
}

TEST (MeasuredHead, SofaFilesItCannotUseAreRefusedInOneLine)
{
    const auto scratch = std::string (::testing::TempDir()) + "measured-head-test";
    const auto write = [] (const std::string& path, const std::string& bytes) { std::ofstream (path, std::ios::binary) << bytes; };
    std::ifstream in (gyrix::defaultSofaFile, std::ios::binary);
    std::string set ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE (set.empty());
    auto other = set;
    other.replace (other.find ("SimpleFreeFieldHRIR"), 19, "SimpleFreeFieldHRTF"); // another convention, same length
    write (scratch + "-other.sofa", other);
    write (scratch + "-text.sofa", "this is not SOFA");
    write (scratch + "-cut.sofa", set.substr (0, set.size() / 3));

    struct Case { std::string path; const char* says; };
    const Case cases[] = { { scratch + "-missing.sofa", "no such file" },
                           { scratch + "-text.sofa", "not a SOFA file" },
                           { scratch + "-cut.sofa", "not a SOFA file" },
                           { scratch + "-other.sofa", "holds SimpleFreeFieldHRTF; the measured head reads SimpleFreeFieldHRIR" } };
    for (const auto& c : cases)
    {
        std::string problem;
        EXPECT_EQ (gyrix::readSofaRing (c.path, 48000.0, problem).size(), 0u) << c.path;
        EXPECT_NE (problem.find (c.says), std::string::npos) << c.path << ": " << problem;
        EXPECT_NE (problem.find (c.path), std::string::npos) << "names the file: " << problem;
        EXPECT_EQ (problem.find ('\n'), std::string::npos);
        std::remove (c.path.c_str());
    }
}

TEST (MeasuredHead, ARingGoesAllTheWayRoundOnTheHorizontalPlane)
{
    const auto every = [] (float step, float elevation) {
        std::pair<std::vector<float>, std::vector<float>> directions;
        for (float a = 0.0f; a < 360.0f; a += step)
        {
            directions.first.push_back (a);
            directions.second.push_back (elevation);
        }
        return directions;
    };
    struct Case { const char* what; std::pair<std::vector<float>, std::vector<float>> directions; size_t ring; };
    auto withGap = every (10.0f, 0.0f);
    withGap.first.erase (withGap.first.begin() + 5, withGap.first.begin() + 9); // 40 to 90 missing
    withGap.second.resize (withGap.first.size());
    auto twice = every (30.0f, 0.0f);
    twice.first.push_back (30.0f);
    twice.second.push_back (0.2f);
    const Case cases[] = {
        { "every 5 degrees", every (5.0f, 0.0f), 72 },
        { "every 30 degrees", every (30.0f, 0.0f), 12 },
        { "every 30 degrees, one twice", twice, 12 },
        { "none on the plane", every (5.0f, 10.0f), 0 },
        { "a gap of 60 degrees", withGap, 0 },
        { "every 40 degrees", every (40.0f, 0.0f), 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (gyrix::horizontalRing (c.directions.first, c.directions.second).size(), c.ring) << c.what;
}
