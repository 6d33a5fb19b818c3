#include "Scene.h"

#include "Angles.h"
#include "PathGeometry.h"

#include <algorithm>
#include <cmath>

namespace gyrix
{
void SceneBuilder::prepare (double sampleRate) noexcept
{
    glideLength = std::max (1, static_cast<int> (pathGlideSeconds * sampleRate));
    reset();
}

void SceneBuilder::reset() noexcept
{
    heard = {};
    traced = {};
    pathNow = -1;
    glided = glideLength;
}

void SceneBuilder::placeOnPath (const Frames& f, int m, std::size_t source, SceneSource& out) noexcept
{
    // Exact every `step` frames and at the last, joined by straight lines from the last
    // exact place: a place costs a few transcendental functions, and moves little between.
    constexpr int step = 16;
    const float side = source == 0 ? -1.0f : 1.0f;
    const auto placeAt = [&] (int i, float& az, float& el, float& logR) {
        const double direction = static_cast<double> (f.theta[i]) + static_cast<double> (side * f.halfWidth[i]);
        const double offset = wrap180 (static_cast<float> (direction - static_cast<double> (f.axis[i])));
        const auto d = directionOnPath (f.axis[i], offset, f.tilt[i], f.elevation[i]);
        const double r = pathDistance (static_cast<Path> (pathNow), offset, f.distance[i], f.reach[i]);
        double logDistance = std::log (r);
        if (glided < glideLength)
        {
            const double before = std::log (pathDistance (static_cast<Path> (pathBefore), offset, f.distance[i], f.reach[i]));
            const double t = static_cast<double> (std::min (glided + i + 1, glideLength)) / glideLength;
            logDistance = before + t * (logDistance - before);
        }
        az = static_cast<float> (d.azimuth);
        el = static_cast<float> (d.elevation);
        logR = static_cast<float> (logDistance);
    };
    auto& t = traced[source];
    int last = -1;
    if (! t.known)
    {
        placeAt (0, t.azimuth, t.elevation, t.logDistance);
        t.known = true;
        out.azimuth[0] = t.azimuth;
        out.elevation[0] = t.elevation;
        out.distance[0] = std::exp (t.logDistance);
        last = 0;
    }
    while (last < m - 1)
    {
        const int next = std::min (m - 1, ((last + 1) / step + 1) * step - 1);
        float az, el, logR;
        placeAt (next, az, el, logR);
        az = t.azimuth + wrap180 (az - t.azimuth); // the shorter way from the last
        const float span = static_cast<float> (next - last);
        for (int i = last + 1; i <= next; ++i)
        {
            const float u = static_cast<float> (i - last) / span;
            out.azimuth[i] = t.azimuth + u * (az - t.azimuth);
            out.elevation[i] = std::clamp (t.elevation + u * (el - t.elevation), -90.0f, 90.0f);
            out.distance[i] = std::exp (t.logDistance + u * (logR - t.logDistance));
        }
        last = next;
        t.azimuth = wrap360 (az);
        t.elevation = el;
        t.logDistance = logR;
    }
}

void SceneBuilder::build (const Frames& f, int m, std::size_t first, std::size_t end, const ListenerTurn& from, const ListenerTurn& to,
                          Scene& scene) noexcept
{
    if (m <= 0)
        return;
    const int path = std::clamp (f.path, 0, numPaths - 1);
    if (pathNow < 0)
        pathNow = path;
    if (path != pathNow)
    {
        pathBefore = pathNow;
        pathNow = path;
        glided = 0;
    }
    std::copy (f.distance, f.distance + m, scene.nearestAt);
    scene.doppler = f.doppler;

    // On a circle, untilted: the engine's directions as they are, the distance the path's.
    bool onTheCircle = pathNow == static_cast<int> (Path::circle) && glided >= glideLength;
    for (int i = 0; i < m && onTheCircle; ++i)
        onTheCircle = f.tilt[i] == 0.0f;

    const bool turning = ! (from.isStraight() && to.isStraight());
    for (std::size_t k = first; k < end; ++k)
    {
        auto& s = scene.sources[k];
        const float side = k == 0 ? -1.0f : 1.0f;
        if (onTheCircle)
        {
            for (int i = 0; i < m; ++i)
                s.azimuth[i] = f.theta[i] + side * f.halfWidth[i];
            std::copy (f.elevation, f.elevation + m, s.elevation);
            std::copy (f.distance, f.distance + m, s.distance);
            traced[k].known = false;
        }
        else
        {
            placeOnPath (f, m, k, s);
        }
        if (turning)
        {
            float room[chunkSize], roomElevation[chunkSize];
            std::copy (s.azimuth, s.azimuth + m, room);
            std::copy (s.elevation, s.elevation + m, roomElevation);
            hearTurned (from, to, room, roomElevation, m, heard[k], s.azimuth, s.elevation);
        }
        else
        {
            heard[k] = {};
        }
    }
    glided = std::min (glideLength, glided + m);
}
} // namespace gyrix
