#pragma once

#include <cstddef>
#include <vector>

namespace gyrix
{
/** Measured head-related responses around the listener on a horizontal ring, as the
    measured head uses them: each response moved earlier so that its onset lies `lead`
    taps in, and the time it was moved by kept apart as a delay per ear. Interpolating two
    neighbours' responses then mixes two sounds that arrive together, and the delays glide
    between directions sample by sample. All at one sample rate. */
struct ResponseRing
{
    double sampleRate = 0.0;
    int taps = 0;                 ///< length of every response
    int lead = 0;                 ///< taps before the earliest onset, kept for what rings before it
    std::vector<float> degrees;   ///< each direction: clockwise from the front (90 right), ascending in [0, 360)
    std::vector<float> responses; ///< per direction, the left ear's response then the right ear's
    std::vector<float> delays;    ///< per direction, left then right: how late the ear hears it, samples, >= 0

    std::size_t size() const noexcept { return degrees.size(); }
    const float* response (std::size_t direction, int ear) const noexcept
    {
        return responses.data() + (direction * 2 + static_cast<std::size_t> (ear)) * static_cast<std::size_t> (taps);
    }
    float delay (std::size_t direction, int ear) const noexcept { return delays[direction * 2 + static_cast<std::size_t> (ear)]; }
};

/** Where a response begins, in fractional samples: where its part below 1.5 kHz has
    gathered a twentieth of its energy. The low part arrives smoothly from every direction,
    and a running sum of energy moves smoothly with it; a threshold on the first peak does
    not (at the far ear it jumps by 10 samples between measured directions 5 degrees
    apart), and delays taken from it would make a moving source warble. */
double onsetOf (const float* response, int taps, double sampleRate);

/** A ring from measured response pairs. `degrees` gives each pair's direction as above;
    `pairs` holds, per direction, `taps` samples for the left ear then `taps` for the right;
    `extraDelays` (optional, per direction left then right, samples) is delay the set keeps
    apart from its responses. The common delay before the earliest onset is dropped, but
    for `lead` taps; the rest of each ear's delay becomes its delay in the ring. */
ResponseRing alignedRing (double sampleRate, const std::vector<float>& degrees, const std::vector<float>& pairs, int taps,
                          const std::vector<float>& extraDelays = {});
} // namespace gyrix
