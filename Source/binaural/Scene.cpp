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
    // The direction exact every `step` frames and at the last, joined by straight lines
    // from the last exact one: a direction costs a few transcendental functions, and moves
    // little between. The distance, whose changes are heard as the level's, exact every
    // `distanceStep` frames.
    constexpr int step = 16, distanceStep = 4;
    static_assert (step % distanceStep == 0, "the direction's exact frames are the distance's too");
    const float side = source == 0 ? -1.0f : 1.0f;
    const auto offsetAt = [&] (int i) {
        const double direction = static_cast<double> (f.theta[i]) + static_cast<double> (side * f.halfWidth[i]);
        return static_cast<double> (wrap180 (static_cast<float> (direction - static_cast<double> (f.axis[i]))));
    };
    const auto logDistanceAt = [&] (int i) {
        const double offset = offsetAt (i);
        double logDistance = std::log (pathDistance (static_cast<Path> (pathNow), offset, f.distance[i], f.reach[i]));
        if (glided < glideLength)
        {
            const double before = std::log (pathDistance (static_cast<Path> (pathBefore), offset, f.distance[i], f.reach[i]));
            const double t = static_cast<double> (std::min (glided + i + 1, glideLength)) / glideLength;
            logDistance = before + t * (logDistance - before);
        }
        return static_cast<float> (logDistance);
    };
    const auto directionAt = [&] (int i, float& az, float& el) {
        const auto d = directionOnPath (f.axis[i], offsetAt (i), f.tilt[i], f.elevation[i]);
        az = static_cast<float> (d.azimuth);
        el = static_cast<float> (d.elevation);
    };
    auto& t = traced[source];
    int last = -1;
    if (! t.known)
    {
        directionAt (0, t.azimuth, t.elevation);
        t.logDistance = logDistanceAt (0);
        t.known = true;
        out.azimuth[0] = t.azimuth;
        out.elevation[0] = t.elevation;
        out.distance[0] = std::exp (t.logDistance);
        last = 0;
    }
    float lastLogDistance = t.logDistance;
    int lastDistanceFrame = last;
    while (last < m - 1)
    {
        const int next = std::min (m - 1, ((last + 1) / step + 1) * step - 1);
        float az, el;
        directionAt (next, az, el);
        az = t.azimuth + wrap180 (az - t.azimuth); // the shorter way from the last
        const float span = static_cast<float> (next - last);
        for (int i = last + 1; i <= next; ++i)
        {
            const float u = static_cast<float> (i - last) / span;
            out.azimuth[i] = t.azimuth + u * (az - t.azimuth);
            out.elevation[i] = std::clamp (t.elevation + u * (el - t.elevation), -90.0f, 90.0f);
        }
        while (lastDistanceFrame < next)
        {
            const int to = std::min (next, ((lastDistanceFrame + 1) / distanceStep + 1) * distanceStep - 1);
            const float logR = logDistanceAt (to);
            const float between = static_cast<float> (to - lastDistanceFrame);
            // Joined by straight lines: a few frames apart, as good as straight in log distance.
            const float was = std::exp (lastLogDistance), is = std::exp (logR), step = (is - was) / between;
            for (int i = lastDistanceFrame + 1; i < to; ++i)
                out.distance[i] = was + static_cast<float> (i - lastDistanceFrame) * step;
            out.distance[to] = is;
            lastDistanceFrame = to;
            lastLogDistance = logR;
        }
        last = next;
        t.azimuth = wrap360 (az);
        t.elevation = el;
    }
    t.logDistance = lastLogDistance;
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
        std::copy (s.azimuth, s.azimuth + m, s.roomAzimuth);
        std::copy (s.elevation, s.elevation + m, s.roomElevation);
        if (turning)
            hearTurned (from, to, s.roomAzimuth, s.roomElevation, m, heard[k], s.azimuth, s.elevation);
        else
        {
            heard[k] = {};
        }
    }
    glided = std::min (glideLength, glided + m);
}
} // namespace gyrix
