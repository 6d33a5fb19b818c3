#include "MeasuredHeadParts.h"

#include "ForEachInParallel.h"
#include "NearField.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gyrix
{
namespace
{
    const float silence[B] {};
    constexpr float centreGain = 0.70710677f; ///< a mono input heard dry on both sides, as in the head model

    /** No infinity or NaN among n values: their bits compared, in a loop the compiler vectorises. */
    bool allFinite (const float* v, int n) noexcept
    {
        std::uint32_t nonFinite = 0;
        for (int i = 0; i < n; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, v + i, sizeof bits);
            nonFinite |= (bits & 0x7f800000u) == 0x7f800000u ? 1u : 0u;
        }
        return nonFinite == 0;
    }

    int powerOfTwoAtLeast (int n)
    {
        int p = 1;
        while (p < n)
            p <<= 1;
        return p;
    }
} // namespace

//==============================================================================
MeasuredHead::MeasuredHead (std::shared_ptr<const MeasuredSet> set, bool placesOffThePlane, Equalisation equalisation)
    : measured (std::move (set)), offThePlane (placesOffThePlane), eq (equalisation), referenceDistance (measured->referenceDistance())
{
}

MeasuredHead::~MeasuredHead() = default;

void MeasuredHead::makeSharedTables()
{
    // Each on a core of its own: the planner takes about as long as the table.
    forEachInParallel (2, [] (std::size_t which) {
        if (which == 0)
            makeTransforms();
        else
            DelayLineReader::makeTable();
    });
}

std::shared_ptr<const MeasuredHead::Prepared> MeasuredHead::prepareFrom (std::shared_ptr<const MeasuredSet> set, ResponseRing ring,
                                                                          std::optional<ResponseSphere> sphere, bool placesOffThePlane,
                                                                          Equalisation equalisation)
{
    const double rate = ring.sampleRate;
    return Prepared::shared (set, rate, placesOffThePlane, equalisation == Equalisation::diffuseField, std::move (ring), std::move (sphere));
}

const ResponseRing& MeasuredHead::ring() const noexcept
{
    return prepared->ring;
}

const SphereTriangulation& MeasuredHead::triangulation() const noexcept
{
    return *prepared->triangulation;
}

const ResponseSphere& MeasuredHead::sphere() const noexcept
{
    return prepared->sphere;
}

int MeasuredHead::latency() const noexcept
{
    return B + DelayLineReader::halfTaps + static_cast<int> (std::lround (prepared->arrival));
}

int MeasuredHead::tail() const noexcept
{
    return prepared->ring.taps + static_cast<int> (std::ceil (prepared->longestDelay())) + DelayLineReader::halfTaps;
}

void MeasuredHead::prepare (double sampleRate)
{
    prepared = Prepared::shared (measured, sampleRate, offThePlane, eq == Equalisation::diffuseField);
    kernels = baselineOnly ? SpectrumKernels::baseline() : SpectrumKernels::forThisProcessor();
    reader.emplace();
    if (baselineOnly)
        reader->useBaseline();

    const auto partitions = prepared->partitions;
    const int lineLength = powerOfTwoAtLeast (static_cast<int> (std::ceil (prepared->longestDelay())) + 2 * DelayLineReader::halfTaps + 2 * B + 4);
    for (auto& s : sources)
    {
        s = std::make_unique<Source>();
        s->history.assign (static_cast<std::size_t> (std::max (0, partitions - 1)) * spectrumFloats, 0.0f);
        for (auto& e : s->ears)
        {
            e.filter.assign (static_cast<std::size_t> (partitions) * spectrumFloats, 0.0f);
            e.filterBefore = e.filter;
        }
        s->blocks.assign (static_cast<std::size_t> (partitions), nullptr);
        for (auto& l : s->line)
            l.assign (2 * static_cast<std::size_t> (lineLength), 0.0f);
        s->lineMask = lineLength - 1;
        const auto travelLength = static_cast<std::size_t> (travelLineLength (sampleRate));
        s->travel.signal.assign (travelLength, 0.0f);
        s->travel.distance.assign (travelLength, referenceDistance);
        s->travel.mask = static_cast<int> (travelLength) - 1;
    }
    rate = sampleRate;
    nearField = NearField::forSetDistance (referenceDistance);
    sceneBuilder.prepare (sampleRate);
    room = std::make_unique<RoomPart>();
    prepareRoom();
    dryL.assign (static_cast<std::size_t> (powerOfTwoAtLeast (latency() + 1)), 0.0f);
    dryR = dryL;
    reset();
}

void MeasuredHead::resetSource (Source& s) noexcept
{
    std::fill (std::begin (s.time), std::end (s.time), 0.0f);
    std::fill (s.history.begin(), s.history.end(), 0.0f);
    for (auto& l : s.line)
        std::fill (l.begin(), l.end(), 0.0f);
    for (auto& w : s.wet)
        std::fill (std::begin (w), std::end (w), 0.0f);
    s.historyStart = 0;
    s.started = false;
    s.delaysKnown = false;
    for (auto& e : s.ears)
    {
        e.triangle = 0;
        e.holdsFilter = false;
        e.place = {};
    }
    s.earsOwnDirections = false;
    std::fill (s.travel.signal.begin(), s.travel.signal.end(), 0.0f);
    std::fill (s.travel.distance.begin(), s.travel.distance.end(), referenceDistance);
    s.travel.newest = 0;
    s.travel.delay = s.travel.toward = s.travel.gliding = s.travel.solved = s.travel.delayTarget = s.travel.delayStep = 0.0f;
    s.travel.travelling = s.travel.air = s.travel.airDelta = 0.0f;
    s.travel.airK = s.travel.airTarget = 1.0f;
    s.travel.frame = 0;
    s.travel.still = true;
    s.near = {};
    s.linePos = 0;
}

void MeasuredHead::reset() noexcept
{
    for (auto& s : sources)
        if (s != nullptr)
            resetSource (*s);
    fill = 0;
    secondSourceLive = false;
    sceneBuilder.reset();
    resetRoom();
    std::fill (dryL.begin(), dryL.end(), 0.0f);
    std::fill (dryR.begin(), dryR.end(), 0.0f);
    dryPos = 0;
}

void MeasuredHead::clearOverflowedSources (bool stereo) noexcept
{
    for (std::size_t k = 0; k < (stereo ? 2u : 1u); ++k)
    {
        auto& s = *sources[k];
        const auto newest = static_cast<std::size_t> (s.linePos);
        bool finite = std::isfinite (s.line[0][newest]) && std::isfinite (s.line[1][newest]) && std::isfinite (s.time[fftSize - 1]);
        finite = finite && allFinite (s.wet[0], B) && allFinite (s.wet[1], B);
        for (std::size_t i = 0; i < s.history.size() && finite; i += spectrumFloats)
            finite = std::isfinite (s.history[i]);
        if (! finite)
            resetSource (s);
    }
}

void MeasuredHead::render (Frames& f, int m, bool stereo, bool) noexcept
{
    renderWet (f, m, stereo, true, stereo, nullptr, nullptr);
    mixDry (f, m, stereo);
}

void MeasuredHead::renderSecondInput (Frames& f, int m, bool stereo) noexcept
{
    renderWet (f, m, stereo, false, stereo, nullptr, nullptr);
}

void MeasuredHead::renderWithSecondInput (Frames& f, int m, bool stereo, const float* wetLeft, const float* wetRight) noexcept
{
    renderWet (f, m, stereo, true, false, stereo ? wetLeft : nullptr, stereo ? wetRight : nullptr);
    mixDry (f, m, stereo);
}

void MeasuredHead::renderWet (Frames& f, int m, bool stereo, bool first, bool second, const float* givenLeft, const float* givenRight) noexcept
{
    // A second input that joins starts from silence.
    if (stereo && ! secondSourceLive)
    {
        resetSource (*sources[1]);
        sceneBuilder.forget (1);
    }
    secondSourceLive = stereo;

    const std::size_t firstSource = first ? 0 : 1, endSource = second ? 2 : 1;

    // Where each source is, as the listener's head hears it: the scene of this chunk.
    sceneBuilder.build (f, m, firstSource, endSource, turnFrom, turnTo, scene);
    // A distance within a few millionths of the set's (a parameter's steps in floats) is the
    // set's: played as measured, bit for bit.
    for (std::size_t k = firstSource; k < endSource; ++k)
        for (int i = 0; i < m; ++i)
            if (float& r = scene.sources[k].distance[i]; std::abs (r - referenceDistance) <= 1e-5f * referenceDistance)
                r = referenceDistance;

    const auto& wet0 = sources[0]->wet;
    const auto& wet1 = sources[1]->wet;
    for (int start = 0; start < m;)
    {
        // Each frame is heard a block after it came: the last block's output, frame by frame.
        const int n = std::min (m - start, B - fill);
        const float* secondL = second ? wet1[0] + fill : givenLeft != nullptr ? givenLeft + start : silence;
        const float* secondR = second ? wet1[1] + fill : givenRight != nullptr ? givenRight + start : silence;
        if (first)
        {
            for (int i = 0; i < n; ++i)
            {
                f.outL[start + i] = wet0[0][fill + i] + secondL[i];
                f.outR[start + i] = wet0[1][fill + i] + secondR[i];
            }
            // The room: the last block's, into the wet signal by ROOM MIX; this chunk's
            // input, both inputs' for a stereo one, for the next.
            auto& r = *room;
            if (r.playing > 0 || r.level > 0.0f)
                for (int i = 0; i < n; ++i)
                {
                    f.outL[start + i] += r.out[0][static_cast<std::size_t> (fill + i)] * f.roomMix[start + i];
                    f.outR[start + i] += r.out[1][static_cast<std::size_t> (fill + i)] * f.roomMix[start + i];
                }
            for (int i = 0; i < n; ++i)
                r.input[static_cast<std::size_t> (fill + i)] = stereo ? 0.5f * (f.xL[start + i] + f.xR[start + i]) : f.xL[start + i];
        }
        else
        {
            std::copy (secondL, secondL + n, f.outL + start);
            std::copy (secondR, secondR + n, f.outR + start);
        }
        for (std::size_t k = firstSource; k < endSource; ++k)
        {
            auto& s = *sources[k];
            const float* x = k == 0 ? f.xL : f.xR;
            const auto& place = scene.sources[k];
            travelTo (s, x + start, place, scene, start, n, s.time + B + fill);
            std::copy (place.azimuth + start, place.azimuth + start + n, s.direction + fill);
            std::copy (place.elevation + start, place.elevation + start + n, s.elevation + fill);
            std::copy (place.distance + start, place.distance + start + n, s.distance + fill);
        }
        fill += n;
        start += n;
        if (fill == B)
        {
            for (std::size_t k = firstSource; k < endSource; ++k)
                processBlock (*sources[k]);
            if (first)
                roomBlock (f, start - 1);
            fill = 0;
        }
    }
}

void MeasuredHead::mixDry (Frames& f, int m, bool stereo) noexcept
{
    // The delayed dry frames are read before this chunk's are written: the lag (at least a
    // block) is longer than a chunk, so none of them is this chunk's. Then MIX and OUTPUT
    // as the head model applies them, in loops the compiler vectorises.
    const int size = static_cast<int> (dryL.size());
    const int start = (dryPos + 1) & (size - 1);
    const int delayedStart = (start - latency()) & (size - 1);
    float dl[chunkSize], dr[chunkSize];
    for (int done = 0; done < m;)
    {
        const int at = (delayedStart + done) & (size - 1), n = std::min (m - done, size - at);
        std::copy (dryL.data() + at, dryL.data() + at + n, dl + done);
        std::copy (dryR.data() + at, dryR.data() + at + n, dr + done);
        done += n;
    }
    for (int done = 0; done < m;)
    {
        const int at = (start + done) & (size - 1), n = std::min (m - done, size - at);
        float* intoL = dryL.data() + at;
        float* intoR = dryR.data() + at;
        if (stereo)
        {
            std::copy (f.xL + done, f.xL + done + n, intoL);
            std::copy (f.xR + done, f.xR + done + n, intoR);
        }
        else
        {
            for (int i = 0; i < n; ++i)
                intoL[i] = intoR[i] = f.xL[done + i] * centreGain;
        }
        done += n;
    }
    dryPos = (dryPos + m) & (size - 1);

    for (int i = 0; i < m; ++i)
    {
        const float l = (dl[i] + (f.outL[i] - dl[i]) * f.mix[i]) * f.output[i];
        const float r = (dr[i] + (f.outR[i] - dr[i]) * f.mix[i]) * f.output[i];
        f.outL[i] = std::isfinite (l) ? l : 0.0f;
        f.outR[i] = std::isfinite (r) ? r : 0.0f;
    }
}

void MeasuredHead::processBlock (Source& s) noexcept
{
    // Where each ear hears the source at the block's end; the block through the responses
    // there (and where it was), into each ear's line; then each frame's delays at its own
    // direction, read from the lines.
    earDirections (s);
    std::array<Where, 2> where { whereAtTheBlocksEnd (s, 0), {} };
    where[1] = s.earsOwnDirections ? whereAtTheBlocksEnd (s, 1) : where[0];
    if (! s.earsOwnDirections)
        s.ears[1].triangle = s.ears[0].triangle;
    const int firstPos = s.linePos;
    convolveBlock (s, where);

    float delays[2][B];
    if (! s.earsOwnDirections && ! where[0].onSphere)
    {
        prepared->delaysAt (s.direction, B, delays[0], delays[1]);
    }
    else
    {
        float unused[B];
        for (int ear = 0; ear < 2; ++ear)
        {
            const auto E = static_cast<std::size_t> (ear);
            if (! where[E].onSphere)
                prepared->delaysAt (s.directionsFor (ear), B, ear == 0 ? delays[0] : unused, ear == 0 ? unused : delays[1]);
            else
                sphereDelays (s, ear, where[E].sphere, delays[E]);
        }
    }
    s.ears[0].lastDelay = delays[0][B - 1];
    s.ears[1].lastDelay = delays[1][B - 1];
    s.delaysKnown = true;
    for (int ear = 0; ear < 2; ++ear)
        reader->readMany (s.line[static_cast<std::size_t> (ear)].data(), firstPos + 1, s.lineMask, delays[ear], s.wet[ear], B);
    nearFieldOf (s);
}
} // namespace gyrix
