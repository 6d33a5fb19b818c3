#include "PathGeometry.h"

#include <algorithm>
#include <cmath>

namespace gyrix
{
namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double toRadians = pi / 180.0, toDegrees = 180.0 / pi;
} // namespace

const char* pathName (int index) noexcept
{
    static const char* const names[numPaths] = { "CIRCLE", "ELLIPSE", "LINE" };
    return index >= 0 && index < numPaths ? names[index] : "?";
}

double pathDistance (Path path, double offsetDegrees, double distance, double reach) noexcept
{
    const double farthest = distance * std::max (reach, 1.0);
    const double c = std::cos (offsetDegrees * toRadians), s = std::sin (offsetDegrees * toRadians);
    switch (path)
    {
        case Path::ellipse:
            // r(phi) of an ellipse about its centre: 1 / r^2 = cos^2 / a^2 + sin^2 / b^2.
            return 1.0 / std::sqrt (c * c / (distance * distance) + s * s / (farthest * farthest));
        case Path::line:
            return std::abs (c) * farthest > distance ? distance / std::abs (c) : farthest;
        case Path::circle:
        default:
            return distance;
    }
}

PathDirection directionOnPath (double axis, double offset, double tilt, double elevation) noexcept
{
    // In the path's own frame: u along the axis, v to its right; the plane turned about u
    // lifts v by the tilt.
    const double o = offset * toRadians, t = tilt * toRadians;
    const double u = std::cos (o), v = std::sin (o);
    const double across = v * std::cos (t), up = v * std::sin (t);
    // The turned plane's point as an azimuth about the axis and an elevation; then lifted
    // along its meridian towards the top (or the bottom) by ELEVATION, the plane going to
    // it and each pole staying where it is, so that no point passes a pole.
    double az = axis + std::atan2 (across, u) * toDegrees;
    const double el = std::atan2 (up, std::hypot (u, across)) * toDegrees;
    const double e = std::clamp (elevation, -90.0, 90.0);
    const double lifted = e + el * (el >= 0.0 ? 90.0 - e : 90.0 + e) / 90.0;
    az = std::fmod (az, 360.0);
    if (az < 0.0)
        az += 360.0;
    if (az >= 360.0) // a tiny negative one rounds up
        az = 0.0;
    return { az, std::clamp (lifted, -90.0, 90.0) };
}
} // namespace gyrix
