#include "Presets.h"

#include <cstring>

#include "CurveGenerators.h"
#include "Divisions.h"
#include "PathGeometry.h"
#include "Shapes.h"

#include <iterator>

namespace gyrix
{
namespace
{
    struct Row
    {
        const char* name;
        bool realistic;
        Shape shape;
        bool sync;
        const char* division;
        float rate, range;
        bool ccw;
        float phase, smooth;
        const char* curve; ///< a curve generator's name; "KEEP" leaves the drawn curve
        bool drawStep;
        float angle, width, depth, rearTone, mix;
    };

    constexpr bool on = true, off = false;
    constexpr bool realistic = true, unhinged = false;

    // name, group, shape, sync, division, rate, range, reverse, phase, smooth, draw curve,
    // step, angle, width, depth, rear tone, mix
    const Row rows[] = {
        { "SLOW ORBIT", realistic, Shape::Spin, on, "4 BARS", 0.25f, 360, off, 0, 10, "KEEP", off, 0, 40, 0.6f, 6, 1 },
        { "ROOM SWAY", realistic, Shape::Swing, on, "2 BARS", 0.25f, 50, off, 0, 20, "KEEP", off, 0, 90, 0.4f, 4, 1 },
        { "WALK PAST", realistic, Shape::Draw, on, "2 BARS", 0.25f, 360, off, 0, 30, "WALK PAST", off, 0, 30, 0.8f, 6, 1 },
        { "HELICOPTER", realistic, Shape::Spin, on, "1/2", 2, 360, off, 0, 5, "KEEP", off, 0, 20, 1, 12, 1 },
        { "BEHIND YOU", realistic, Shape::Off, on, "1 BAR", 0.5f, 360, off, 0, 8, "KEEP", off, 180, 60, 1, 9, 1 },
        { "WIDE STAGE", realistic, Shape::Off, on, "1 BAR", 0.5f, 360, off, 0, 8, "KEEP", off, 0, 150, 0.3f, 0, 1 },
        { "TAPE DRIFT", realistic, Shape::Random, on, "1 BAR", 0.5f, 30, off, 0, 400, "KEEP", off, 0, 60, 0.3f, 3, 1 },
        { "OVER SHOULDER", realistic, Shape::Swing, on, "8 BARS", 0.1f, 120, off, 0.25f, 40, "KEEP", off, 150, 40, 0.9f, 9, 1 },
        { "PASSING CAR", realistic, Shape::Draw, off, "1 BAR", 0.2f, 360, off, 0, 30, "RAMP UP", off, 180, 20, 1, 12, 1 },
        { "STROBE", unhinged, Shape::PingPong, on, "1/16", 8, 180, off, 0, 0, "KEEP", off, 0, 0, 0, 0, 1 },
        { "GLITCH SCATTER", unhinged, Shape::Random, on, "1/32", 12, 360, off, 0, 0, "KEEP", off, 0, 0, 0.5f, 6, 1 },
        { "SPIRAL RUSH", unhinged, Shape::Spin, on, "1/8", 4, 360, off, 0, 2, "KEEP", off, 0, 0, 1, 9, 1 },
        { "FIGURE 8", unhinged, Shape::Draw, on, "2 BARS", 0.25f, 360, off, 0, 10, "FIGURE 8", off, 0, 30, 0.8f, 9, 1 },
        { "ZIGZAG", unhinged, Shape::Triangle, on, "1/4D", 3, 360, off, 0, 0, "KEEP", off, 0, 0, 0.4f, 6, 1 },
        { "DRUNK", unhinged, Shape::Random, on, "1/2", 1, 360, off, 0, 250, "KEEP", off, 0, 30, 0.8f, 9, 1 },
        { "WHIRLPOOL", unhinged, Shape::Draw, on, "1 BAR", 0.5f, 360, off, 0, 3, "WHIRLPOOL", off, 0, 0, 1, 12, 1 },
        { "STAIRCASE", unhinged, Shape::Draw, on, "1 BAR", 0.5f, 360, off, 0, 5, "STAIRS x8", on, 0, 0, 0.5f, 6, 1 },
        { "BOUNCE", unhinged, Shape::Draw, on, "1 BAR", 0.5f, 360, off, 0, 5, "BOUNCE", off, 0, 20, 0.7f, 6, 1 },
        { "HEARTBEAT", unhinged, Shape::Draw, on, "1/2", 1, 360, off, 0, 4, "HEARTBEAT", on, 0, 0, 0.6f, 6, 1 },
        { "PANIC ROOM", unhinged, Shape::Random, on, "1/16", 8, 360, off, 0, 10, "KEEP", off, 0, 120, 1, 12, 1 },
    };

    /** The path's own: the motion as above, then where it runs. */
    struct SpaceRow
    {
        Row motion;
        float elevation, distance;
        Path path;
        float reach, tilt;
        bool doppler;
        int room; ///< RoomNames
    };

    // motion (as above); elevation, distance, path, reach, tilt, doppler, room
    const SpaceRow spaceRows[] = {
        { { "FLY-BY", realistic, Shape::Triangle, on, "2 BARS", 0.25f, 170, off, 0, 20, "KEEP", off, 0, 20, 1, 6, 1 }, 0, 1.5f, Path::line, 8, 0, on, 0 },
        { { "OVERHEAD LOOP", realistic, Shape::Spin, on, "4 BARS", 0.25f, 360, off, 0, 10, "KEEP", off, 0, 30, 1, 6, 1 }, 0, 2.0f, Path::circle, 3, 90, off, 2 },
        { { "CLOSE ON THE BEAT", unhinged, Shape::Spin, on, "1/2", 1, 360, off, 0, 4, "KEEP", off, 90, 0, 1, 6, 1 }, 0, 0.4f, Path::ellipse, 6, 0, off, 4 },
        { { "WHISPER", realistic, Shape::Swing, on, "2 BARS", 0.25f, 40, off, 0, 40, "KEEP", off, 70, 0, 1, 6, 1 }, 10, 0.25f, Path::circle, 3, 0, off, 1 },
        { { "DISTANT ORBIT", realistic, Shape::Spin, on, "8 BARS", 0.1f, 360, off, 0, 30, "KEEP", off, 0, 40, 1, 6, 1 }, 10, 4.0f, Path::ellipse, 3, 25, on, 5 },
        { { "SLINGSHOT", unhinged, Shape::Spin, on, "1 BAR", 0.5f, 360, off, 0, 5, "KEEP", off, 0, 0, 1, 6, 1 }, 0, 0.5f, Path::ellipse, 10, 45, on, 0 },
    };
} // namespace

const std::vector<Preset>& presets()
{
    static const std::vector<Preset> list = [] {
        std::vector<Preset> v;
        static_assert (std::size (rows) == firstPresets, "the twenty both plug-ins list come first");
        v.reserve (std::size (rows) + std::size (spaceRows));
        const auto preset = [] (const Row& r) {
            return Preset { r.name, r.realistic, static_cast<int32_t> (r.shape), r.sync, divisionIndex (r.division), r.rate,
                            r.range, r.ccw, r.phase, r.smooth, curveNumber (r.curve), r.drawStep, r.angle, r.width, r.depth,
                            r.rearTone, r.mix };
        };
        for (const auto& r : rows)
            v.push_back (preset (r));
        for (const auto& r : spaceRows)
        {
            auto p = preset (r.motion);
            p.inSpace = true;
            p.elevation = r.elevation;
            p.distance = r.distance;
            p.path = static_cast<int32_t> (r.path);
            p.reach = r.reach;
            p.tilt = r.tilt;
            p.doppler = r.doppler;
            p.room = r.room;
            v.push_back (p);
        }
        return v;
    }();
    return list;
}

int presetsListedBy (bool placesOnPaths) noexcept
{
    return placesOnPaths ? static_cast<int> (presets().size()) : firstPresets;
}

int presetIndex (const char* name) noexcept
{
    const auto& list = presets();
    for (size_t i = 0; i < list.size(); ++i)
        if (std::strcmp (list[i].name, name) == 0)
            return static_cast<int> (i);
    return -1;
}
} // namespace gyrix
