#include "NearField.h"

#include "RigidSphere.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace gyrix
{
namespace
{
    constexpr double pi = 3.14159265358979323846;

    /** The shelf's magnitude at a frequency, in decibels. */
    double shelfDb (const NearField::Shelf& s, double hz)
    {
        // H(s) = (high s + low w) / (s + w) on the imaginary axis.
        const double w = s.cornerHz, f = hz;
        const double re = static_cast<double> (s.low) * w * w + static_cast<double> (s.high) * f * f;
        const double im = (static_cast<double> (s.high) - static_cast<double> (s.low)) * f * w;
        return 10.0 * std::log10 ((re * re + im * im) / ((f * f + w * w) * (f * f + w * w)));
    }

    /** The first-order shelf nearest a curve in decibels at these frequencies: its two
        gains the curve's ends, its corner found by golden-section search. */
    NearField::Shelf fitShelf (const std::vector<double>& hz, const std::vector<double>& db, double lowDb, double highDb)
    {
        NearField::Shelf s;
        s.low = static_cast<float> (std::pow (10.0, lowDb / 20.0));
        s.high = static_cast<float> (std::pow (10.0, highDb / 20.0));
        const auto error = [&] (double logCorner) {
            NearField::Shelf t = s;
            t.cornerHz = static_cast<float> (std::exp (logCorner));
            double e = 0.0;
            for (std::size_t k = 0; k < hz.size(); ++k)
                e += (shelfDb (t, hz[k]) - db[k]) * (shelfDb (t, hz[k]) - db[k]);
            return e;
        };
        double a = std::log (50.0), b = std::log (20000.0);
        const double g = (std::sqrt (5.0) - 1.0) / 2.0;
        double c = b - g * (b - a), d = a + g * (b - a);
        double fc = error (c), fd = error (d);
        for (int k = 0; k < 40; ++k)
        {
            if (fc < fd)
                b = d, d = c, fd = fc, c = b - g * (b - a), fc = error (c);
            else
                a = c, c = d, fc = fd, d = a + g * (b - a), fd = error (d);
        }
        s.cornerHz = static_cast<float> (std::exp ((a + b) / 2.0));
        return s;
    }
} // namespace

double NearField::sphereRatioDb (double setDistance, float incidenceDegrees, double distance, double hz)
{
    const double theta = static_cast<double> (incidenceDegrees) * pi / 180.0;
    return 20.0 * std::log10 (std::abs (rigidSphereResponse (headRadius, distance, theta, hz)) / std::abs (rigidSphereResponse (headRadius, setDistance, theta, hz)));
}

NearField::NearField (double setDistance) : reference (setDistance), table (static_cast<std::size_t> (angles * distances))
{
    if (! (setDistance > nearest))
        return; // a set measured this near: nothing nearer to table, every shelf flat
    logNearest = static_cast<float> (std::log (nearest));
    logStep = static_cast<float> ((std::log (setDistance) - std::log (nearest)) / (distances - 1));
    std::vector<double> hz;
    for (double f = 100.0; f <= 12000.0 * 1.0001; f *= std::pow (2.0, 1.0 / 3.0))
        hz.push_back (f);
    std::vector<double> db (hz.size());
    for (int d = 0; d < distances - 1; ++d) // the last row, the set's distance, stays flat
    {
        const double r = std::exp (static_cast<double> (logNearest) + d * static_cast<double> (logStep));
        for (int a = 0; a < angles; ++a)
        {
            const auto angle = static_cast<float> (5 * a);
            for (std::size_t k = 0; k < hz.size(); ++k)
                db[k] = sphereRatioDb (setDistance, angle, r, hz[k]);
            table[static_cast<std::size_t> (d * angles + a)] = fitShelf (hz, db, sphereRatioDb (setDistance, angle, r, 20.0), sphereRatioDb (setDistance, angle, r, 16000.0));
        }
    }
}

std::shared_ptr<const NearField> NearField::forSetDistance (double setDistance)
{
    static std::mutex mutex;
    static std::map<double, std::weak_ptr<const NearField>> made;
    const std::lock_guard<std::mutex> lock (mutex);
    auto& slot = made[setDistance];
    auto table = slot.lock();
    if (table == nullptr)
    {
        table = std::make_shared<const NearField> (setDistance);
        slot = table;
    }
    return table;
}

NearField::Shelf NearField::shelfAt (float incidenceDegrees, float distance) const noexcept
{
    if (! (distance < static_cast<float> (reference)) || ! (reference > nearest))
        return {};
    const float a = std::clamp (incidenceDegrees, 0.0f, 180.0f) / 5.0f;
    const float d = std::clamp ((std::log (std::max (distance, static_cast<float> (nearest))) - logNearest) / logStep, 0.0f, static_cast<float> (distances - 1));
    const int a0 = std::min (static_cast<int> (a), angles - 2), d0 = std::min (static_cast<int> (d), distances - 2);
    const float ta = a - static_cast<float> (a0), td = d - static_cast<float> (d0);
    const auto at = [this] (int di, int ai) -> const Shelf& { return table[static_cast<std::size_t> (di * angles + ai)]; };
    const auto mix = [&] (float Shelf::*field, bool logarithmic) {
        const auto v = [&] (int di, int ai) { return logarithmic ? std::log (at (di, ai).*field) : at (di, ai).*field; };
        const float lower = v (d0, a0) + ta * (v (d0, a0 + 1) - v (d0, a0));
        const float upper = v (d0 + 1, a0) + ta * (v (d0 + 1, a0 + 1) - v (d0 + 1, a0));
        const float x = lower + td * (upper - lower);
        return logarithmic ? std::exp (x) : x;
    };
    return { mix (&Shelf::low, true), mix (&Shelf::high, true), mix (&Shelf::cornerHz, true) };
}

ShelfFilter ShelfFilter::of (const NearField::Shelf& s, double sampleRate) noexcept
{
    if (s.low == 1.0f && s.high == 1.0f)
        return {};
    const double k = std::tan (pi * std::min (static_cast<double> (s.cornerHz), 0.45 * sampleRate) / sampleRate);
    const double low = s.low, high = s.high;
    ShelfFilter f;
    f.b0 = static_cast<float> ((high + low * k) / (1.0 + k));
    f.b1 = static_cast<float> ((low * k - high) / (1.0 + k));
    f.a1 = static_cast<float> ((k - 1.0) / (1.0 + k));
    return f;
}
} // namespace gyrix
