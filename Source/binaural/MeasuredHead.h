#pragma once

#include "DelayLineReader.h"
#include "Head.h"
#include "ListenerTurn.h"
#include "MeasuredSet.h"
#include "ResponseRing.h"
#include "ResponseSphere.h"
#include "Scene.h"
#include "SpectrumKernels.h"
#include "SphereTriangulation.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace gyrix
{
/** A head made of measured responses: places each input at its direction through the
    set's responses for that direction, for headphones. On the horizontal plane it plays the
    set's ring, as the first release did, bit for bit; above and below it, every measurement
    of the set, triangulated on the sphere (SphereTriangulation), a direction between
    measurements weighted among the three round it, so that the response moves smoothly
    over the triangles' edges and corners. A block whose frames all lie on the plane plays
    the ring, any other the sphere; where the set measured the plane the two agree there, and
    a block that passes from one to the other fades between them as any move does.

    The input is taken in blocks of `blockSize` frames, which is what makes the head's
    latency: whatever the host's block size, each block is convolved once. Each ear's
    response is interpolated between the directions round the source, and within a block
    it moves from the response at the previous block's last frame to the response at this
    block's last frame (the output of the two convolutions crossfaded, which is the same as
    letting the response itself move across the block; the fade is a raised cosine, with no
    corner where blocks meet, applied to the spectra so that one inverse transform serves).
    The responses arrive together (their onsets aligned), so interpolating them cannot
    comb-filter; each ear's delay is interpolated apart, frame by frame, and read from a
    delay line between its samples. The convolution runs in the frequency domain,
    partitioned in blocks.

    The dry signal is delayed with the wet one, so MIX blends them in time; the output as a
    whole lags the input by latency() samples. DEPTH, REAR TONE and MONO SAFE do not apply:
    the measured responses carry the head's shadow, its darker rear and its time
    differences.

    prepare() allocates and may take a while (it makes the ring and the sphere at the rate,
    once per set and rate for every head in the process); reset(), render() and
    clearOverflowedSources() neither allocate, lock nor make system calls. Heads may be
    made, used and destroyed on any threads at once. */
class MeasuredHead final : public Head
{
public:
    /** The distance the set was measured at, from which sources are placed. */
    float setDistance() const noexcept { return referenceDistance; }

    /** How the set's responses are played: as measured, or divided by their diffuse-field
        average (DiffuseField), folded into the responses when the set is prepared. */
    enum class Equalisation { asMeasured, diffuseField };

    /** placesOffThePlane false prepares the ring alone, which is quicker, for a caller whose
        sources stay on the plane (a render without elevation): elevation is then ignored. */
    explicit MeasuredHead (std::shared_ptr<const MeasuredSet> set, bool placesOffThePlane = true, Equalisation = Equalisation::asMeasured);
    ~MeasuredHead() override;

    /** Makes (or finds) the set's ring at this rate and sizes everything for it. */
    void prepare (double sampleRate) override;

    /** Makes what every head shares whatever its set (the transforms' plans and the delay
        lines' table, a few milliseconds), if it is not made yet. prepare() makes it when it
        is needed; a caller with a core to spare may make it beforehand. */
    static void makeSharedTables();

    /** The ring at a rate with its responses as spectra, ready to convolve; immutable,
        shared by every head of one set at one rate. */
    struct Prepared;
    /** Prepares the set at a ring's rate from that ring, and its sphere when given, made of
        the set before (and kept, say, between runs), instead of making them again: heads of
        the set prepared at that rate while the result is held play it. A sphere that does
        not fit the set or the ring is made again. If the set is already prepared at that
        rate, that is what it returns. */
    static std::shared_ptr<const Prepared> prepareFrom (std::shared_ptr<const MeasuredSet>, ResponseRing,
                                                        std::optional<ResponseSphere> sphere = std::nullopt, bool placesOffThePlane = true,
                                                        Equalisation = Equalisation::asMeasured);

    void reset() noexcept override;
    void render (Frames&, int m, bool stereo, bool monoSafe) noexcept override;

    /** The listener's head turns from `from`, at the last chunk's end, to `to`, at the end of
        the next chunk rendered: the sources stay in the room and are heard where the turned
        head hears them. Straight ahead both (as it starts), it renders as a head that never
        turns, bit for bit. Audio thread, before render(). */
    void turnListener (const ListenerTurn& from, const ListenerTurn& to) noexcept
    {
        turnFrom = from;
        turnTo = to;
    }
    void clearOverflowedSources (bool stereo) noexcept override;

    /** For a renderer with a core to spare, the two inputs on two heads of one set, each on
        its own thread: this renders only the second input's wet signal into outL and outR
        (silence for a mono input), with neither MIX nor OUTPUT applied... */
    void renderSecondInput (Frames&, int m, bool stereo) noexcept;

    /** ...and this renders the rest, taking the second input's wet signal for these m frames
        from another head's renderSecondInput(): the output of render(), bit for bit. */
    void renderWithSecondInput (Frames&, int m, bool stereo, const float* wetLeft, const float* wetRight) noexcept;

    /** Samples by which the output lags the input: the first sound of the earliest ear on
        the ring comes out this late. After prepare(). */
    int latency() const noexcept;

    /** Samples the response goes on for after the input ends, beyond the latency. After prepare(). */
    int tail() const noexcept;

    /** Samples a room's tail goes on for after the input ends, to 90 dB down: 0 for no room (RoomNames). */
    static int roomTailSamples (int room, double sampleRate) noexcept;

    /** The ring it plays, after prepare(). */
    const ResponseRing& ring() const noexcept;

    /** The set's directions on the sphere: without triangles for a set measured on the plane
        alone, or a head that places nothing off the plane. After prepare(). */
    const SphereTriangulation& triangulation() const noexcept;

    /** Every measurement at the rate, aligned with the ring; empty where the triangulation
        is. After prepare(). */
    const ResponseSphere& sphere() const noexcept;

    /** The set it plays, and how. */
    const MeasuredSet& set() const noexcept { return *measured; }
    Equalisation equalisation() const noexcept { return eq; }

    /** Frames per block: per interpolation step and convolution partition. */
    static constexpr int blockSize = 128;

    /** Uses the SSE2 loops even where wider vectors run (to test and time them). Before prepare(). */
    void useBaselineKernels() noexcept { baselineOnly = true; }

    /** Where a direction falls on the ring: the two directions beside it, and how far between. */
    struct Place
    {
        std::size_t lower = 0, upper = 0;
        float toUpper = 0.0f;
        bool operator== (const Place& o) const noexcept { return lower == o.lower && upper == o.upper && std::equal_to<float>() (toUpper, o.toUpper); }
    };

    /** Where a source is: on the ring, or on the sphere. */
    struct Where
    {
        bool onSphere = false;
        Place ring {};
        SpherePlace sphere {};
        bool operator== (const Where& o) const noexcept { return onSphere == o.onSphere && (onSphere ? sphere == o.sphere : ring == o.ring); }
    };

private:
    struct Source;

    /** One block of a source, once it is whole: where it is at the block's end, the block
        through the responses, each frame's delays. */
    void processBlock (Source&) noexcept;
    /** Where an ear hears a source from at the end of its block: on the ring for a block
        wholly on the plane, else on the sphere. */
    Where whereAtTheBlocksEnd (Source&, int ear) noexcept;
    /** The block through the responses from where each ear heard the source to where it
        hears it, into each ear's line; the block joins the history. */
    void convolveBlock (Source&, const std::array<Where, 2>& where) noexcept;
    /** Each frame's delay for an ear in a block off the plane: the sphere's, read every few
        frames and joined by straight lines. */
    void sphereDelays (Source&, int ear, const SpherePlace& atTheBlocksEnd, float* delays) const noexcept;
    void resetSource (Source&) noexcept;
    /** A source's input on its way to the head, from where the scene puts it, for n frames
        from `from`: by the distance, through the air, with DOPPLER in time (MeasuredHeadDistance.cpp). */
    void travelTo (Source&, const float* x, const SceneSource&, const Scene&, int from, int n, float* into) noexcept;
    /** Each ear's own direction over a block, for a source off the set's distance (parallax). */
    void earDirections (Source&) noexcept;
    /** Each ear's near-field shelf over a block's output, for a source nearer than the set's distance. */
    void nearFieldOf (Source&) noexcept;
    /** Samples of the line a source's way to the head is kept in, at a rate. */
    static int travelLineLength (double sampleRate) noexcept;

    struct RoomPart;
    /** The room's corners' responses, images and tails, at the rate (MeasuredHeadRoom.cpp). */
    void prepareRoom();
    /** The tail's filters, from the set's diffuse field (MeasuredHeadRoom.cpp). */
    void prepareDiffuseTail();
    void resetRoom() noexcept;
    /** A block of the room: its input in, the next block's room out. `lastFrame`: the chunk's frame the block ends at. */
    void roomBlock (const Frames&, int lastFrame) noexcept;

    /** The wet signal of the inputs asked for, plus a second input's given one, into outL and outR. */
    void renderWet (Frames&, int m, bool stereo, bool first, bool second, const float* givenLeft, const float* givenRight) noexcept;
    /** The dry signal, delayed with the wet; then MIX and OUTPUT. */
    void mixDry (Frames&, int m, bool stereo) noexcept;

    std::shared_ptr<const MeasuredSet> measured;
    const bool offThePlane;
    const Equalisation eq;
    std::shared_ptr<const Prepared> prepared;
    std::optional<DelayLineReader> reader; ///< made in prepare(), once its table is
    SpectrumKernels kernels = SpectrumKernels::baseline();
    std::array<std::unique_ptr<Source>, 2> sources;
    bool secondSourceLive = false; ///< the second source was rendered last time: a stereo input
    int fill = 0;                  ///< frames of the current block taken so far
    ListenerTurn turnFrom, turnTo; ///< the listener's head over the next chunk
    SceneBuilder sceneBuilder;
    Scene scene {};
    std::shared_ptr<const class NearField> nearField;
    float referenceDistance = 1.4f; ///< the set's distance: where a source plays as measured
    double rate = 48000.0;
    std::unique_ptr<RoomPart> room; ///< made in prepare()
    std::vector<float> dryL, dryR; ///< the dry signal, delayed by the latency
    int dryPos = 0;
    bool baselineOnly = false;
};
} // namespace gyrix
