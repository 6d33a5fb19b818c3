#pragma once

namespace gyrix
{
/** What the air takes of a sound on its way, ISO 9613-1:1993 ("Acoustics - Attenuation of
    sound during propagation outdoors - Part 1: Calculation of the absorption of sound by
    the atmosphere"): decibels per metre at a frequency, for a temperature, a relative
    humidity and a pressure; at 20 °C and 50 %, 0.1 dB/m at 8 kHz. */
double airAbsorptionDbPerMetre (double hz, double celsius = 20.0, double humidityPercent = 50.0, double kilopascals = 101.325) noexcept;

/** The air's absorption over `metres` (beyond the set's distance, which its responses
    carry) as a one-pole low-pass, which takes the highs in proportion to the square of the
    frequency as the air does below its corner: matched at 10 kHz (or 0.45 of the rate, if
    lower), at 20 °C and 50 %. The
    coefficient k of y += k (x - y) at a rate; 1 (no filter) for no distance. */
float airLowPassCoefficient (double metres, double sampleRate) noexcept;
} // namespace gyrix
