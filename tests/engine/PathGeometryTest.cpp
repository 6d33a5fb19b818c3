// Paths: how far each shape of path is at a direction, and where its plane puts a direction,
// against their geometry.

#include "PathGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

using gyrix::Path;

TEST (PathGeometry, EachPathIsAsFarAsItsShapeSays)
{
    const struct { Path path; double offset, distance, reach, expected; const char* what; } cases[] = {
        { Path::circle, 0.0, 1.4, 3.0, 1.4, "a circle is at its distance everywhere" },
        { Path::circle, 137.0, 1.4, 3.0, 1.4, "" },
        { Path::ellipse, 0.0, 1.0, 3.0, 1.0, "an ellipse is nearest along its axis" },
        { Path::ellipse, 180.0, 1.0, 3.0, 1.0, "and behind" },
        { Path::ellipse, 90.0, 1.0, 3.0, 3.0, "farthest at the sides" },
        { Path::ellipse, -90.0, 2.0, 10.0, 20.0, "" },
        { Path::ellipse, 45.0, 1.0, 3.0, 1.0 / std::sqrt (0.5 + 0.5 / 9.0), "its polar radius between" },
        { Path::line, 0.0, 2.0, 3.0, 2.0, "a line passes at its distance" },
        { Path::line, 60.0, 2.0, 3.0, 4.0, "distance / cos" },
        { Path::line, 180.0, 2.0, 3.0, 2.0, "behind too" },
        { Path::line, 80.0, 2.0, 3.0, 6.0, "up to its reach" },
        { Path::line, 90.0, 2.0, 3.0, 6.0, "" },
        { Path::line, 0.0, 2.0, 0.5, 2.0, "a reach below 1 counts as 1" },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (gyrix::pathDistance (c.path, c.offset, c.distance, c.reach), c.expected, 1e-9) << c.what << " at " << c.offset;
}

TEST (PathGeometry, TheTiltedPlaneLoopsOverTheHeadAndElevationLiftsTheWholePath)
{
    const struct { double axis, offset, tilt, elevation, azimuth, up; const char* what; } cases[] = {
        { 30.0, 40.0, 0.0, 0.0, 70.0, 0.0, "untilted: the axis plus the offset, on the plane" },
        { 30.0, 40.0, 0.0, 25.0, 70.0, 25.0, "lifted as ELEVATION lifts a source" },
        { 0.0, 0.0, 90.0, 0.0, 0.0, 0.0, "tilted 90: the axis stays" },
        { 0.0, 90.0, 90.0, 0.0, 0.0, 90.0, "a quarter turn to the right is straight overhead" },
        { 0.0, 180.0, 90.0, 0.0, 180.0, 0.0, "half a turn is behind" },
        { 0.0, 270.0, 90.0, 0.0, 0.0, -90.0, "three quarters, straight below" },
        { 0.0, -90.0, -90.0, 0.0, 0.0, 90.0, "tilted the other way, the left side rises" },
        { 90.0, 90.0, 30.0, 0.0, 180.0, 30.0, "tilted 30: the right side 30 up" },
        { 0.0, 90.0, 90.0, 30.0, 0.0, 90.0, "lifted, the top stays the top" },
        { 0.0, 270.0, 90.0, 30.0, 0.0, -90.0, "and the bottom the bottom" },
        { 0.0, 45.0, 90.0, 30.0, 0.0, 60.0, "a height between in proportion: 30 + 45 x 60 / 90" },
        { 0.0, 315.0, 90.0, -30.0, 0.0, -60.0, "lowered, the same below" },
        { 0.0, 0.0, 0.0, -90.0, 0.0, -90.0, "lifted to the bottom" },
    };
    for (const auto& c : cases)
    {
        const auto d = gyrix::directionOnPath (c.axis, c.offset, c.tilt, c.elevation);
        EXPECT_NEAR (d.elevation, c.up, 1e-9) << c.what;
        if (std::abs (c.up) < 89.999) // straight up and down have no azimuth
            EXPECT_NEAR (std::remainder (d.azimuth - c.azimuth, 360.0), 0.0, 1e-9) << c.what;
        EXPECT_GE (d.azimuth, 0.0);
        EXPECT_LT (d.azimuth, 360.0);
    }
    // The tilted circle is a circle: every point a quarter turn from its axis's pole.
    for (double offset = 0.0; offset < 360.0; offset += 7.5)
    {
        const auto d = gyrix::directionOnPath (20.0, offset, 35.0, 0.0);
        const double a = d.azimuth * M_PI / 180.0, e = d.elevation * M_PI / 180.0;
        // The plane's normal: the axis's right-hand perpendicular turned up by the tilt.
        const double rightAz = (20.0 + 90.0) * M_PI / 180.0, t = 35.0 * M_PI / 180.0;
        const double nx = -std::sin (t) * std::cos (rightAz), ny = -std::sin (t) * std::sin (rightAz), nz = std::cos (t);
        EXPECT_NEAR (std::cos (e) * std::cos (a) * nx + std::cos (e) * std::sin (a) * ny + std::sin (e) * nz, 0.0, 1e-9) << offset;
    }
}
