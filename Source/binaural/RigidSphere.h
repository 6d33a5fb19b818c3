#pragma once

#include <complex>

namespace gyrix
{
/** The sound at a point on a rigid sphere from a point source, against the sound the source
    would make at the sphere's centre without it: the analytic solution (the sum over
    spherical harmonics), evaluated by the recurrences of Duda and Martens, "Range
    dependence of the response of a spherical head model", JASA 104 (5), 1998, which hold
    from a source just off the surface to any distance.

    radius and distance in metres (distance > radius), incidence the angle at the centre
    between the source and the point, in radians; hz > 0; c the speed of sound. */
std::complex<double> rigidSphereResponse (double radius, double distance, double incidence, double hz, double c = 343.0) noexcept;
} // namespace gyrix
