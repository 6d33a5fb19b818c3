#include "DirectionTap.h"

#include "Angles.h"
#include "PathGeometry.h"

#include <cmath>

void DirectionTap::render (gyrix::Frames& f, int m, bool stereo, bool monoSafe) noexcept
{
    // Offline only: the readings grow as the render goes.
    for (int i = 0; i < m; ++i, ++frame)
    {
        const double unwrapped = f.position + f.positionStep * i;
        const double position = unwrapped - std::floor (unwrapped);
        const auto seconds = static_cast<float> (static_cast<double> (frame) / rate);
        if (position < lastPosition && lastPosition <= 1.0)
            readings.cycleStarts.push_back (seconds);
        lastPosition = position;

        if (frame % step == 0)
        {
            readings.seconds.push_back (seconds);
            readings.degrees.push_back (f.theta[i]);
            const auto offset = static_cast<double> (gyrix::wrap180 (f.theta[i] - f.axis[i]));
            readings.metres.push_back (static_cast<float> (gyrix::pathDistance (static_cast<gyrix::Path> (f.path), offset, f.distance[i], f.reach[i])));
        }
    }
    head.render (f, m, stereo, monoSafe);
}
