#include "MeasuredHeadParts.h"

#include "AirAbsorption.h"
#include "CatmullRom.h"
#include "CubeCorners.h"
#include "DiffuseCoherence.h"
#include "MinimumPhase.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

// The room round the listener (MeasuredHead's part for it). The early reflections are the
// room's images of the source (ImageSources: to the second order, the third in the vocal
// booth), each with its path's delay, its 1/r and what the surfaces it met take (at 1 kHz,
// and the highs by a one-pole for the first surface and another for more), from its own
// direction as the turned head hears it, from eight directions round the head (CubeCorners),
// each through the set's own response there (its first milliseconds, with each ear's
// delay): a reflection shared among the four corners of the cube's face it falls on. The
// tail a feedback delay network (RoomTail), its two halves crossed into the ears as
// coherent as a diffuse field is at this head (DiffuseCoherence). Then the room's level,
// ROOM MIX, and a fade when the room changes, into the head's wet signal, before MIX and
// OUTPUT.

namespace gyrix
{
namespace
{
    constexpr double speedOfSound = 343.0;
    constexpr double responseSeconds = 0.005; ///< of each corner's response the room plays
    constexpr double fadeSeconds = 0.02;      ///< rooms change through silence, this long down and as long up
    constexpr double reflectionGlideSeconds = 0.25; ///< without DOPPLER, a reflection's delay moves this slowly
    constexpr double diffuseFilterSeconds = 0.016;  ///< of the filters that give the tail its coherence
    constexpr double halvesSeconds = 0.7;           ///< of each room's tail measured for its halves' powers

    /** The tail's lines in two halves, short and long lines alike in each, each half as loud
        as all of them. */
    std::pair<float, float> halvesOf (const std::array<float, RoomTail::lines>& lines) noexcept
    {
        const float gain = 1.41421356f; // four lines of eight
        return { (lines[0] + lines[3] + lines[4] + lines[7]) * gain, (lines[1] + lines[2] + lines[5] + lines[6]) * gain };
    }

    /** A one-pole's coefficient whose loss at 4 kHz is `ratio` of its gain at 1 kHz. */
    float toneCoefficient (double ratio, double rate) noexcept
    {
        if (! (ratio < 0.999))
            return 1.0f;
        // |H|^2 = k^2 / (1 - 2 a cos w + a^2), a = 1 - k, at w for 4 kHz: as in AirAbsorption.
        const double w = 2.0 * 3.14159265358979323846 * std::min (4000.0, 0.45 * rate) / rate;
        const double g2 = std::max (ratio * ratio, 1e-6), c = 1.0 - g2 * std::cos (w), dd = 1.0 - g2;
        const double a = (c - std::sqrt (std::max (0.0, c * c - dd * dd))) / dd;
        return static_cast<float> (std::clamp (1.0 - a, 0.0, 1.0));
    }
} // namespace

void MeasuredHead::RoomPart::Speakers::prepare (int signals, int partitionsEach, int setsOfResponses)
{
    count = signals;
    partitions = std::clamp (partitionsEach, 1, maxPartitions);
    sets = std::max (1, setsOfResponses);
    set = 0;
    responses.assign (static_cast<std::size_t> (sets) * static_cast<std::size_t> (count) * 2 * static_cast<std::size_t> (partitions) * spectrumFloats, 0.0f);
    history.assign (static_cast<std::size_t> (count) * static_cast<std::size_t> (partitions) * spectrumFloats, 0.0f);
    feeds.assign (static_cast<std::size_t> (count), {});
    historyStart = 0;
}

void MeasuredHead::RoomPart::Speakers::clear() noexcept
{
    std::fill (history.begin(), history.end(), 0.0f);
    for (auto& feed : feeds)
        feed.fill (0.0f);
}

void MeasuredHead::RoomPart::Speakers::convolveInto (float (&sum)[2][spectrumFloats], const SpectrumKernels& kernels) noexcept
{
    alignas (32) float through[2][spectrumFloats];
    historyStart = partitions > 1 ? (historyStart + partitions - 1) % partitions : 0;
    const auto parts = static_cast<std::size_t> (partitions);
    const float* blocks[maxPartitions];
    for (int s = 0; s < count; ++s)
    {
        const auto S = static_cast<std::size_t> (s);
        forwardTransform (feeds[S].data(), history.data() + (S * parts + static_cast<std::size_t> (historyStart)) * spectrumFloats);
        for (std::size_t part = 0; part < parts; ++part)
            blocks[part] = history.data() + (S * parts + (static_cast<std::size_t> (historyStart) + part) % parts) * spectrumFloats;
        const float* pair[2] = { response (s, 0, 0), response (s, 1, 0) };
        float* outs[2] = { through[0], through[1] };
        kernels.multiplyAccumulate (blocks, partitions, pair, spectrumFloats, 2, outs, spectrumStride);
        for (int ear = 0; ear < 2; ++ear)
            for (int k = 0; k < spectrumFloats; ++k)
                sum[ear][k] += through[ear][k];
        std::copy (feeds[S].begin() + B, feeds[S].end(), feeds[S].begin());
    }
}

namespace
{
    /** A room's tail's halves at a rate, their power over a third of an octave round each bin. */
    struct TailHalves
    {
        std::array<std::vector<float>, 2> powers;
        double binHz = 0.0;
    };

    /** Measured from an impulse, their decay made up for so that the whole of what is
        measured counts alike. The same for every head at the rate: made once in the process
        (preparing, never the audio thread), kept to its end. */
    const TailHalves& tailHalvesAt (int room, double rate, const RoomTail& prepared)
    {
        static std::mutex& mutex = *new std::mutex();
        static auto& made = *new std::map<std::pair<int, double>, TailHalves>();
        const std::lock_guard<std::mutex> lock (mutex);
        auto found = made.find ({ room, rate });
        if (found != made.end())
            return found->second;
        int heard = 1;
        while (heard < static_cast<int> (halvesSeconds * rate))
            heard <<= 1;
        std::array<std::vector<float>, 2> halves;
        for (auto& h : halves)
            h.assign (static_cast<std::size_t> (heard), 0.0f);
        RoomTail tail = prepared;
        tail.reset();
        const double up = std::exp (6.91 / (reverberationTime (roomAt (room), 3) * rate));
        double gain = 1.0;
        std::array<float, RoomTail::lines> lines;
        for (int t = 0; t < heard; ++t, gain *= up)
        {
            tail.process (t == 0 ? 1.0f : 0.0f, lines);
            const auto [a, b] = halvesOf (lines);
            halves[0][static_cast<std::size_t> (t)] = a * static_cast<float> (gain);
            halves[1][static_cast<std::size_t> (t)] = b * static_cast<float> (gain);
        }
        const MinimumPhase measuring (heard, rate);
        DiffuseCoherence measured (measuring.bins(), measuring.hzOf (1), rate);
        measured.add (measuring.transformOf (halves[0].data()), measuring.transformOf (halves[1].data()), 0.0, 0.0, 1.0);
        return made.emplace (std::pair (room, rate), TailHalves { measured.bandPowers(), measuring.hzOf (1) }).first->second;
    }
} // namespace

int MeasuredHead::roomTailSamples (int room, double sampleRate) noexcept
{
    if (room <= 0 || room >= numRooms)
        return 0;
    double longest = 0.0;
    for (int b = 0; b < roomBands; ++b)
        longest = std::max (longest, reverberationTime (roomAt (room), b));
    return static_cast<int> (std::ceil ((1.5 * longest + 0.35) * sampleRate)); // to 90 dB down, after the early part
}

void MeasuredHead::prepareRoom() 
{
    auto& r = *room;
    const auto& p = *prepared;
    r.corners.prepare (RoomPart::speakers, std::clamp (static_cast<int> (std::ceil (responseSeconds * rate / B)), 1, p.partitions));

    // Each corner's response: the set's there (blended as a source there plays it), its
    // first partitions, each ear moved by its delay beyond the ring's first sound.
    const auto taps = static_cast<std::size_t> (r.corners.partitions * B);
    std::vector<float> whole (taps), shifted (taps);
    struct Blend
    {
        std::array<const float*, 3> from {};
        std::array<float, 3> weight {};
        std::array<float, 2> delay {};
    };
    std::array<Blend, RoomPart::speakers> blends;
    float earliest = 1e9f;
    for (int k = 0; k < RoomPart::speakers; ++k)
    {
        const auto d = cubeCorner (k);
        auto& [from, weight, delay] = blends[static_cast<std::size_t> (k)];
        if (p.hasSphere())
        {
            const auto place = p.placeOnSphere (d, 0);
            for (std::size_t i = 0; i < 3; ++i)
            {
                from[i] = p.spectra.data() + p.responseFor (place, i) * p.perDirection();
                weight[i] = place.weights[i];
            }
            delay = p.delaysAt (place);
        }
        else
        {
            const auto place = p.placeOf (static_cast<float> (azimuthOf (d)));
            from[0] = p.spectra.data() + place.lower * p.perDirection();
            from[1] = p.spectra.data() + place.upper * p.perDirection();
            weight = { 1.0f - place.toUpper, place.toUpper, 0.0f };
            float l[1], rr[1];
            const float at = static_cast<float> (azimuthOf (d));
            p.delaysAt (&at, 1, l, rr);
            delay = { l[0], rr[0] };
        }
        earliest = std::min ({ earliest, delay[0], delay[1] });
    }
    // Each ear's delay kept against the earliest of all, so the corners keep the time
    // between the ears; the reflections are timed by the first ear of a typical corner.
    float lead = 0.0f;
    for (const auto& b : blends)
        lead += (std::min (b.delay[0], b.delay[1]) - earliest) / RoomPart::speakers;
    r.lead = lead;
    for (int k = 0; k < RoomPart::speakers; ++k)
    {
        const auto& [from, weight, delay] = blends[static_cast<std::size_t> (k)];
        for (int ear = 0; ear < 2; ++ear)
        {
            // The blend's time response, partition by partition.
            std::fill (whole.begin(), whole.end(), 0.0f);
            for (int part = 0; part < r.corners.partitions; ++part)
            {
                alignas (32) float spectrum[spectrumFloats] {};
                for (std::size_t i = 0; i < 3; ++i)
                    if (from[i] != nullptr && weight[i] != 0.0f)
                    {
                        const float* s = from[i] + (static_cast<std::size_t> (ear) * static_cast<std::size_t> (p.partitions) + static_cast<std::size_t> (part)) * spectrumFloats;
                        for (int b = 0; b < spectrumFloats; ++b)
                            spectrum[b] += weight[i] * s[b];
                    }
                alignas (32) float time[fftSize];
                inverseTransform (spectrum, time);
                for (int t = 0; t < B; ++t)
                    whole[static_cast<std::size_t> (part * B + t)] = time[t];
            }
            const auto shift = static_cast<std::size_t> (std::max (0L, std::lround (delay[static_cast<std::size_t> (ear)] - earliest)));
            std::fill (shifted.begin(), shifted.end(), 0.0f);
            for (std::size_t t = 0; t + shift < taps; ++t)
                shifted[t + shift] = whole[t];
            for (int part = 0; part < r.corners.partitions; ++part)
            {
                alignas (32) float padded[fftSize] {};
                for (int t = 0; t < B; ++t)
                    padded[t] = shifted[static_cast<std::size_t> (part * B + t)] / static_cast<float> (fftSize); // scaled for the inverse transform, as the head's
                forwardTransform (padded, r.corners.response (k, ear, part));
            }
        }
    }

    // Each room: its images, its tail (60 dB over its reverberation time per band, as loud
    // as the diffuse field Sabine's absorption gives, after the early part), the tone of its surfaces.
    const double reference = referenceDistance;
    double longestPath = 0.0;
    for (int i = 1; i < numRooms; ++i)
    {
        const auto& room = roomAt (i);
        r.patterns[static_cast<std::size_t> (i)] = imagePattern (room, i == 1 ? 3 : 2);
        r.tails[static_cast<std::size_t> (i)].prepare (room, rate);
        const double volume = room.length * room.width * room.height;
        const double surface = 2.0 * (room.length * room.width + (room.length + room.width) * room.height);
        const double freePath = 4.0 * volume / surface;
        const double early = 2.0 * freePath / speedOfSound; // about the second reflections
        r.tailDelay[static_cast<std::size_t> (i)] = static_cast<int> (early * rate);
        const double rt = reverberationTime (room, 3), area = absorptionArea (room, 3);
        const double diffuse = 16.0 * 3.14159265358979323846 * reference * reference / area; // energy, the direct sound at the set's distance 1
        const double tailEnergy = diffuse * std::exp (-13.8155 * early / rt);
        // An impulse into every line with gain b leaves 8 b^2 / (1 - g^2) of energy, g the
        // mean loss per pass at 1 kHz.
        const auto& lengths = r.tails[static_cast<std::size_t> (i)].lengths();
        double meanLength = 0.0;
        for (const int l : lengths)
            meanLength += l / static_cast<double> (lengths.size());
        const double g = std::pow (10.0, -3.0 * meanLength / (rt * rate));
        r.tailInput[static_cast<std::size_t> (i)] = static_cast<float> (std::sqrt (tailEnergy * (1.0 - g * g) / RoomTail::lines));
        // The surfaces' tone: the first reflection's loss of highs at 4 kHz against 1 kHz, the
        // second's for the rest.
        const auto& firstImage = r.patterns[static_cast<std::size_t> (i)].images[0];
        const double once = firstImage.gain[5] / std::max (firstImage.gain[3], 1e-6f);
        r.toneKFirst[static_cast<std::size_t> (i)] = toneCoefficient (once, rate);
        r.toneKLater[static_cast<std::size_t> (i)] = toneCoefficient (once * once, rate);
        longestPath = std::max (longestPath, std::sqrt (room.length * room.length + room.width * room.width + room.height * room.height) * 3.0);
    }
    prepareDiffuseTail();
    int length = 1;
    while (length < static_cast<int> ((longestPath + 40.0) / speedOfSound * rate + 4.0 * B))
        length <<= 1;
    r.line.assign (static_cast<std::size_t> (length), 0.0f);
    r.mask = length - 1;
}

void MeasuredHead::prepareDiffuseTail()
{
    // Two incoherent halves of the tail, crossed: the left ear hears a + b, the right a - b,
    // through filters whose powers split the diffuse field's as its coherence c does,
    // (1 + c) / 2 and (1 - c) / 2, so that each ear hears the diffuse field's power and
    // the two are as coherent as a diffuse field is at this head (cross-mixing two
    // incoherent tails: Menzer and Faller, "Binaural reverberation using a modified Jot
    // reverberator with frequency-dependent interaural coherence matching", AES 126th
    // Convention, 2009). The halves of a network this small differ in power band by band
    // (a few dozen modes to a third octave), which would move the coherence as much: each
    // room's filters make up for its halves' own powers, measured once here, over a third
    // of an octave. Minimum-phase, so the tail starts when its lines do.
    auto& r = *room;
    const auto& p = *prepared;
    const int taps = std::clamp (static_cast<int> (std::lround (diffuseFilterSeconds * rate)), B, RoomPart::Speakers::maxPartitions * B);
    r.diffuse.prepare (2, (taps + B - 1) / B, numRooms);
    const MinimumPhase minimum (taps, rate);
    const auto valueAt = [] (const std::vector<float>& perBin, double binHz, double hz) {
        if (perBin.empty() || ! (binHz > 0.0))
            return 0.0;
        const double at = std::clamp (hz / binHz, 0.0, static_cast<double> (perBin.size() - 1));
        const auto k = std::min (static_cast<std::size_t> (at), perBin.size() - 1);
        const auto k1 = std::min (k + 1, perBin.size() - 1);
        return static_cast<double> (perBin[k]) + (at - static_cast<double> (k)) * static_cast<double> (perBin[k1] - perBin[k]);
    };

    std::vector<double> magnitude[2];
    std::vector<float> response (static_cast<std::size_t> (taps));
    for (int i = 1; i < numRooms; ++i)
    {
        const auto& halves = tailHalvesAt (i, rate, r.tails[static_cast<std::size_t> (i)]);
        const auto& powers = halves.powers;

        for (auto& m : magnitude)
            m.assign (static_cast<std::size_t> (minimum.bins()), 0.0);
        for (int k = 0; k < minimum.bins(); ++k)
        {
            const double hz = minimum.hzOf (k);
            const double c = std::clamp (valueAt (p.diffuseCoherence, p.diffuseBinHz, hz), -1.0, 1.0);
            const double power = std::max (0.0, valueAt (p.diffusePower, p.diffuseBinHz, hz));
            const double x1 = valueAt (powers[0], halves.binHz, hz), x2 = valueAt (powers[1], halves.binHz, hz);
            const double mean = 0.5 * (x1 + x2);
            const double make1 = x1 > 0.0 ? mean / x1 : 1.0, make2 = x2 > 0.0 ? mean / x2 : 1.0;
            magnitude[0][static_cast<std::size_t> (k)] = std::sqrt (power * (1.0 + c) / 2.0 * make1);
            magnitude[1][static_cast<std::size_t> (k)] = std::sqrt (power * (1.0 - c) / 2.0 * make2);
        }
        for (int half = 0; half < 2; ++half)
        {
            minimum.synthesise (magnitude[half], 0.0, response.data());
            for (int ear = 0; ear < 2; ++ear)
            {
                const float sign = half == 1 && ear == 1 ? -1.0f : 1.0f;
                for (int part = 0; part < r.diffuse.partitions; ++part)
                {
                    alignas (32) float padded[fftSize] {};
                    for (int t = 0; t < B && part * B + t < taps; ++t)
                        padded[t] = sign * response[static_cast<std::size_t> (part * B + t)] / static_cast<float> (fftSize);
                    forwardTransform (padded, r.diffuse.response (half, ear, part, i));
                }
            }
        }
    }
}

void MeasuredHead::resetRoom() noexcept
{
    if (room == nullptr)
        return;
    auto& r = *room;
    r.corners.clear();
    r.diffuse.clear();
    for (auto& o : r.out)
        o.fill (0.0f);
    std::fill (r.line.begin(), r.line.end(), 0.0f);
    for (auto& t : r.tails)
        t.reset();
    r.newest = 0;
    r.toneOnce.fill (0.0f);
    r.toneMore.fill (0.0f);
    r.heardKnown = false;
    r.level = 0.0f;
}

void MeasuredHead::roomBlock (const Frames& f, int lastFrame) noexcept
{
    // Frames [0, B) of the block are in r.input; the scene's room source at `lastFrame` of
    // the chunk is where the block ends.
    auto& r = *room;
    const auto& p = *prepared;
    const int wanted = std::clamp (f.room, 0, numRooms - 1);
    const float fadeStep = static_cast<float> (B / (fadeSeconds * rate));

    // The sound into the room, kept whether a room plays or not, so that one chosen hears
    // what came before it.
    const int first = (r.newest + 1) & r.mask;
    for (int i = 0; i < B; ++i)
    {
        r.newest = (r.newest + 1) & r.mask;
        r.line[static_cast<std::size_t> (r.newest)] = r.input[static_cast<std::size_t> (i)];
    }
    if (wanted == 0 && r.playing == 0 && r.level == 0.0f)
        return;
    const auto clearBlocks = [&r] {
        // A room from silence: nothing of an earlier one left in its blocks.
        r.corners.clear();
        r.diffuse.clear();
        r.toneOnce.fill (0.0f);
        r.toneMore.fill (0.0f);
    };
    if (r.playing == 0 && r.level == 0.0f)
        clearBlocks();

    // Through silence to the next room.
    float levelFrom = r.level;
    bool switched = false; ///< this block ends one room: the next begins with the next
    if (wanted != r.playing)
    {
        r.level = std::max (0.0f, r.level - fadeStep);
        if (r.level == 0.0f)
        {
            r.playing = wanted;
            r.diffuse.set = wanted;
            if (wanted > 0)
                r.tails[static_cast<std::size_t> (wanted)].reset();
            r.heardKnown = false;
            clearBlocks();
            switched = true;
        }
    }
    else if (r.playing > 0)
    {
        r.level = std::min (1.0f, r.level + fadeStep);
    }
    const float levelTo = r.level;
    // A room coming in is faded in at its input, so that its lines' first sounds, which
    // arrive a while after, come in faded too; a room going is faded out at its output,
    // its tail with it. Through a raised cosine: no corner where a fade begins or ends.
    const bool comingIn = wanted == r.playing && ! switched;
    const auto shapedAt = [levelFrom, levelTo] (int i) {
        const float level = levelFrom + (levelTo - levelFrom) * static_cast<float> (i + 1) / B;
        return 0.5f - 0.5f * std::cos (3.14159265f * level);
    };
    std::array<float, B> inputLevel, outputLevel;
    for (int i = 0; i < B; ++i)
    {
        inputLevel[static_cast<std::size_t> (i)] = comingIn ? shapedAt (i) : 1.0f;
        outputLevel[static_cast<std::size_t> (i)] = comingIn ? 1.0f : shapedAt (i);
    }

    for (auto* speakers : { &r.corners, &r.diffuse })
        for (auto& feed : speakers->feeds)
            std::fill (feed.begin() + B, feed.end(), 0.0f);
    for (auto& c : r.once)
        c.fill (0.0f);
    for (auto& c : r.more)
        c.fill (0.0f);

    if (r.playing > 0 && ! switched && (levelFrom > 0.0f || levelTo > 0.0f))
    {
        const auto& roomNow = roomAt (r.playing);
        const auto& pattern = r.patterns[static_cast<std::size_t> (r.playing)];
        // Where the source is in the room, and how far: the first source's (the two, for a
        // stereo input, meet between them).
        const auto& s0 = scene.sources[0];
        Vec3 where = unitVector (s0.roomAzimuth[lastFrame], s0.roomElevation[lastFrame]) * static_cast<double> (s0.distance[lastFrame]);
        if (secondSourceLive)
        {
            const auto& s1 = scene.sources[1];
            where = (where + unitVector (s1.roomAzimuth[lastFrame], s1.roomElevation[lastFrame]) * static_cast<double> (s1.distance[lastFrame])) * 0.5;
        }
        const double direct = std::max (where.length(), 0.05);
        const float nearest = scene.nearestAt[lastFrame];
        const double perMetre = rate / speedOfSound;
        // The direct sound's first at the set's arrival: the room's read has no reader's half
        // to wait for, and its corners add their ears' delays.
        const float base = std::max (0.0f, p.arrival - r.lead);
        const float glide = scene.doppler ? 1.0f : static_cast<float> (1.0 - std::exp (-B / (reflectionGlideSeconds * rate)));
        for (int k = 0; k < pattern.count; ++k)
        {
            const auto& image = pattern.images[static_cast<std::size_t> (k)];
            const Vec3 offset = imageOffset (roomNow, image, where);
            const double d = std::max (offset.length(), 0.05);
            // Its delay after the direct sound's (with DOPPLER after the path's nearest point,
            // as the direct sound is timed), its level by 1/r from the set's distance.
            const float delayTo = base + static_cast<float> (((scene.doppler ? d - nearest : d - direct)) * perMetre);
            const float gainTo = static_cast<float> (referenceDistance / d) * image.gain[3];
            const auto sharesTo = cubeCornerShares (heardFrom (turnTo, offset * (1.0 / d)));
            auto& h = r.heard[static_cast<std::size_t> (k)];
            if (! r.heardKnown)
            {
                h.delay = delayTo;
                h.gain = gainTo;
                h.share = sharesTo;
            }
            const float delayEnd = h.delay + glide * (delayTo - h.delay);
            const float* line = r.line.data();
            auto& into = image.order == 1 ? r.once : r.more;
            const float stepDelay = (delayEnd - h.delay) / B, stepGain = (gainTo - h.gain) / B;
            std::array<float, RoomPart::speakers> stepShare;
            std::array<std::size_t, RoomPart::speakers> lit {};
            int active = 0;
            for (std::size_t c = 0; c < RoomPart::speakers; ++c)
            {
                stepShare[c] = (sharesTo[c] - h.share[c]) / B;
                if (sharesTo[c] != 0.0f || h.share[c] != 0.0f)
                    lit[static_cast<std::size_t> (active++)] = c;
            }
            // The reflection read along the block, then shared out: each corner's share
            // glides across the block as a ramp the compiler can vectorise.
            alignas (32) float heardNow[B];
            const float lowest = 2.0f, highest = static_cast<float> (r.mask - 4);
            // Mostly the delay's whole part holds across the block and the samples read lie
            // in one stretch of the line: read them as a stretch, which vectorises; else
            // sample by sample round the ring.
            const float startDelay = h.delay + stepDelay, endDelay = h.delay + stepDelay * B;
            const int held = static_cast<int> (startDelay);
            const bool inOneStretch = startDelay >= lowest && endDelay >= lowest && startDelay <= highest && endDelay <= highest
                                      && static_cast<int> (endDelay) == held && first - held - 2 >= 0 && first + B - held <= r.mask;
            if (inOneStretch)
            {
                const float* at = line + (first - held - 1); // the sample before the point read, for frame 0
                const float heldF = static_cast<float> (held);
                for (int i = 0; i < B; ++i)
                {
                    const float step = static_cast<float> (i + 1);
                    const float t = 1.0f - (h.delay + stepDelay * step - heldF);
                    heardNow[i] = catmullRom (at[i - 1], at[i], at[i + 1], at[i + 2], t) * (h.gain + stepGain * step) * inputLevel[static_cast<std::size_t> (i)];
                }
            }
            else
            for (int i = 0; i < B; ++i)
            {
                const float step = static_cast<float> (i + 1);
                // The delay is at least 2: its whole part by truncation, and the point read
                // lies 1 - its fraction past the sample before.
                const float delay = std::clamp (h.delay + stepDelay * step, lowest, highest);
                const int whole = static_cast<int> (delay);
                const int n = first + i - whole - 1;
                const float t = 1.0f - (delay - static_cast<float> (whole));
                // Read between samples by a four-point cubic: a delay that moves with DOPPLER
                // adds no grain.
                heardNow[i] = catmullRom (line[(n - 1) & r.mask], line[n & r.mask], line[(n + 1) & r.mask], line[(n + 2) & r.mask], t)
                              * (h.gain + stepGain * step) * inputLevel[static_cast<std::size_t> (i)];
            }
            for (int a = 0; a < active; ++a)
            {
                const auto c = lit[static_cast<std::size_t> (a)];
                const float from = h.share[c], step = stepShare[c];
                float* out = into[c].data();
                for (int i = 0; i < B; ++i)
                    out[i] += heardNow[i] * (from + step * static_cast<float> (i + 1));
            }
            h.delay = delayEnd;
            h.gain = gainTo;
            h.share = sharesTo;
        }
        r.heardKnown = true;

        // The surfaces' tone over the reflections, into each corner's feed.
        const float kOnce = r.toneKFirst[static_cast<std::size_t> (r.playing)], kMore = r.toneKLater[static_cast<std::size_t> (r.playing)];
        // Frame by frame, the eight corners side by side: their one-poles run in step.
        auto once = r.toneOnce, more = r.toneMore;
        for (std::size_t i = 0; i < B; ++i)
        {
            std::array<float, RoomPart::speakers> heard;
            for (std::size_t c = 0; c < RoomPart::speakers; ++c)
            {
                once[c] += kOnce * (r.once[c][i] - once[c]);
                more[c] += kMore * (r.more[c][i] - more[c]);
                heard[c] = once[c] + more[c];
            }
            for (std::size_t c = 0; c < RoomPart::speakers; ++c)
                r.corners.feeds[c][B + i] += heard[c];
        }
        r.toneOnce = once;
        r.toneMore = more;

        // The tail, from after the early part: its lines in two halves, incoherent, each as
        // loud as all of them.
        auto& tail = r.tails[static_cast<std::size_t> (r.playing)];
        const float into = r.tailInput[static_cast<std::size_t> (r.playing)];
        const int delay = r.tailDelay[static_cast<std::size_t> (r.playing)] + static_cast<int> (base);
        std::array<float, RoomTail::lines> lines;
        for (int i = 0; i < B; ++i)
        {
            tail.process (into * inputLevel[static_cast<std::size_t> (i)] * r.line[static_cast<std::size_t> ((first + i - delay) & r.mask)], lines);
            const auto [a, b] = halvesOf (lines);
            r.diffuse.feeds[0][static_cast<std::size_t> (B + i)] = a;
            r.diffuse.feeds[1][static_cast<std::size_t> (B + i)] = b;
        }
    }

    // Each corner and the tail's halves through their responses, the ears' sums in one
    // inverse transform each.
    alignas (32) float sum[2][spectrumFloats] {};
    r.corners.convolveInto (sum, kernels);
    r.diffuse.convolveInto (sum, kernels);
    alignas (32) float convolved[fftSize];
    for (int ear = 0; ear < 2; ++ear)
    {
        inverseTransform (sum[ear], convolved);
        for (int i = 0; i < B; ++i)
            r.out[static_cast<std::size_t> (ear)][static_cast<std::size_t> (i)] = convolved[B + i] * outputLevel[static_cast<std::size_t> (i)];
    }
}
} // namespace gyrix
