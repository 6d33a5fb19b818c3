#pragma once

// The measured head's own parts, shared by the files that make it, one concern each:
//   MeasuredHead.cpp             its life, and its path block by block
//   MeasuredHeadPreparation.cpp  a set made ready at a rate (the ring, the sphere, their spectra)
//   MeasuredHeadPlacement.cpp    where a source is, and each ear's delay there
//   MeasuredHeadConvolution.cpp  a block through the responses, partition by partition, and
//                                from one response to the next
// Not for the head's users, who need MeasuredHead.h alone.

#include "AlignedVector.h"
#include "CubeCorners.h"
#include "ImageSources.h"
#include "MeasuredHead.h"
#include "RoomTail.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace gyrix
{
namespace
{
    constexpr int B = MeasuredHead::blockSize;
    constexpr int fftSize = 2 * B;
    constexpr int bins = fftSize / 2 + 1;
    static_assert (B > chunkSize, "the dry signal's lag, more than a block, must outlast a chunk");
    /** Floats per part of a spectrum (its real parts, then its imaginary parts): the bins,
        padded to whole vectors. */
    constexpr int spectrumStride = (bins + 7) & ~7;
    constexpr int spectrumFloats = 2 * spectrumStride;
    constexpr int placeSteps = 3600; ///< the look-up of ring neighbours: tenths of a degree
} // namespace

/** Makes the real transforms of fftSize, once for the process, if they are not made yet. */
void makeTransforms();

/** in: fftSize samples; out: a spectrum, its real parts then its imaginary parts. Both 32-byte aligned. */
void forwardTransform (float* in, float* __restrict out) noexcept;

/** in: a spectrum as above; out: fftSize samples, scaled by fftSize. */
void inverseTransform (const float* __restrict in, float* out) noexcept;

struct MeasuredHead::Prepared
{
    std::shared_ptr<const MeasuredSet> set; ///< kept while anything plays it
    ResponseRing ring;
    std::shared_ptr<const SphereTriangulation> triangulation; ///< the set's directions on the sphere; no triangles without the sphere
    ResponseSphere sphere;               ///< every measurement, aligned with the ring; empty without the sphere
    int partitions = 0;
    /** Per response, ear and partition: a spectrum scaled for the inverse transform. The
        responses: the ring's directions; the sphere's measurements as measured; the same
        minimum-phase, which a direction between measurements blends; the holes' centres. */
    AlignedVector<float> spectra;
    std::vector<float> centreDelays;     ///< per hole's centre, left then right: its edge's delays, averaged
    /** A diffuse field at this head as it plays (DiffuseCoherence), per bin `diffuseBinHz`
        apart: the ears' coherence, and an ear's power. */
    std::vector<float> diffuseCoherence, diffusePower;
    double diffuseBinHz = 0.0;
    float arrival = 0.0f;                ///< the ring's arrival (ResponseRing::arrival) as it plays: equalised, if it is
    std::vector<std::size_t> placeTable; ///< lower ring neighbour per tenth of a degree
    std::vector<float> inverseGaps;      ///< per ring direction: 1 / degrees to the next
    std::shared_ptr<void> slot;          ///< where it is found again while it lives (MeasuredHeadPreparation.cpp)

    /** It places sources off the plane. */
    bool hasSphere() const noexcept { return sphere.size() > 0; }

    /** Where a measurement's spectra begin among the responses, as measured. */
    std::size_t sphereResponse (std::size_t measurement) const noexcept { return ring.size() + measurement; }

    /** Where the response a blend takes for a measurement (minimum-phase) or a hole's
        centre (an index from the sphere's size on) begins among the responses. */
    std::size_t blendResponse (std::size_t measurementOrCentre) const noexcept { return ring.size() + sphere.size() + measurementOrCentre; }

    /** The response each corner of a place plays: the measurement as measured at a measured
        direction, else what a blend takes. */
    std::size_t responseFor (const SpherePlace& place, std::size_t corner) const noexcept
    {
        const auto m = place.measurements[corner];
        return place.atAMeasurement (static_cast<std::uint32_t> (sphere.size())) ? sphereResponse (m) : blendResponse (m);
    }

    /** Each ear's delay of a measurement, or a hole's centre. */
    float delayOf (std::size_t measurementOrCentre, int ear) const noexcept
    {
        const auto n = sphere.size();
        return measurementOrCentre < n ? sphere.delay (measurementOrCentre, ear) : centreDelays[2 * (measurementOrCentre - n) + static_cast<std::size_t> (ear)];
    }

    const float* spectrumAt (std::size_t direction, int ear, int partition) const noexcept
    {
        const auto index = (direction * 2 + static_cast<std::size_t> (ear)) * static_cast<std::size_t> (partitions) + static_cast<std::size_t> (partition);
        return spectra.data() + index * spectrumFloats;
    }

    /** The longest delay of any response, the ring's or the sphere's. */
    float longestDelay() const noexcept
    {
        float longest = ring.longestDelay();
        for (const float d : sphere.delays)
            longest = std::max (longest, d);
        return longest;
    }

    /** Floats of one direction's spectra, both ears, every partition. */
    std::size_t perDirection() const noexcept { return 2 * static_cast<std::size_t> (partitions) * spectrumFloats; }

    Place placeOf (float degrees) const noexcept;

    /** A pair of ring neighbours, on the circle unrolled from the first ring direction
        (the pair across 0 is one span too), with each ear's delay at its start and its
        change across it. */
    struct Span
    {
        float from = 1.0f, to = 0.0f; ///< an empty span until one is looked up
        float inverseGap = 0.0f;
        float left = 0.0f, leftAcross = 0.0f, right = 0.0f, rightAcross = 0.0f;
    };

    Span spanAt (float unrolled) const noexcept;

    /** Each ear's delay (with the reader's own half) at each of n directions. Directions
        move little from frame to frame: the ring neighbours are looked up only when a
        direction leaves the last pair's span, and four frames within one span are taken
        at once. */
    void delaysAt (const float* directions, int n, float* left, float* right) const noexcept;

    /** Where a direction off the plane falls on the sphere, looking first where the last one fell. */
    SpherePlace placeOnSphere (const Vec3& direction, std::uint32_t lastTriangle) const noexcept;

    /** Each ear's delay (with the reader's own half) at a place on the sphere. */
    std::array<float, 2> delaysAt (const SpherePlace& place) const noexcept;

    /** The set at the rate, from its ring there when one is given; with the sphere, if asked
        for and the set measured off the plane. */
    static std::shared_ptr<Prepared> make (std::shared_ptr<const MeasuredSet> set, double rate, std::optional<ResponseRing> madeBefore,
                                                 std::optional<ResponseSphere> sphereMadeBefore, bool withSphere, bool equalised);

    /** The set at the rate, made once and shared while any head holds it. */
    static std::shared_ptr<const Prepared> shared (const std::shared_ptr<const MeasuredSet>& set, double rate, bool withSphere, bool equalised,
                                                   std::optional<ResponseRing> ring = std::nullopt, std::optional<ResponseSphere> sphere = std::nullopt);
};

struct MeasuredHead::Source
{
    /** One ear's way through the responses: where it hears the source from, and the
        response there. Both ears hear from the source's own direction but a source nearer
        than the set's distance, where each hears it from its own (parallax). */
    struct Ear
    {
        AlignedVector<float> filter;       ///< per partition: the response at `filterPlace`
        AlignedVector<float> filterBefore; ///< the same at the last block's end, while crossing a ring direction
        Where filterPlace {};
        bool holdsFilter = false;          ///< `filter` holds the response at `filterPlace`
        Where place {};                    ///< where it heard the source from at the last block's end
        std::uint32_t triangle = 0;        ///< where on the sphere it was last found
        float lastDelay = 0.0f;            ///< its delay at the last block's last frame
        float direction[B] {};             ///< each frame's direction as it hears it, when the ears' differ
        float elevation[B] {};
    };

    alignas (32) float time[fftSize] {};  ///< the previous block, then the current one as far as it came
    float direction[B] {};                 ///< each frame's direction in the current block, degrees
    float elevation[B] {};                 ///< each frame's elevation in the current block, degrees
    float distance[B] {};                  ///< each frame's distance in the current block, metres
    bool earsOwnDirections = false;        ///< this block, each ear hears from a direction of its own (Ear::direction)
    AlignedVector<float> history;          ///< spectra of the last partitions - 1 blocks, newest at historyStart
    int historyStart = 0;
    std::array<Ear, 2> ears;
    float trigElevation = 0.0f;            ///< the elevation whose cosine and sine these are
    double cosElevation = 1.0, sinElevation = 0.0;

    /** Each frame's direction and elevation as an ear hears them. */
    const float* directionsFor (int ear) const noexcept { return earsOwnDirections ? ears[static_cast<std::size_t> (ear)].direction : direction; }
    const float* elevationsFor (int ear) const noexcept { return earsOwnDirections ? ears[static_cast<std::size_t> (ear)].elevation : elevation; }

    /** A frame's direction as an ear hears it, as a unit vector; the elevation's cosine and
        sine kept, as it seldom moves. */
    Vec3 directionOf (int frame, int ear) noexcept
    {
        constexpr double toRadians = 3.14159265358979323846 / 180.0;
        const float e = elevationsFor (ear)[frame];
        if (e != trigElevation)
        {
            trigElevation = e;
            cosElevation = std::cos (trigElevation * toRadians);
            sinElevation = std::sin (trigElevation * toRadians);
        }
        const double a = directionsFor (ear)[frame] * toRadians;
        return { cosElevation * std::cos (a), cosElevation * std::sin (a), sinElevation };
    }
    bool delaysKnown = false;              ///< each Ear's lastDelay holds it
    bool started = false;
    std::vector<const float*> blocks;      ///< per partition, the spectrum it meets in this block: sized at prepare, however many the rate makes
    std::array<AlignedVector<float>, 2> line; ///< per ear: the convolved signal, written twice for straight reads
    int lineMask = 0, linePos = 0;
    float wet[2][B] {};                    ///< per ear: the last block's output, heard a block later

    /** The input's way from where it is to the head (MeasuredHeadDistance.cpp): its level
        by the distance, the air's loss, and with DOPPLER its time of travel. */
    struct Travel
    {
        AlignedVector<float> signal, distance; ///< the input and its distance, frame by frame, the newest at `newest`
        int mask = 0, newest = 0;
        float delay = 0.0f;          ///< samples it travels beyond the path's nearest point, at the last frame
        float toward = 0.0f, gliding = 0.0f; ///< the delay's two smoothing stages
        float solved = 0.0f;         ///< the delay as last solved, before smoothing
        float delayTarget = 0.0f, delayStep = 0.0f; ///< where the delay glides to, and by how much a frame
        float travelling = 0.0f;     ///< 0: heard at once; 1: heard as it travels; between, fading
        float air = 0.0f;            ///< the air's low-pass: its state,
        float airK = 1.0f, airDelta = 0.0f, airTarget = 1.0f; ///< its coefficient (1: no filter), gliding by this much a frame to the target
        int frame = 0;               ///< frames since the coefficient was last exact, modulo the glide's step
        bool still = true;           ///< the last frames played as a source at the set's distance: untouched
    };
    Travel travel;
    /** Per ear, the near field's shelf: its coefficients gliding across a block, its state. */
    struct NearEar
    {
        float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f, state = 0.0f;
    };
    std::array<NearEar, 2> near;
};

/** The room round the listener (MeasuredHeadRoom.cpp): the early reflections and the
    diffuse tail, heard from eight directions round the head (a cube's corners), each
    through the set's own response there. */
struct MeasuredHead::RoomPart
{
    /** Signals each heard through a pair of responses, one per ear, partitioned as the head's. */
    struct Speakers
    {
        static constexpr int maxPartitions = 64;
        int count = 0, partitions = 1;
        int sets = 1, set = 0;          ///< sets of responses, and the one heard
        AlignedVector<float> responses; ///< per set, signal, ear and partition: a spectrum, as the head's
        AlignedVector<float> history;   ///< per signal: spectra of the last blocks, newest first at `historyStart`
        int historyStart = 0;
        std::vector<std::array<float, fftSize>> feeds; ///< per signal: the last block, then the current one as far as it came

        void prepare (int signals, int partitionsEach, int setsOfResponses = 1);
        void clear() noexcept;
        float* response (int signal, int ear, int partition, int ofSet) noexcept
        {
            const auto pairs = static_cast<std::size_t> (ofSet) * static_cast<std::size_t> (count) + static_cast<std::size_t> (signal);
            return responses.data() + ((pairs * 2 + static_cast<std::size_t> (ear)) * static_cast<std::size_t> (partitions)
                                       + static_cast<std::size_t> (partition)) * spectrumFloats;
        }
        float* response (int signal, int ear, int partition) noexcept { return response (signal, ear, partition, set); }
        /** The current blocks through their responses, added to each ear's spectrum; the
            blocks then become the last. */
        void convolveInto (float (&sum)[2][spectrumFloats], const SpectrumKernels& kernels) noexcept;
    };

    static constexpr int speakers = cubeCorners;
    float lead = 0.0f;                      ///< samples a typical corner's first ear waits, its ears' delays kept
    Speakers corners;                       ///< the reflections from a cube's corners, through their first few milliseconds
    Speakers diffuse;                       ///< the tail's two incoherent halves, crossed into the diffuse field's coherence: a set per room
    std::array<std::array<float, B>, 2> out {};    ///< per ear: the last block's room, heard a block later

    std::array<ImagePattern, numRooms> patterns {}; ///< each room's images
    std::array<RoomTail, numRooms> tails;
    std::array<float, numRooms> tailInput {};      ///< the gain into each room's tail
    std::array<int, numRooms> tailDelay {};        ///< frames before the tail starts: the early part's
    std::array<float, numRooms> toneKFirst {}, toneKLater {}; ///< each room's reflections' loss of highs: one-pole coefficients

    /** The sound on its way into the room. */
    std::vector<float> line;
    int mask = 0, newest = 0;
    /** Per corner, the current block's reflections off one surface and off more, before the
        surfaces' tone (a one-pole each, its state kept) takes their highs. */
    std::array<std::array<float, B>, speakers> once {}, more {};
    std::array<float, speakers> toneOnce {}, toneMore {};

    /** Per image, as it was at the last block's end: its delay in samples, its gain, and its
        share of each speaker. */
    struct Heard
    {
        float delay = 0.0f, gain = 0.0f;
        std::array<float, speakers> share {};
    };
    std::array<Heard, ImagePattern::most> heard {};
    bool heardKnown = false;

    int playing = 0;       ///< the room heard
    float level = 0.0f;    ///< its level while rooms change: down to silence, then the next one up
    std::array<float, B> input {}; ///< the current block's input to the room, frame by frame
};
} // namespace gyrix
