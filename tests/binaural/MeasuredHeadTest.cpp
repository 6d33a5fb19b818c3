// The measured head against the measured set it reads: held still it sounds as the set's
// own responses, at every rate and whatever order the set was stored in, around the ring
// its cues are the set's, moving it does not click, and a stereo input lands on the sides
// it came from. Sides are judged by which ear is louder, never by the angle conversion
// the head uses.

#include "CurveGenerators.h"
#include "DrawTable.h"
#include "Engine.h"
#include "KeptSet.h"
#include "MeasuredHeadFixtures.h"
#include "MeasuredHead.h"
#include "SharedSets.h"
#include "SignalChecks.h"
#include "SofaFile.h"
#include "Spectrum.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <numeric>
#include <sys/stat.h>
#include <atomic>
#include <thread>
#include <unistd.h>

using namespace measured_fixtures;
using testing_support::correlationLag;
using testing_support::energyAboveDb;
using testing_support::fineCorrelationLag;
using testing_support::magnitudeDb;


TEST (MeasuredHead, HeldStillSoundsAsTheSetsOwnResponsesAtEveryRate)
{
    const auto set = defaultSet();
    ASSERT_NE (set, nullptr);
    const struct { const char* what; std::shared_ptr<const gyrix::MeasuredSet> set; } stored[] = {
        { "as Debian ships it", set },
        { "stored ring first, in reverse, from -180 degrees", storedOtherwise (*set) },
    };
    double levelAt441 = 0.0;
    for (const double rate : { 44100.0, 22050.0, 48000.0, 96000.0, 192000.0, 384000.0, 768000.0 })
        for (const auto& s : stored)
        {
            if (rate > 192000.0 && s.set != set)
                continue; // the order a set is stored in is shown at the usual rates
            MeasuredRig rig (s.set, rate);
            const auto top = rate >= 44100.0 ? 16000.0 : 0.35 * rate; // the delay lines read flat to about 0.75 of the band
            for (const float degrees : { 0.0f, 90.0f, 180.0f, 270.0f, 35.0f, 300.0f })
            {
                SCOPED_TRACE (std::to_string (rate) + " Hz, " + s.what + ", " + std::to_string (degrees) + " degrees");
                rig.engine.reset();
                rig.render (impulse (static_cast<size_t> (rate / 20)), nullptr, heldAt (degrees));
                ASSERT_TRUE (testing_support::allSamplesClean (rig.outL));
                const auto reference = ownPair (*set, degrees);

                // Each ear's magnitude within 0.5 dB of the set's own, from 100 Hz to 16 kHz (or
                // as high as the rate goes). A mono input is heard at full level in the measured
                // head: the set's pair is the whole placement.
                double worst = 0.0, worstHz = 0.0;
                for (double hz = 100.0; hz <= top; hz *= std::pow (2.0, 1.0 / 24.0))
                    for (const auto& [ours, theirs] : { std::pair (&rig.outL, &reference.left), std::pair (&rig.outR, &reference.right) })
                    {
                        const double d = std::abs (magnitudeDb (*ours, hz, rate) - magnitudeDb (*theirs, hz, set->sampleRate));
                        if (d > worst)
                            worst = d, worstHz = hz;
                    }
                EXPECT_LE (worst, 0.5) << "at " << worstHz << " Hz";

                // The time difference between the ears, within a sample.
                const double ours = fineCorrelationLag (rig.outL, rig.outR, static_cast<int> (0.001 * rate)) / rate;
                const double theirs = fineCorrelationLag (reference.left, reference.right, static_cast<int> (0.001 * set->sampleRate)) / set->sampleRate;
                EXPECT_NEAR (ours * rate, theirs * rate, 1.0);
            }

            // The same level at every rate: a 1 kHz tone held in front, left ear.
            rig.engine.reset();
            rig.render (sine (1000.0, 0.5, rate), nullptr, heldAt (0.0f));
            const auto steady = std::vector<float> (rig.outL.begin() + static_cast<std::ptrdiff_t> (rate / 10), rig.outL.end() - static_cast<std::ptrdiff_t> (rate / 10));
            const double level = energyDb (steady) - 10.0 * std::log10 (static_cast<double> (steady.size()));
            if (rate == 44100.0 && s.set == set)
                levelAt441 = level;
            EXPECT_NEAR (level, levelAt441, 0.1) << rate << " Hz, " << s.what << ": a 1 kHz tone held in front";

            // The ring's earliest ear hears an impulse where it is: its first sound (its first
            // sample within 20 dB of its peak) within a sample of the input.
            const auto& ring = rig.head->ring();
            const auto earliest = gyrix::earliestEar (ring);
            rig.engine.reset();
            rig.render (impulse (static_cast<size_t> (rate / 20), 1000), nullptr, heldAt (ring.degrees[earliest.direction]));
            const auto& heard = earliest.ear == 0 ? rig.outL : rig.outR;
            EXPECT_NEAR (gyrix::firstSoundOf (heard.data(), static_cast<int> (heard.size())), 1000.0, 1.0)
                << rate << " Hz, " << s.what << ": the first sound at " << ring.degrees[earliest.direction] << " degrees";
        }
}

TEST (MeasuredHead, TheLongestResponsesASetMayHavePlayAtTheHighestRates)
{
    // Responses of a quarter of a second, the longest a set may have, at the rates above
    // 192 kHz a host may run: thousands of partitions, all sized when the head is prepared.
    // An impulse held at a measured direction comes out as that direction's response.
    const auto& full = *defaultSet();
    const auto plane = subsetOf (full, [] (float azimuth, float elevation) { return elevation == 0.0f && std::fmod (azimuth, 90.0f) == 0.0f; });
    auto longest = std::make_shared<gyrix::MeasuredSet> (*plane);
    longest->taps = static_cast<int> (gyrix::longestResponseSeconds * longest->sampleRate);
    longest->responses.clear();
    for (std::size_t m = 0; m < plane->size(); ++m)
        for (int ear = 0; ear < 2; ++ear)
        {
            longest->responses.insert (longest->responses.end(), plane->response (m, ear), plane->response (m, ear) + plane->taps);
            longest->responses.resize (longest->responses.size() + static_cast<std::size_t> (longest->taps - plane->taps), 0.0f);
        }
    ASSERT_EQ (gyrix::problemWith (*longest), "");
    for (const double rate : { 352800.0, 384000.0, 705600.0, 768000.0 })
    {
        SCOPED_TRACE (std::to_string (rate) + " Hz");
        MeasuredRig rig (longest, rate);
        MeasuredRig reference (plane, rate);
        for (auto* r : { &rig, &reference })
            r->render (impulse (static_cast<size_t> (rate / 50), 300), nullptr, heldAt (90.0f));
        ASSERT_TRUE (testing_support::allSamplesClean (rig.outL));
        ASSERT_TRUE (testing_support::allSamplesClean (rig.outR));
        double worst = 0.0;
        for (std::size_t i = 0; i < rig.outL.size(); ++i)
            worst = std::max ({ worst, std::abs (static_cast<double> (rig.outL[i] - reference.outL[i])),
                                std::abs (static_cast<double> (rig.outR[i] - reference.outR[i])) });
        EXPECT_LT (worst, 1e-4) << "the quarter second's silent tail changes nothing";
        EXPECT_GT (energyDb (rig.outR) - energyDb (rig.outL), 6.0) << "the right ear hears a source on the right";
    }
}

TEST (MeasuredHead, SetsOfTheSameMeasurementsArePreparedOnceAndOthersSideBySide)
{
    // Two copies of one set (a project's instances, each restoring it from its state) are
    // one set, prepared once at a rate; a set that differs by one sample is its own.
    const auto& full = *defaultSet();
    const auto copy = [&full] { return std::make_shared<const gyrix::MeasuredSet> (full); };
    const auto a = gyrix::sharedByContent (copy()), b = gyrix::sharedByContent (copy());
    EXPECT_EQ (a, b) << "the same measurements, one set";
    auto changed = std::make_shared<gyrix::MeasuredSet> (full);
    changed->responses[12345] += 1e-6f;
    EXPECT_NE (gyrix::sharedByContent (changed), a);
    gyrix::MeasuredHead first (a), second (b);
    first.prepare (48000.0);
    second.prepare (48000.0);
    EXPECT_EQ (&first.ring(), &second.ring()) << "one preparation at the rate";

    // A large set prepared at a high rate on one thread holds up no other set's preparation
    // on another: while it is made, small sets are made again and again beside it.
    const auto plane = subsetOf (full, [] (float azimuth, float elevation) { return elevation == 0.0f && std::fmod (azimuth, 30.0f) == 0.0f; });
    auto large = std::make_shared<gyrix::MeasuredSet> (full);
    large->name = "large";
    std::atomic<bool> started { false }, finished { false };
    std::thread slow ([&] {
        gyrix::MeasuredHead head (large);
        started = true;
        head.prepare (384000.0);
        finished = true;
    });
    while (! started)
        std::this_thread::yield();
    int madeBeside = 0;
    for (int round = 0; ! finished && round < 1000; ++round)
    {
        auto small = std::make_shared<gyrix::MeasuredSet> (*plane);
        small->name = "small " + std::to_string (round); // a set of its own each time, prepared afresh
        gyrix::MeasuredHead head (small, false);
        head.prepare (44100.0);
        madeBeside += finished ? 0 : 1;
    }
    slow.join();
    EXPECT_GE (madeBeside, 2) << "small sets prepared while the large one was";
}

TEST (MeasuredHead, CuesAroundTheRingAreTheSets)
{
    constexpr double rate = 48000.0;
    MeasuredRig rig (defaultSet(), rate);
    const auto& set = *defaultSet();
    const auto bandsDb = [] (const std::vector<float>& h, double hRate) {
        // Third-octave levels from 2 to 12 kHz: where the pinna tells front from back.
        std::vector<double> bands;
        for (double hz = 2000.0; hz <= 12000.0; hz *= std::pow (2.0, 1.0 / 3.0))
        {
            double sum = 0.0;
            for (int k = -2; k <= 2; ++k)
                sum += std::pow (10.0, magnitudeDb (h, hz * std::pow (2.0, k / 15.0), hRate) / 10.0);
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
        const auto reference = ownPair (set, degrees);

        // The louder ear is on the source's side: right from 15 to 165 degrees, left from 195 to 345.
        const double levelDifference = energyDb (rig.outR) - energyDb (rig.outL);
        if (step % 12 != 0)
            EXPECT_EQ (levelDifference > 0.0, step < 12) << "the right ear minus the left: " << levelDifference << " dB";
        EXPECT_NEAR (levelDifference, energyDb (reference.right) - energyDb (reference.left), 0.5);

        EXPECT_NEAR (fineCorrelationLag (rig.outL, rig.outR, 48), fineCorrelationLag (reference.left, reference.right, 44) * rate / set.sampleRate, 1.0);
        oursLeft[static_cast<size_t> (step)] = bandsDb (rig.outL, rate);
        setLeft[static_cast<size_t> (step)] = bandsDb (reference.left, set.sampleRate);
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
    MeasuredRig rig (defaultSet(), 48000.0);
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
    explicit SwitchingHead (double rate)
    {
        const auto& set = *defaultSet();
        for (int step = 0; step < 72; ++step)
        {
            const auto own = ownPair (set, 5.0f * static_cast<float> (step));
            pairs.push_back ({ gyrix::atRate (own.left.data(), set.taps, set.sampleRate, rate),
                               gyrix::atRate (own.right.data(), set.taps, set.sampleRate, rate) });
        }
    }
    void prepare (double) override { history.assign (4096, 0.0f); }
    void reset() noexcept override { std::fill (history.begin(), history.end(), 0.0f); }
    void clearOverflowedSources (bool) noexcept override {}
    void render (gyrix::Frames& f, int m, bool, bool) noexcept override
    {
        const auto& pair = pairs[static_cast<size_t> (std::lround (gyrix::wrap360 (f.theta[0]) / 5.0f)) % pairs.size()];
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
    std::vector<SetResponse> pairs; ///< every 5 degrees, at the rate
    std::vector<float> history;
};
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

    for (const auto& [what, p] : { std::pair ("SPIN at 20 Hz", spin), std::pair ("a stepped DRAW curve", stairs) })
    {
        gyrix::MeasuredHead measured (defaultSet());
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

TEST (MeasuredHead, SetsItCannotPlayAreRefusedInOneLine)
{
    const auto scratch = std::string (::testing::TempDir()) + "measured-head-test";
    const auto write = [] (const std::string& path, const std::string& bytes) { std::ofstream (path, std::ios::binary) << bytes; };
    std::ifstream in (gyrix::defaultSofaFile, std::ios::binary);
    std::string file ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE (file.empty());
    auto other = file;
    other.replace (other.find ("SimpleFreeFieldHRIR"), 19, "SimpleFreeFieldHRTF"); // another convention, same length
    write (scratch + "-other.sofa", other);
    write (scratch + "-text.sofa", "this is not SOFA");
    write (scratch + "-cut.sofa", file.substr (0, file.size() / 3));

    // Where no set can be: a folder, a FIFO nobody writes to (never waited on), a loop of links.
    const auto folder = scratch + "-folder.sofa", fifo = scratch + "-fifo.sofa", loop = scratch + "-loop.sofa";
    std::filesystem::create_directory (folder);
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0644), 0);
    ASSERT_EQ (::symlink (loop.c_str(), loop.c_str()), 0);
    // A set whose string attributes are variable-length strings, which libmysofa lists without a
    // value: its cartesian positions must not be read as degrees.
    const auto fixtures = std::string (SPINDRELLA_SETS_DIR) + "/";
    const auto variableLength = fixtures + "variable-length-attributes.sofa";

    struct FileCase { std::string path; const char* says; bool remove = true; };
    const FileCase files[] = { { folder, "it is a folder" },
                               { fifo, "not a regular file; a set is read from a file, not a pipe or a device" },
                               { loop, "Too many levels of symbolic links" },
                               { variableLength, "its SourcePosition Type attribute is stored as a variable-length string, which libmysofa cannot read", false },
                               { scratch + "-missing.sofa", "no such file" },
                               { scratch + "-text.sofa", "not a SOFA file" },
                               { scratch + "-cut.sofa", "not a SOFA file" },
                               { scratch + "-other.sofa", "holds SimpleFreeFieldHRTF; the measured head reads SimpleFreeFieldHRIR" } };
    for (const auto& c : files)
    {
        std::string problem;
        EXPECT_EQ (gyrix::readSofaFile (c.path, problem), nullptr) << c.path;
        EXPECT_NE (problem.find (c.says), std::string::npos) << c.path << ": " << problem;
        EXPECT_NE (problem.find (c.path), std::string::npos) << "names the file: " << problem;
        EXPECT_EQ (problem.find ('\n'), std::string::npos);
        if (c.remove)
            std::filesystem::remove (c.path);
    }

    // The same set stored with fixed-length strings plays, its ring where the metres put it.
    std::string problem;
    const auto fixed = gyrix::readSofaFile (fixtures + "fixed-length-attributes.sofa", problem);
    ASSERT_NE (fixed, nullptr) << problem;
    ASSERT_EQ (fixed->azimuths.size(), 24u);
    for (std::size_t m = 0; m < 24; ++m)
    {
        EXPECT_NEAR (fixed->elevations[m], 0.0f, 1e-3f) << m;
        EXPECT_NEAR (gyrix::wrap180 (fixed->azimuths[m] + 15.0f * static_cast<float> (m)), 0.0f, 1e-3f) << m << ": SOFA turns the other way";
    }

    // What a file could forge, made from the default set: rates the resampler cannot make
    // bounded work of, samples that are no numbers, a direction scaled apart from the rest,
    // and directions that leave nothing near the horizontal plane.
    const auto& set = *defaultSet();
    const auto changed = [&set] (auto change) {
        gyrix::MeasuredSet s = set;
        change (s);
        return s;
    };
    const auto firstOnThePlane = static_cast<std::size_t> (std::find (set.elevations.begin(), set.elevations.end(), 0.0f) - set.elevations.begin());
    struct SetCase { const char* what; gyrix::MeasuredSet set; const char* says; };
    const SetCase sets[] = {
        { "a rate of 1 Hz", changed ([] (auto& s) { s.sampleRate = 1.0; }), "takes sets measured at 8 kHz to 384 kHz" },
        { "a rate of 1e9 Hz", changed ([] (auto& s) { s.sampleRate = 1e9; }), "takes sets measured at 8 kHz to 384 kHz" },
        { "a rate that is no number", changed ([] (auto& s) { s.sampleRate = std::nan (""); }), "its sample rate is not a number" },
        { "NaN at one tap", changed ([] (auto& s) { s.responses[1000] = std::nanf (""); }), "not numbers (NaN or infinite)" },
        { "infinity at one tap", changed ([] (auto& s) { s.responses[5] = INFINITY; }), "not numbers (NaN or infinite)" },
        { "one direction scaled by 1e30", changed ([firstOnThePlane] (auto& s) {
              for (int t = 0; t < s.taps; ++t)
                  s.responses[(firstOnThePlane + 7) * 2 * static_cast<std::size_t> (s.taps) + static_cast<std::size_t> (t)] *= 1e30f;
          }), "not plausibly scaled" },
        { "a silent front", changed ([] (auto& s) { std::fill (s.responses.begin(), s.responses.end(), 0.0f); }), "its response in front is silent" },
        { "nothing below 60 degrees of elevation", changed ([] (auto& s) { std::fill (s.elevations.begin(), s.elevations.end(), 60.0f); }),
          "no measured direction within 45 degrees of the horizontal plane" },
        { "a delay of an hour", changed ([] (auto& s) { s.delays[0] = 1.6e8f; }), "delays are not numbers of samples from 0 to a second" },
    };
    for (const auto& c : sets)
        EXPECT_NE (gyrix::problemWith (c.set).find (c.says), std::string::npos) << c.what << ": " << gyrix::problemWith (c.set);
    EXPECT_EQ (gyrix::problemWith (set), "") << "the default set plays";
    EXPECT_EQ (gyrix::problemWith (changed ([] (auto& s) { for (auto& v : s.responses) v *= 1e30f; })), "")
        << "a set scaled as a whole is normalised like any other";
}

TEST (MeasuredHead, ARingGoesAllTheWayRoundWhereverTheSetMeasured)
{
    using Directions = std::pair<std::vector<float>, std::vector<float>>;
    const auto every = [] (float step, float elevation, float from = 0.0f) {
        Directions directions;
        for (float a = from; a < from + 360.0f; a += step)
        {
            directions.first.push_back (a);
            directions.second.push_back (elevation);
        }
        return directions;
    };
    const auto joined = [] (Directions a, const Directions& b) {
        a.first.insert (a.first.end(), b.first.begin(), b.first.end());
        a.second.insert (a.second.end(), b.second.begin(), b.second.end());
        return a;
    };
    auto withGap = every (10.0f, 0.0f);
    withGap.first.erase (withGap.first.begin() + 5, withGap.first.begin() + 9); // 40 to 90 missing
    withGap.second.resize (withGap.first.size());
    auto twice = every (30.0f, 0.0f);
    twice.first.push_back (30.0f);
    twice.second.push_back (0.2f);
    auto reversed = every (5.0f, 0.0f);
    std::reverse (reversed.first.begin(), reversed.first.end());
    const auto& set = *defaultSet();
    const Directions kemar { set.azimuths, set.elevations };
    auto offThePlane = kemar;
    for (auto& e : offThePlane.second)
        e = e == 0.0f ? 2.0f : e;
    // A spherical grid without the plane: 40 degrees apart, from 20 degrees of elevation either way.
    const auto grid = joined (joined (every (40.0f, 20.0f), every (40.0f, -20.0f, 20.0f)), every (90.0f, 70.0f));

    struct Case { const char* what; Directions directions; size_t ring; size_t measured; };
    const Case cases[] = {
        { "every 5 degrees", every (5.0f, 0.0f), 72, 72 },
        { "every 30 degrees", every (30.0f, 0.0f), 12, 12 },
        { "every 30 degrees, one twice", twice, 12, 12 },
        { "every 5 degrees, listed backwards", reversed, 72, 72 },
        { "every 5 degrees from -180", every (5.0f, 0.0f, -180.0f), 72, 72 },
        { "the default set", kemar, 72, 72 },
        { "the default set, its ring 2 degrees off the plane", offThePlane, 72, 0 },
        { "a gap of 60 degrees", withGap, 72, 32 },
        { "every 40 degrees", every (40.0f, 0.0f), 72, 9 },
        { "every 5 degrees, 10 degrees up", every (5.0f, 10.0f), 72, 0 },
        { "a grid 20 degrees off the plane either side", grid, 72, 0 },
        { "nothing below 60 degrees", every (5.0f, 60.0f), 0, 0 },
        { "one direction", { { 0.0f }, { 0.0f } }, 0, 0 },
    };
    for (const auto& c : cases)
    {
        const auto plan = gyrix::planRing (c.directions.first, c.directions.second);
        EXPECT_EQ (plan.size(), c.ring) << c.what;
        size_t measured = 0;
        for (size_t d = 0; d < plan.size(); ++d)
        {
            // Ascending directions, each the set's own where it measured one, weights that sum to 1.
            if (d > 0)
                EXPECT_LT (plan.degrees[d - 1], plan.degrees[d]) << c.what;
            float sum = 0.0f;
            for (const auto& part : plan.sources[d])
                sum += part.weight;
            EXPECT_NEAR (sum, 1.0f, 1e-5f) << c.what;
            if (plan.sources[d].size() != 1)
                continue;
            ++measured;
            const auto m = plan.sources[d][0].measurement;
            EXPECT_NEAR (gyrix::wrap180 (c.directions.first[m] - plan.degrees[d]), 0.0f, 0.01f) << c.what << ", " << plan.degrees[d] << " degrees";
            EXPECT_LE (std::abs (c.directions.second[m]), 0.5f) << c.what;
        }
        EXPECT_EQ (measured, c.measured) << c.what;
    }

    // Of several distances, the one with the most directions near the plane; on a tie, the farthest.
    EXPECT_EQ (gyrix::chosenDistance ({ 1.0f, 1.0f, 2.0f, 2.0f, 2.0f }, { 0.0f, 5.0f, 0.0f, 40.0f, 50.0f }), 1.0f);
    EXPECT_EQ (gyrix::chosenDistance ({ 1.0f, 2.0f, 1.005f, 2.0f }, { 0.0f, 0.0f, 0.0f, 0.0f }), 2.0f);
    EXPECT_EQ (gyrix::chosenDistance ({ 0.5f, 1.5f }, { 0.0f, 0.0f }), 1.5f);
}

TEST (MeasuredHead, TheSameRenderWhateverTheHostsBlockSize)
{
    auto p = heldAt (0.0f);
    p.shape = static_cast<int> (gyrix::Shape::Spin);
    p.sync = false;
    p.rate = 3.0f;
    p.width = 90.0f;
    const auto left = sine (700.0, 0.5, 48000.0), right = sine (330.0, 0.5, 48000.0);
    std::vector<float> reference;
    for (const int block : { 512, 1, 100, 441 })
    {
        MeasuredRig rig (defaultSet(), 48000.0);
        rig.render (left, &right, p, block);
        if (reference.empty())
            reference = rig.outL;
        EXPECT_LT (testing_support::maxAbsDifference (rig.outL, reference), 1e-5f) << "blocks of " << block;
    }
}

TEST (MeasuredHead, HeadsAreMadeUsedAndDestroyedOnManyThreadsAtOnce)
{
    // Each thread makes its own heads of one shared set, at two rates, and renders with them.
    const auto set = defaultSet();
    std::vector<std::thread> threads;
    std::vector<double> levels (8, 0.0);
    for (size_t t = 0; t < levels.size(); ++t)
        threads.emplace_back ([&set, &levels, t] {
            const double rate = t % 2 == 0 ? 44100.0 : 48000.0;
            for (int round = 0; round < 3; ++round)
            {
                MeasuredRig rig (set, rate);
                rig.render (sine (1000.0, 0.1, rate), nullptr, heldAt (90.0f));
                levels[t] = energyDb (rig.outR);
            }
        });
    for (auto& t : threads)
        t.join();
    for (size_t t = 2; t < levels.size(); ++t)
        EXPECT_EQ (levels[t], levels[t % 2]) << "thread " << t;
}

TEST (MeasuredHead, ARingKeptAsBytesPlaysAsTheRingMade)
{
    // Its own copy of the set, so that no ring of it is made before this test's.
    const auto set = std::make_shared<const gyrix::MeasuredSet> (*defaultSet());
    const auto input = sine (700.0, 0.2, 48000.0);
    auto p = heldAt (30.0f);
    p.shape = static_cast<int> (gyrix::Shape::Spin);
    p.sync = false;
    p.width = 60.0f;
    const auto play = [&] {
        MeasuredRig rig (set, 48000.0);
        rig.render (input, &input, p);
        return std::pair (rig.outL, rig.head->ring());
    };
    const auto [made, ring] = play();
    const auto bytes = gyrix::keptRingBytes (ring);
    const auto kept = gyrix::ringFromKeptBytes (bytes.data(), bytes.size());
    ASSERT_TRUE (kept.has_value());
    EXPECT_TRUE (kept->degrees == ring.degrees && kept->delays == ring.delays && kept->responses == ring.responses && kept->taps == ring.taps
                 && kept->lead == ring.lead && kept->arrival == ring.arrival && kept->sampleRate == ring.sampleRate
                 && kept->earliestOnset == ring.earliestOnset);
    {
        const auto prepared = gyrix::MeasuredHead::prepareFrom (set, *kept);
        EXPECT_EQ (play().first, made) << "the kept ring plays as the ring made";
    }
    {
        // And it is the kept ring that plays: one changed plays changed.
        auto later = *kept;
        for (auto& d : later.delays)
            d += 20.0f;
        const auto prepared = gyrix::MeasuredHead::prepareFrom (set, later);
        EXPECT_NE (play().first, made);
    }

    // Bytes that are not such a ring are refused.
    const auto floatAt = [&] (std::size_t index, float value) {
        auto b = bytes;
        std::memcpy (b.data() + 40 + 4 * index, &value, sizeof value);
        return b;
    };
    const auto n = ring.size();
    struct Case { const char* what; std::vector<unsigned char> bytes; };
    const Case cases[] = {
        { "cut short", { bytes.begin(), bytes.end() - 4 } },
        { "grown", [&] { auto b = bytes; b.push_back (0); return b; }() },
        { "another version (the first release's)", [&] { auto b = bytes; b[4] = 1; return b; }() },
        { "not a ring", { bytes.begin() + 4, bytes.end() } },
        { "directions out of order", floatAt (1, ring.degrees[0]) },
        { "a direction past a turn", floatAt (n - 1, 360.0f) },
        { "a negative delay", floatAt (n, -1.0f) },
        { "a response that is not a number", floatAt (3 * n + 10, std::numeric_limits<float>::quiet_NaN()) },
        { "an infinite response", floatAt (3 * n + 11, std::numeric_limits<float>::infinity()) },
    };
    for (const auto& c : cases)
        EXPECT_FALSE (gyrix::ringFromKeptBytes (c.bytes.data(), c.bytes.size()).has_value()) << c.what;
    EXPECT_FALSE (gyrix::ringFromKeptBytes (nullptr, 0).has_value());
}
