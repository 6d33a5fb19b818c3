#include "AirAbsorption.h"

#include <algorithm>
#include <cmath>

namespace gyrix
{
double airAbsorptionDbPerMetre (double hz, double celsius, double humidityPercent, double kilopascals) noexcept
{
    constexpr double referencePressure = 101.325, referenceKelvin = 293.15, tripleKelvin = 273.16;
    const double t = celsius + 273.15, pa = kilopascals / referencePressure, tr = t / referenceKelvin;
    // The molar concentration of water vapour, from the saturation pressure.
    const double c = -6.8346 * std::pow (tripleKelvin / t, 1.261) + 4.6151;
    const double h = humidityPercent * std::pow (10.0, c) / pa;
    // The relaxation frequencies of oxygen and nitrogen.
    const double frO = pa * (24.0 + 4.04e4 * h * (0.02 + h) / (0.391 + h));
    const double frN = pa / std::sqrt (tr) * (9.0 + 280.0 * h * std::exp (-4.170 * (std::pow (tr, -1.0 / 3.0) - 1.0)));
    const double f2 = hz * hz;
    return 8.686 * f2
           * (1.84e-11 / pa * std::sqrt (tr)
              + std::pow (tr, -2.5) * (0.01275 * std::exp (-2239.1 / t) / (frO + f2 / frO) + 0.1068 * std::exp (-3352.0 / t) / (frN + f2 / frN)));
}

namespace
{
    constexpr double matchedAt = 10000.0;
    const double perMetreAtMatch = airAbsorptionDbPerMetre (matchedAt); ///< made at load, never on the audio thread
} // namespace

float airLowPassCoefficient (double metres, double sampleRate) noexcept
{
    const double db = perMetreAtMatch * std::max (metres, 0.0);
    if (! (db > 1e-4) || ! (sampleRate > 0.0))
        return 1.0f;
    // The one-pole y += k (x - y) whose loss at 10 kHz is the air's: with a = 1 - k and g
    // the gain there, (1 - a)^2 = g^2 (1 - 2 a cos w + a^2), whose root below 1 is a.
    const double w = 2.0 * 3.14159265358979323846 * std::min (matchedAt, 0.45 * sampleRate) / sampleRate;
    const double g2 = std::pow (10.0, -db / 10.0), c = 1.0 - g2 * std::cos (w), d = 1.0 - g2;
    const double a = (c - std::sqrt (std::max (0.0, c * c - d * d))) / d;
    const double k = 1.0 - a;
    return static_cast<float> (std::clamp (k, 0.0, 1.0));
}
} // namespace gyrix
