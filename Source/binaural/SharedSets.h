#pragma once

#include "MeasuredSet.h"
#include "SphereTriangulation.h"

#include <memory>

namespace gyrix
{
/** The one set in the process with these measurements: a set equal to one already held
    (its rate, taps, directions, delays, responses and name) is that one, so that every
    head of it shares one preparation at each rate, however many states or files brought it.
    Found by a hash of its content and confirmed equal; kept while anything holds it. Any
    thread; it locks briefly, never while a set is compared with another of another hash. */
std::shared_ptr<const MeasuredSet> sharedByContent (std::shared_ptr<const MeasuredSet>);

/** A set's directions triangulated on the sphere, made once while the set lives, for every
    head of it at every rate and for the window that shows it. Any thread. */
std::shared_ptr<const SphereTriangulation> triangulationOf (const std::shared_ptr<const MeasuredSet>&);
} // namespace gyrix
