#include "RigidSphere.h"

#include <cmath>

namespace gyrix
{
std::complex<double> rigidSphereResponse (double radius, double distance, double incidence, double hz, double c) noexcept
{
    using C = std::complex<double>;
    const C i (0.0, 1.0);
    const double x = std::cos (incidence);
    const double mu = 2.0 * 3.14159265358979323846 * hz * radius / c;
    const double rho = distance / radius;
    const C zr = 1.0 / (i * mu * rho), za = 1.0 / (i * mu);
    // The ratios of spherical Hankel functions to their derivatives, term by term, with the
    // Legendre polynomials, until the terms stop counting.
    C qr2 = zr, qr1 = zr * (1.0 - zr), qa2 = za, qa1 = za * (1.0 - za);
    double p2 = 1.0, p1 = x;
    C sum = zr / (za * (za - 1.0));
    C term = (3.0 * x * zr * (zr - 1.0)) / (za * (2.0 * za * za - 2.0 * za + 1.0));
    sum += term;
    constexpr double threshold = 1e-9;
    double oldRatio = 1.0, newRatio = std::abs (term) / std::abs (sum);
    for (int m = 2; (oldRatio > threshold || newRatio > threshold) && m < 1000; ++m)
    {
        const double n = static_cast<double> (m);
        const C qr = -(2.0 * n - 1.0) * zr * qr1 + qr2;
        const C qa = -(2.0 * n - 1.0) * za * qa1 + qa2;
        const double p = ((2.0 * n - 1.0) * x * p1 - (n - 1.0) * p2) / n;
        term = ((2.0 * n + 1.0) * p * qr) / ((n + 1.0) * za * qa - qa1);
        sum += term;
        qr2 = qr1, qr1 = qr, qa2 = qa1, qa1 = qa, p2 = p1, p1 = p;
        oldRatio = newRatio;
        newRatio = std::abs (term) / std::abs (sum);
    }
    return rho * std::exp (-i * mu) * sum / (i * mu);
}
} // namespace gyrix
