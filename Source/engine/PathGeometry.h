#pragma once

namespace gyrix
{
/** The path a shape moves a source along, in a plane through the head: the shape turns the
    source's direction in that plane, the path says how far away the source is there. */
enum class Path : int
{
    circle = 0,  ///< always at the distance
    ellipse,     ///< centred on the head: nearest (the distance) along the axis and behind, farthest (reach times it) at the sides
    line,        ///< a straight line past the head, nearest (the distance) along the axis: a sweep is a fly-by
};

constexpr int numPaths = 3;

/** The path's name as the window and the renderer show it: "CIRCLE", "ELLIPSE", "LINE". */
const char* pathName (int index) noexcept;

/** How far a path is from the head at a direction `offset` degrees from its axis: the
    distance for CIRCLE; for ELLIPSE the radius of the ellipse with semi-axes distance (along
    the axis) and reach times it (across); for LINE distance / |cos offset|, up to reach
    times the distance. Reach below 1 counts as 1. */
double pathDistance (Path, double offsetDegrees, double distance, double reach) noexcept;

/** A direction: degrees clockwise from the front, and above the horizontal plane. */
struct PathDirection
{
    double azimuth = 0.0;   ///< [0, 360)
    double elevation = 0.0; ///< [-90, 90]
};

/** Where a path's plane puts a direction `offset` degrees clockwise from its axis (which
    points at `axis` degrees on the horizontal plane): the plane turned `tilt` degrees about
    the axis, the right side rising for positive tilts (at 90, 90 degrees clockwise from the
    axis is straight up), then the whole of it lifted by `elevation`: each point along its
    meridian, the plane's height going to `elevation`, the poles staying, every height
    between in proportion. Tilt 0 gives the azimuth axis + offset at `elevation`, as a
    source placed without a path. */
PathDirection directionOnPath (double axis, double offset, double tilt, double elevation) noexcept;
} // namespace gyrix
