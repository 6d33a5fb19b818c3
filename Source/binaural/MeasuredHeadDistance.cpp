#include "MeasuredHeadParts.h"

#include "AirAbsorption.h"
#include "Angles.h"
#include "CatmullRom.h"
#include "NearField.h"

#include <algorithm>
#include <cmath>

// The distance a source is at, beyond the set's own (MeasuredHead's part for it): its level
// by the inverse distance law, the air's loss of the highs over the way (ISO 9613-1), with
// DOPPLER the time the sound takes on its way, and nearer than the set each ear's own
// direction (parallax) and the near field's level difference (NearField).

namespace gyrix
{
namespace
{
    constexpr double speedOfSound = 343.0; ///< metres a second, at 20 °C
    constexpr int glideStep = 16;          ///< frames between exact coefficients, joined by straight lines
    constexpr float travelFadeSeconds = 0.02f;
    constexpr double delaySmoothingSeconds = 0.004;
    constexpr float maxDelayChange = 0.9f; ///< samples a frame: the line read at 0.1 to 1.9 times its pace
    constexpr int delayStep = 4;           ///< frames between solutions of the delay

    /** A four-point cubic (Catmull-Rom) read of a line `delay` samples before `newest`, at
        least two, so that the newest sample it needs is there. */
    float readCubic (const float* line, int mask, int newest, float delay) noexcept
    {
        const float at = static_cast<float> (newest) - delay;
        const float floorAt = std::floor (at);
        const int i = static_cast<int> (floorAt);
        const float t = at - floorAt;
        return catmullRom (line[(i - 1) & mask], line[i & mask], line[(i + 1) & mask], line[(i + 2) & mask], t);
    }

    /** A line read straight at a fractional delay. */
    float readLinear (const float* line, int mask, int newest, float delay) noexcept
    {
        const float at = static_cast<float> (newest) - delay;
        const float floorAt = std::floor (at);
        const int i = static_cast<int> (floorAt);
        const float t = at - floorAt;
        return line[i & mask] + t * (line[(i + 1) & mask] - line[i & mask]);
    }
} // namespace

int MeasuredHead::travelLineLength (double sampleRate) noexcept
{
    // The longest way a path makes: reach 10 times the farthest distance, 20 m.
    const double longest = (10.0 * 20.0) / speedOfSound * sampleRate + 16.0;
    int length = 1;
    while (length < longest)
        length <<= 1;
    return length;
}

void MeasuredHead::travelTo (Source& s, const float* x, const SceneSource& place, const Scene& scene, int from, int n, float* into) noexcept
{
    auto& t = s.travel;
    const float reference = referenceDistance;

    // Every frame and its distance join the line, so that DOPPLER turned on finds the way
    // already travelled.
    for (int i = 0; i < n; ++i)
    {
        t.newest = (t.newest + 1) & t.mask;
        t.signal[static_cast<std::size_t> (t.newest)] = x[i];
        t.distance[static_cast<std::size_t> (t.newest)] = place.distance[from + i];
    }

    bool atTheSetsDistance = ! scene.doppler && t.travelling == 0.0f && t.airK == 1.0f && t.airDelta == 0.0f;
    for (int i = 0; i < n && atTheSetsDistance; ++i)
        atTheSetsDistance = place.distance[from + i] == reference;
    if (atTheSetsDistance)
    {
        // As the first releases played: the input itself.
        std::copy (x, x + n, into);
        t.still = true;
        t.air = 0.0f;
        t.delay = t.toward = t.gliding = t.solved = t.delayTarget = t.delayStep = 0.0f;
        return;
    }
    if (t.still)
    {
        t.air = x[0];
        t.still = false;
    }

    const float fadeStep = 1.0f / std::max (1.0f, travelFadeSeconds * static_cast<float> (rate));
    const auto delaySmoothing = static_cast<float> (1.0 - std::exp (-delayStep / (delaySmoothingSeconds * rate)));
    const float perMetre = static_cast<float> (rate / speedOfSound);
    const int mask = t.mask, newestFirst = (t.newest - n + 1) & mask;
    const float longest = static_cast<float> (mask - 8);
    const float* const signal = t.signal.data();
    const float* const distances = t.distance.data();
    // The state in locals for the loop: `into` may be anything, and the compiler would
    // otherwise keep it in memory.
    float delay = t.delay, delayTarget = t.delayTarget, delayBy = t.delayStep, solved = t.solved, toward = t.toward, gliding = t.gliding;
    float travelling = t.travelling, air = t.air, airK = t.airK, airDelta = t.airDelta, airTarget = t.airTarget;
    int frame = t.frame;
    for (int i = 0; i < n; ++i)
    {
        const int now = (newestFirst + i) & mask;
        float v = x[i];

        // The sound heard now left the source when it was where the history says: the delay
        // d solves d = (r (now - d) - nearest) / c, found by iterating from the last one,
        // which converges at any speed below sound's; smoothed by two one-poles, so that a
        // path's corner bends the pitch without a step; at most 0.9 of a sample more or less
        // each frame, so that the line is never read backwards. Solved every few frames and
        // joined by straight lines; kept while DOPPLER is off, so that turning it on fades
        // into a delay already where it belongs.
        if (frame % delayStep == 0)
        {
            float d = solved;
            for (int k = 0; k < 3; ++k)
            {
                const float then = readLinear (distances, mask, now, std::clamp (d, 0.0f, longest));
                d = std::clamp ((then - scene.nearestAt[from + i]) * perMetre, 0.0f, longest);
            }
            solved = d;
            toward += delaySmoothing * (d - toward);
            gliding += delaySmoothing * (toward - gliding);
            // The limit eased in, so that a path faster than sound bends the pitch as far as
            // it may without a corner: tanh as a rational function, smooth, and 1 at 3.
            constexpr float most = maxDelayChange * delayStep;
            const float u = std::clamp ((gliding - delayTarget) / most, -3.0f, 3.0f);
            const float next = delayTarget + most * u * (27.0f + u * u) / (27.0f + 9.0f * u * u);
            delayBy = (next - delayTarget) / delayStep;
            delayTarget = next;
        }
        delay += delayBy;
        travelling = std::clamp (travelling + (scene.doppler ? fadeStep : -fadeStep), 0.0f, 1.0f);
        if (travelling > 0.0f)
            v += travelling * (readCubic (signal, mask, now, delay + 2.0f) - v);

        // The air's loss over the way beyond the set's distance, its coefficient exact every
        // few frames and joined by straight lines.
        const float r = place.distance[from + i];
        if (frame == 0)
        {
            airTarget = airLowPassCoefficient (static_cast<double> (r - reference), rate);
            airDelta = (airTarget - airK) / glideStep;
        }
        airK = std::clamp (airK + airDelta, 0.0f, 1.0f);
        if (++frame == glideStep)
        {
            frame = 0;
            airK = airTarget; // exactly there at the step's end
            airDelta = 0.0f;
        }
        air = airK >= 1.0f ? v : air + airK * (v - air);

        // The inverse distance law from the set's distance.
        into[i] = air * (reference / std::max (r, 0.01f));
    }
    t.delay = delay, t.delayTarget = delayTarget, t.delayStep = delayBy, t.solved = solved, t.toward = toward, t.gliding = gliding;
    t.travelling = travelling, t.air = air, t.airK = airK, t.airDelta = airDelta, t.airTarget = airTarget;
    t.frame = frame;
}

void MeasuredHead::earDirections (Source& s) noexcept
{
    // Each ear hears a source nearer than the set's distance from its own direction: where
    // the line from the ear to the source meets the sphere the set was measured on (the
    // head's centre at its centre, the ears on its axis, NearField::headRadius from it).
    // Farther, the set's own directions, as its measurements carry them.
    const float reference = referenceDistance;
    bool nearer = false;
    for (int i = 0; i < B && ! nearer; ++i)
        nearer = s.distance[i] < reference;
    s.earsOwnDirections = nearer;
    if (! nearer)
        return;
    constexpr int step = 16;
    const double r0 = reference, a = NearField::headRadius;
    const auto earAt = [&] (int i, int ear, float& az, float& el) {
        const Vec3 p = unitVector (s.direction[i], s.elevation[i]) * std::min (static_cast<double> (s.distance[i]), r0);
        const Vec3 e { 0.0, ear == 0 ? -a : a, 0.0 };
        const Vec3 toward = p - e;
        const double dd = toward.dot (toward), ed = e.dot (toward), ee = e.dot (e) - r0 * r0;
        const double t = dd > 0.0 ? (-ed + std::sqrt (std::max (0.0, ed * ed - dd * ee))) / dd : 1.0;
        const Vec3 q = e + toward * t;
        az = static_cast<float> (azimuthOf (q));
        el = static_cast<float> (elevationOf (q));
    };
    for (int ear = 0; ear < 2; ++ear)
    {
        auto& e = s.ears[static_cast<std::size_t> (ear)];
        int last = -1;
        float lastAz = 0.0f, lastEl = 0.0f;
        earAt (0, ear, lastAz, lastEl);
        e.direction[0] = lastAz;
        e.elevation[0] = lastEl;
        last = 0;
        while (last < B - 1)
        {
            const int next = std::min (B - 1, ((last + 1) / step + 1) * step - 1);
            float az, el;
            earAt (next, ear, az, el);
            // The ear's share of the direction, which moves slowly, joined by straight lines.
            const float shareFrom = wrap180 (lastAz - s.direction[last]), shareTo = wrap180 (az - s.direction[next]);
            const float span = static_cast<float> (next - last);
            for (int i = last + 1; i <= next; ++i)
            {
                const float u = static_cast<float> (i - last) / span;
                e.direction[i] = s.direction[i] + shareFrom + u * (shareTo - shareFrom);
                e.elevation[i] = std::clamp (lastEl + u * (el - lastEl), -90.0f, 90.0f);
            }
            e.direction[next] = az;
            e.elevation[next] = el;
            last = next;
            lastAz = az;
            lastEl = el;
        }
    }
}

void MeasuredHead::nearFieldOf (Source& s) noexcept
{
    // Nearer than the set's distance, each ear's shelf at its angle to the source; at and
    // beyond it flat, and then skipped once the shelf has come back to flat.
    const float reference = referenceDistance;
    bool beyond = true;
    for (int i = 0; i < B && beyond; ++i)
        beyond = ! (s.distance[i] < reference);
    const bool flat = s.near[0].b0 == 1.0f && s.near[0].b1 == 0.0f && s.near[0].a1 == 0.0f && s.near[1].b0 == 1.0f && s.near[1].b1 == 0.0f
                      && s.near[1].a1 == 0.0f;
    if (beyond && flat)
    {
        s.near[0].state = s.near[1].state = 0.0f;
        return;
    }
    constexpr double toDegrees = 180.0 / 3.14159265358979323846;
    for (int start = 0; start < B; start += glideStep)
    {
        const int last = start + glideStep - 1;
        const Vec3 u = unitVector (s.direction[last], s.elevation[last]);
        for (int ear = 0; ear < 2; ++ear)
        {
            auto& n = s.near[static_cast<std::size_t> (ear)];
            const double facing = ear == 0 ? -u.y : u.y;
            const auto incidence = static_cast<float> (std::acos (std::clamp (facing, -1.0, 1.0)) * toDegrees);
            const auto to = ShelfFilter::of (nearField->shelfAt (incidence, s.distance[last]), rate);
            const float db0 = (to.b0 - n.b0) / glideStep, db1 = (to.b1 - n.b1) / glideStep, da1 = (to.a1 - n.a1) / glideStep;
            float* y = s.wet[ear] + start;
            for (int i = 0; i < glideStep; ++i)
            {
                n.b0 += db0, n.b1 += db1, n.a1 += da1;
                const float in = y[i];
                const float out = n.b0 * in + n.state;
                n.state = n.b1 * in - n.a1 * out;
                y[i] = out;
            }
            n.b0 = to.b0, n.b1 = to.b1, n.a1 = to.a1;
        }
    }
}
} // namespace gyrix
