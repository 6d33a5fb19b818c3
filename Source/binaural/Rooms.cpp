#include "Rooms.h"

#include "AirAbsorption.h"

#include <cmath>

namespace gyrix
{
namespace
{
    // Absorption coefficients per octave band (125 Hz to 4 kHz), of the kinds of surface
    // the standard tables give (foam, plaster, a rug on wood, wood, concrete, an audience seated).
    constexpr std::array<double, roomBands> foam { 0.18, 0.30, 0.45, 0.55, 0.60, 0.60 };
    constexpr std::array<double, roomBands> rugOnWood { 0.10, 0.15, 0.25, 0.35, 0.40, 0.45 };
    constexpr std::array<double, roomBands> treatedWalls { 0.30, 0.35, 0.40, 0.42, 0.42, 0.40 };
    constexpr std::array<double, roomBands> acousticCeiling { 0.50, 0.60, 0.70, 0.70, 0.70, 0.68 };
    constexpr std::array<double, roomBands> woodFloor { 0.15, 0.11, 0.10, 0.07, 0.06, 0.07 };
    constexpr std::array<double, roomBands> furnishedWalls { 0.15, 0.18, 0.20, 0.22, 0.24, 0.25 };
    constexpr std::array<double, roomBands> plaster { 0.12, 0.10, 0.08, 0.06, 0.06, 0.06 };
    constexpr std::array<double, roomBands> paintedBrick { 0.10, 0.12, 0.14, 0.17, 0.19, 0.20 };
    constexpr std::array<double, roomBands> concrete { 0.02, 0.02, 0.03, 0.03, 0.04, 0.05 };
    constexpr std::array<double, roomBands> panels { 0.28, 0.30, 0.32, 0.33, 0.33, 0.33 };
    constexpr std::array<double, roomBands> woodPanels { 0.18, 0.14, 0.10, 0.08, 0.08, 0.08 };
    constexpr std::array<double, roomBands> audience { 0.50, 0.64, 0.75, 0.80, 0.82, 0.83 };
    constexpr std::array<double, roomBands> hardCeiling { 0.12, 0.10, 0.07, 0.06, 0.06, 0.06 };

    const Room rooms[numRooms] = {
        { "OFF", 1.0, 1.0, 1.0, 0.5, 0.5, 0.5, {}, {}, {} },
        { "VOCAL BOOTH", 2.0, 1.6, 2.3, 1.1, 0.8, 1.6, foam, woodFloor, foam },
        { "STUDIO", 6.0, 4.5, 3.0, 3.2, 2.1, 1.2, treatedWalls, woodFloor, acousticCeiling },
        { "LIVING ROOM", 5.5, 4.2, 2.6, 2.4, 1.8, 1.1, furnishedWalls, rugOnWood, plaster },
        { "CLUB", 16.0, 11.0, 5.0, 9.0, 4.5, 1.7, paintedBrick, concrete, panels },
        { "CONCERT HALL", 40.0, 26.0, 16.0, 24.0, 11.0, 1.2, woodPanels, audience, hardCeiling },
    };
} // namespace

const Room& roomAt (int index) noexcept
{
    return rooms[index >= 0 && index < numRooms ? index : 0];
}


double absorptionArea (const Room& r, int band) noexcept
{
    const auto b = static_cast<std::size_t> (band);
    const double floorArea = r.length * r.width, wallArea = 2.0 * (r.length + r.width) * r.height;
    return floorArea * (r.floor[b] + r.ceiling[b]) + wallArea * r.walls[b];
}

double reverberationTime (const Room& r, int band) noexcept
{
    const double volume = r.length * r.width * r.height;
    const double surface = 2.0 * (r.length * r.width + (r.length + r.width) * r.height);
    const double mean = absorptionArea (r, band) / surface;
    if (! (mean > 0.0))
        return 0.0;
    // The air's intensity attenuation coefficient m, in nepers a metre: dB / (10 log10 e).
    const double m = airAbsorptionDbPerMetre (roomBandHz[static_cast<std::size_t> (band)]) / 4.343;
    return 0.161 * volume / (-surface * std::log (1.0 - std::min (mean, 0.99)) + 4.0 * m * volume);
}
} // namespace gyrix
