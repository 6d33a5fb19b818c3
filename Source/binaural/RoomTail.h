#pragma once

#include "Rooms.h"

#include <array>
#include <vector>

namespace gyrix
{
/** A room's diffuse tail: a feedback delay network of eight lines mixed by a Hadamard
    matrix each pass (Jot and Chaigne, "Digital delay networks for designing artificial
    reverberators", AES 90th Convention, 1991), each line's loss per pass set so that the
    tail decays at the room's reverberation time per band: a gain, a low shelf and a high
    shelf, fitted to the loss the octave bands ask for. Eight decorrelated outputs, one
    per line, for as many directions round the listener. prepare() allocates; process()
    neither allocates nor locks. */
class RoomTail
{
public:
    static constexpr int lines = 8;

    /** Sized for the room at a rate; silent. */
    void prepare (const Room&, double sampleRate);
    void reset() noexcept;

    /** One frame: the input in, each line's output out (before the input joins it). */
    void process (float input, std::array<float, lines>& out) noexcept;

    /** The decay in decibels per second this tail gives at a frequency (for tests). */
    double decayDbPerSecondAt (double hz) const;

    /** Samples each line delays by. */
    const std::array<int, lines>& lengths() const noexcept { return length; }

private:
    struct Shelf
    {
        float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f, state = 0.0f;
        float run (float x) noexcept
        {
            const float y = b0 * x + state;
            state = b1 * x - a1 * y;
            return y;
        }
    };
    std::array<std::vector<float>, lines> delay;
    std::array<int, lines> length {}, position {};
    std::array<float, lines> gain {};
    std::array<Shelf, lines> low, high;
    double rate = 48000.0;
};
} // namespace gyrix
