#include "RoomTail.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace gyrix
{
namespace
{
    constexpr double pi = 3.14159265358979323846;
    /** The early reflections, which fall off faster than a diffuse field, take a share of a
        response's first 30 dB: the tail is made this much longer, so that the whole
        response decays at the room's time (measured: about 5 % short without it). */
    constexpr double earlyShare = 1.04;

    /** A first-order shelf: unity above (low shelf) or below (high shelf) its corner, `db`
        on the other side; the bilinear transform, its corner prewarped. */
    void shelf (double db, double corner, bool lowShelf, double rate, float& b0, float& b1, float& a1)
    {
        const double g = std::pow (10.0, db / 20.0), k = std::tan (pi * corner / rate);
        // Low shelf: H(s) = (s + g w) / (s + w); high shelf: H(s) = (g s + w) / (s + w).
        const double n0 = lowShelf ? 1.0 + g * k : g + k, n1 = lowShelf ? g * k - 1.0 : k - g;
        b0 = static_cast<float> (n0 / (1.0 + k));
        b1 = static_cast<float> (n1 / (1.0 + k));
        a1 = static_cast<float> ((k - 1.0) / (1.0 + k));
    }

    double shelfDbAt (double db, double corner, bool lowShelf, double hz)
    {
        const std::complex<double> s (0.0, hz / corner);
        const double g = std::pow (10.0, db / 20.0);
        const auto h = lowShelf ? (s + g) / (s + 1.0) : (g * s + 1.0) / (s + 1.0);
        return 20.0 * std::log10 (std::abs (h));
    }
} // namespace

void RoomTail::prepare (const Room& room, double sampleRate)
{
    rate = sampleRate;
    // Lines about the room's mean free path (4 V / S) long, spread so that no two share
    // a period: primes between 0.6 and 1.5 of it.
    const double volume = room.length * room.width * room.height;
    const double surface = 2.0 * (room.length * room.width + (room.length + room.width) * room.height);
    const double meanFreePath = std::max (4.0 * volume / surface / 343.0, 0.004) * rate;
    const double spread[lines] = { 0.61, 0.71, 0.79, 0.89, 1.0, 1.13, 1.29, 1.47 };
    const auto isPrime = [] (int n) {
        for (int d = 2; d * d <= n; ++d)
            if (n % d == 0)
                return false;
        return n > 1;
    };
    for (int i = 0; i < lines; ++i)
    {
        int n = std::max (17, static_cast<int> (meanFreePath * spread[i]));
        while (! isPrime (n))
            ++n;
        length[static_cast<std::size_t> (i)] = n;
        delay[static_cast<std::size_t> (i)].assign (static_cast<std::size_t> (n), 0.0f);
    }

    // Each line's loss per pass: 60 dB over the band's reverberation time, for its length.
    // A gain, a low shelf and a high shelf, their decibels the least squares fit to the
    // octave bands' (a shelf's decibels near enough proportional to its gain's at these
    // losses), each band weighted by its own loss, so that the error is a share of each
    // band's time; the shelves' corners those of the best fit among a few.
    struct Fit
    {
        double gainDb = 0.0, lowDb = 0.0, highDb = 0.0, lowHz = 300.0, highHz = 2500.0, error = 1e300;
    };
    const auto fitFor = [&] (double seconds, double lowHz, double highHz) {
        double normal[3][3] {}, right[3] {};
        std::array<std::array<double, 3>, roomBands> basis {};
        std::array<double, roomBands> target {};
        for (int b = 0; b < roomBands; ++b)
        {
            const double hz = roomBandHz[static_cast<std::size_t> (b)];
            basis[static_cast<std::size_t> (b)] = { 1.0, shelfDbAt (1.0, lowHz, true, hz), shelfDbAt (1.0, highHz, false, hz) };
            target[static_cast<std::size_t> (b)] = -60.0 * seconds / std::max (earlyShare * reverberationTime (room, b), 0.01);
            const double t = target[static_cast<std::size_t> (b)], weight = 1.0 / (t * t);
            const auto& row = basis[static_cast<std::size_t> (b)];
            for (int r = 0; r < 3; ++r)
            {
                right[r] += weight * row[static_cast<std::size_t> (r)] * t;
                for (int c = 0; c < 3; ++c)
                    normal[r][c] += weight * row[static_cast<std::size_t> (r)] * row[static_cast<std::size_t> (c)];
            }
        }
        // Three equations by Cramer's rule.
        const auto det = [] (const double m[3][3]) {
            return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
                   + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        };
        const double whole = det (normal);
        double solved[3] {};
        for (int c = 0; c < 3; ++c)
        {
            double m[3][3];
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 3; ++k)
                    m[r][k] = k == c ? right[r] : normal[r][k];
            solved[c] = std::abs (whole) > 1e-12 ? det (m) / whole : 0.0;
        }
        Fit fit { solved[0], solved[1], solved[2], lowHz, highHz, 0.0 };
        for (int b = 0; b < roomBands; ++b)
        {
            const double hz = roomBandHz[static_cast<std::size_t> (b)];
            const double got = fit.gainDb + shelfDbAt (fit.lowDb, lowHz, true, hz) + shelfDbAt (fit.highDb, highHz, false, hz);
            fit.error = std::max (fit.error, std::abs (got / target[static_cast<std::size_t> (b)] - 1.0));
        }
        return fit;
    };
    for (std::size_t i = 0; i < lines; ++i)
    {
        Fit best;
        for (const double lowHz : { 120.0, 170.0, 240.0, 340.0, 480.0 })
            for (const double highHz : { 1400.0, 2000.0, 2800.0, 4000.0, 5600.0 })
                if (const auto fit = fitFor (length[i] / rate, lowHz, highHz); fit.error < best.error)
                    best = fit;
        gain[i] = static_cast<float> (std::pow (10.0, std::min (best.gainDb, 0.0) / 20.0));
        shelf (best.lowDb, best.lowHz, true, rate, low[i].b0, low[i].b1, low[i].a1);
        shelf (best.highDb, best.highHz, false, rate, high[i].b0, high[i].b1, high[i].a1);
    }
    reset();
}

double RoomTail::decayDbPerSecondAt (double hz) const
{
    // The mean over the lines of each one's loss per pass over its length.
    double sum = 0.0;
    for (std::size_t i = 0; i < lines; ++i)
    {
        const auto dbOf = [&] (const Shelf& s) {
            const std::complex<double> z = std::exp (std::complex<double> (0.0, -2.0 * pi * hz / rate));
            return 20.0 * std::log10 (std::abs ((static_cast<double> (s.b0) + static_cast<double> (s.b1) * z) / (1.0 + static_cast<double> (s.a1) * z)));
        };
        const double db = 20.0 * std::log10 (gain[i]) + dbOf (low[i]) + dbOf (high[i]);
        sum += db / (length[i] / rate);
    }
    return sum / lines;
}

void RoomTail::reset() noexcept
{
    for (auto& d : delay)
        std::fill (d.begin(), d.end(), 0.0f);
    position.fill (0);
    for (auto& s : low)
        s.state = 0.0f;
    for (auto& s : high)
        s.state = 0.0f;
}

namespace
{
    /** Into each line; their squares sum to eight, as all ones would. */
    constexpr std::array<float, RoomTail::lines> inputGains { -0.958f, 1.214f, 0.812f, -1.089f, 0.947f, 1.003f, -1.171f, 0.746f };
} // namespace

void RoomTail::process (float input, std::array<float, lines>& out) noexcept
{
    // Each line's oldest sample, through its loss; then mixed by the Hadamard matrix of
    // eight (three butterflies, scaled to keep the energy) and fed back with the input,
    // into each line by a gain of its own: gains that are no row of the matrix, which would
    // gather the first pass into one line, so the lines start apart and stay so.
    std::array<float, lines> v;
    for (std::size_t i = 0; i < lines; ++i)
    {
        const float y = delay[i][static_cast<std::size_t> (position[i])];
        out[i] = y;
        v[i] = high[i].run (low[i].run (y * gain[i]));
    }
    for (std::size_t span = 1; span < lines; span <<= 1)
        for (std::size_t i = 0; i < lines; i += 2 * span)
            for (std::size_t j = i; j < i + span; ++j)
            {
                const float a = v[j], b = v[j + span];
                v[j] = a + b;
                v[j + span] = a - b;
            }
    constexpr float scale = 0.35355339f; // 1 / sqrt (8)
    for (std::size_t i = 0; i < lines; ++i)
    {
        delay[i][static_cast<std::size_t> (position[i])] = v[i] * scale + inputGains[i] * input;
        position[i] = position[i] + 1 == length[i] ? 0 : position[i] + 1;
    }
}
} // namespace gyrix
