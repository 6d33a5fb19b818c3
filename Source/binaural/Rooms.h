#pragma once

#include "RoomNames.h"

#include <array>

namespace gyrix
{
/** Octave bands a room is described in: 125 Hz to 4 kHz. */
constexpr int roomBands = 6;
constexpr std::array<double, roomBands> roomBandHz { 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0 };

/** A shoebox room around the listener: its size, where the listener's head is in it, and
    what its surfaces absorb per octave band (the walls alike, the floor, the ceiling). */
struct Room
{
    const char* name;
    double length, width, height;               ///< metres: x (ahead), y (to the right), z (up)
    double listenerX, listenerY, listenerZ;      ///< metres from the room's back left floor corner; the listener faces +x
    std::array<double, roomBands> walls, floor, ceiling; ///< absorption coefficients
};

/** The rooms by the "room" parameter's index (RoomNames), the first OFF (no room). */
const Room& roomAt (int index) noexcept;

/** The room's reverberation time per octave band by Eyring's formula,
    T = 0.161 V / (-S ln (1 - a)), a the surfaces' mean absorption (Eyring, "Reverberation
    time in 'dead' rooms", JASA 1, 1930), and the air's absorption over the way, ISO
    9613-1 (Sabine's 4 m V in the denominator). Seconds. */
double reverberationTime (const Room&, int band) noexcept;

/** The room's total absorption area at a band, square metres (Sabine's A). */
double absorptionArea (const Room&, int band) noexcept;
} // namespace gyrix
