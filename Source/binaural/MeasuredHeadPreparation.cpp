#include "MeasuredHeadParts.h"

#include "DiffuseCoherence.h"
#include "DiffuseField.h"
#include "ForEachInParallel.h"
#include "MinimumPhase.h"
#include "RingPlan.h"
#include "SharedSets.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <tuple>

namespace gyrix
{
namespace
{
    /** The top of the band the diffuse field is equalised over: of the lower of the set's
        rate and the head's, this much (a little below half: where resampling's band ends). */
    constexpr double diffuseFieldTop = 0.45;

    /** What a blend between the sphere's measurements takes: each measurement minimum-phase,
        then each hole's centre (its edge's measurements' power averaged, minimum-phase),
        both ears' responses in turn; each centre's delays, its edge's averaged, into the
        preparation. Empty without the sphere. On the way, each measurement's power into
        the diffuse field, if one is given, weighted by the solid angle it stands for. */
    std::vector<float> blendedResponses (MeasuredHead::Prepared& p, const MinimumPhase& minimum, DiffuseField* diffuse, DiffuseCoherence& between)
    {
        if (! p.hasSphere())
            return {};
        const auto& sphere = p.sphere;
        const auto& triangulation = *p.triangulation;
        const auto s = sphere.size(), centres = triangulation.numCentres();
        const auto taps = static_cast<std::size_t> (sphere.taps);
        const auto solidAngles = triangulation.solidAngles();

        // One delay for all, so that blends keep their timing: a minimum-phase response
        // starts at once, as an impulse does, and an impulse that late has its onset where
        // the measured responses have theirs, `lead` taps in.
        std::vector<float> impulse (taps, 0.0f);
        impulse[0] = 1.0f;
        const double delay = p.ring.lead - onsetOf (impulse.data(), sphere.taps, onsetLowPass (sphere.sampleRate));

        std::vector<float> out ((s + centres) * 2 * taps, 0.0f);
        std::mutex adding;
        forEachInParallel (s, [&] (std::size_t m) {
            const std::array<std::vector<std::complex<float>>, 2> spectra { minimum.transformOf (sphere.response (m, 0)),
                                                                           minimum.transformOf (sphere.response (m, 1)) };
            std::array<std::vector<double>, 2> magnitudes;
            for (int ear = 0; ear < 2; ++ear)
            {
                const auto e = static_cast<std::size_t> (ear);
                magnitudes[e] = MinimumPhase::magnitudeOf (spectra[e]);
                minimum.synthesise (magnitudes[e], delay, out.data() + (2 * m + e) * taps);
            }
            const std::lock_guard<std::mutex> lock (adding);
            between.add (spectra[0], spectra[1], sphere.delay (m, 0), sphere.delay (m, 1), solidAngles[m]);
            if (diffuse != nullptr)
                for (const auto& magnitude : magnitudes)
                    diffuse->add (magnitude, solidAngles[m] / 2.0);
        });
        p.centreDelays.assign (2 * centres, 0.0f);
        forEachInParallel (centres, [&] (std::size_t c) {
            const auto& edge = triangulation.centreEdge (c);
            for (int ear = 0; ear < 2; ++ear)
            {
                std::vector<double> power (static_cast<std::size_t> (minimum.bins()), 0.0);
                double delaySum = 0.0;
                for (const auto m : edge)
                {
                    const auto magnitude = minimum.magnitudeOf (sphere.response (m, ear));
                    for (std::size_t k = 0; k < power.size(); ++k)
                        power[k] += magnitude[k] * magnitude[k];
                    delaySum += sphere.delay (m, ear);
                }
                const auto count = static_cast<double> (std::max<std::size_t> (1, edge.size()));
                for (auto& v : power)
                    v = std::sqrt (v / count);
                minimum.synthesise (power, delay, out.data() + (2 * (s + c) + static_cast<std::size_t> (ear)) * taps);
                p.centreDelays[2 * c + static_cast<std::size_t> (ear)] = static_cast<float> (delaySum / count);
            }
        });
        return out;
    }

    /** The diffuse-field equaliser of a set as a head plays it: its power over the sphere
        (what blendedResponses() added), or, for a set measured on the plane alone, over its
        ring, each direction alike; its band what the set's responses resolve and hold. */
    std::vector<std::complex<float>> equaliserFor (const MeasuredHead::Prepared& p, const MinimumPhase& minimum, DiffuseField& diffuse)
    {
        if (! p.hasSphere())
            for (std::size_t d = 0; d < p.ring.size(); ++d)
                for (int ear = 0; ear < 2; ++ear)
                    diffuse.add (minimum.magnitudeOf (p.ring.response (d, ear)), 1.0);
        const auto& set = *p.set;
        const double resolved = set.sampleRate / std::max (1, set.taps);
        const double held = diffuseFieldTop * std::min (set.sampleRate, p.ring.sampleRate);
        return diffuse.filter (resolved, held);
    }

    /** The diffuse field between the ears as the head plays it, for the room's tail: over the
        sphere (what blendedResponses() added) or, measured on the plane alone, over the ring,
        each direction alike; its power through the equaliser, if there is one. */
    void diffuseFieldOf (MeasuredHead::Prepared& p, const MinimumPhase& minimum, DiffuseCoherence& between,
                         const std::vector<std::complex<float>>& equaliser)
    {
        if (! p.hasSphere())
            for (std::size_t d = 0; d < p.ring.size(); ++d)
                between.add (minimum.transformOf (p.ring.response (d, 0)), minimum.transformOf (p.ring.response (d, 1)), p.ring.delay (d, 0),
                             p.ring.delay (d, 1), 1.0);
        p.diffuseCoherence = between.coherence();
        p.diffusePower = between.power();
        for (std::size_t k = 0; k < equaliser.size() && k < p.diffusePower.size(); ++k)
            p.diffusePower[k] *= std::norm (equaliser[k]);
        p.diffuseBinHz = minimum.hzOf (1);
    }
} // namespace

std::shared_ptr<MeasuredHead::Prepared> MeasuredHead::Prepared::make (std::shared_ptr<const MeasuredSet> set, double rate,
                                                                           std::optional<ResponseRing> madeBefore,
                                                                           std::optional<ResponseSphere> sphereMadeBefore, bool withSphere, bool equalised)
{
    // What every set shares (the transforms' plans, the delay lines' table) and the
    // set's triangulation are made on another core, if they are not made yet, while the
    // ring is.
    auto p = std::make_shared<Prepared>();
    forEachInParallel (2, [&] (std::size_t part) {
        if (part == 0)
        {
            p->ring = madeBefore.has_value() ? std::move (*madeBefore) : ringAt (*set, planRing (set->azimuths, set->elevations), rate);
        }
        else
        {
            makeSharedTables();
            p->triangulation = withSphere ? triangulationOf (set) : std::make_shared<const SphereTriangulation>();
        }
    });
    const bool keptFits = sphereMadeBefore.has_value() && sphereMadeBefore->size() == set->size() && sphereMadeBefore->taps == p->ring.taps
                          && sphereMadeBefore->sampleRate == p->ring.sampleRate;
    if (p->triangulation->coversTheSphere())
        p->sphere = keptFits ? std::move (*sphereMadeBefore) : sphereAt (*set, p->ring);
    p->set = std::move (set);
    const auto& ring = p->ring;
    const auto n = ring.size();
    p->partitions = std::max (1, (ring.taps + B - 1) / B);
    const MinimumPhase minimum (ring.taps, rate);
    DiffuseField diffuse (minimum);
    DiffuseCoherence between (minimum.bins(), minimum.hzOf (1), rate);
    const auto blended = blendedResponses (*p, minimum, equalised ? &diffuse : nullptr, between);
    const auto equaliser = equalised ? equaliserFor (*p, minimum, diffuse) : std::vector<std::complex<float>>();
    diffuseFieldOf (*p, minimum, between, equaliser);
    const auto s = p->sphere.size();
    const auto taps = static_cast<std::size_t> (ring.taps);

    // Every response, the ring's, the sphere's and those blends take, equalised if asked,
    // partition by partition, as spectra scaled for the inverse transform; on two cores.
    const auto responses = n + s + blended.size() / (2 * std::max<std::size_t> (1, taps));
    p->spectra.assign (responses * p->perDirection(), 0.0f);
    forEachInParallel (responses, [&p, &ring, &blended, &minimum, &equaliser, n, s, taps] (std::size_t r) {
        alignas (32) float padded[fftSize];
        std::vector<float> through;
        for (int ear = 0; ear < 2; ++ear)
        {
            const auto e = static_cast<std::size_t> (ear);
            const float* response = r < n ? ring.response (r, ear) : r < n + s ? p->sphere.response (r - n, ear) : blended.data() + (2 * (r - n - s) + e) * taps;
            if (! equaliser.empty())
            {
                through.assign (response, response + taps);
                minimum.filter (equaliser, through.data());
                response = through.data();
            }
            for (int part = 0; part < p->partitions; ++part)
            {
                std::fill (std::begin (padded), std::end (padded), 0.0f);
                for (int t = 0; t < B && part * B + t < ring.taps; ++t)
                    padded[t] = response[part * B + t] / static_cast<float> (fftSize);
                forwardTransform (padded, const_cast<float*> (p->spectrumAt (r, ear, part)));
            }
        }
    });

    // Where the earliest ear's first sound lies as the ring plays: the equaliser, made
    // minimum-phase, may move it a sample or so later.
    p->arrival = ring.arrival;
    if (! equaliser.empty())
    {
        gyrix::ResponseRing played = ring;
        for (std::size_t d = 0; d < n; ++d)
            for (int ear = 0; ear < 2; ++ear)
                minimum.filter (equaliser, played.responses.data() + (2 * d + static_cast<std::size_t> (ear)) * taps);
        p->arrival = std::min (static_cast<float> (played.taps), earliestEar (played).samples);
    }

    p->inverseGaps.assign (n, 0.0f);
    for (std::size_t d = 0; d < n && n > 1; ++d)
    {
        const float gap = ring.degrees[(d + 1) % n] - ring.degrees[d];
        p->inverseGaps[d] = 1.0f / (gap <= 0.0f ? gap + 360.0f : gap);
    }
    p->placeTable.assign (placeSteps, 0);
    for (int step = 0; step < placeSteps && n > 0; ++step)
    {
        const float degrees = static_cast<float> (step) * 360.0f / placeSteps;
        std::size_t lower = n - 1; // before the first direction: the last, across 0
        for (std::size_t d = 0; d < n; ++d)
            if (ring.degrees[d] <= degrees)
                lower = d;
        p->placeTable[static_cast<std::size_t> (step)] = lower;
    }
    return p;
}

namespace
{
    /** A set prepared at a rate, or being prepared: its own lock is held while it is made,
        so that heads of the same set and rate wait for it and heads of any other go on. */
    struct PreparedSlot
    {
        std::mutex making;
        std::weak_ptr<const MeasuredHead::Prepared> made; ///< under `making`
    };

    /** The sets prepared, per set and rate. A plain function's static, local to the module
        that holds it: a host may load several modules built from this code into one
        process. Its lock is held only to find or add a slot, never while a set is made. */
    using PreparedKey = std::tuple<const MeasuredSet*, double, bool, bool>;
    std::shared_ptr<PreparedSlot> slotFor (const PreparedKey& key)
    {
        static std::mutex mutex;
        static std::map<PreparedKey, std::weak_ptr<PreparedSlot>> slots;
        const std::lock_guard<std::mutex> lock (mutex);
        for (auto it = slots.begin(); it != slots.end();)
            it = it->second.expired() ? slots.erase (it) : std::next (it);
        auto& weak = slots[key];
        auto slot = weak.lock();
        if (slot == nullptr)
        {
            slot = std::make_shared<PreparedSlot>();
            weak = slot;
        }
        return slot;
    }
} // namespace

std::shared_ptr<const MeasuredHead::Prepared> MeasuredHead::Prepared::shared (const std::shared_ptr<const MeasuredSet>& set, double rate,
                                                                             bool withSphere, bool equalised, std::optional<ResponseRing> ring,
                                                                             std::optional<ResponseSphere> sphere)
{
    // The slot lives while a preparation holds it (each Prepared keeps its slot), so a set
    // prepared once is found again while any head plays it.
    const auto slot = slotFor ({ set.get(), rate, withSphere, equalised });
    const std::lock_guard<std::mutex> lock (slot->making);
    auto p = slot->made.lock();
    if (p == nullptr)
    {
        auto made = make (set, rate, std::move (ring), std::move (sphere), withSphere, equalised);
        made->slot = slot;
        p = std::move (made);
        slot->made = p;
    }
    return p;
}
} // namespace gyrix
