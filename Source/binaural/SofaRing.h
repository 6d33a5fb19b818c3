#pragma once

#include "ResponseRing.h"

#include <string>
#include <vector>

namespace gyrix
{
/** The default set: the MIT KEMAR responses that Debian's libmysofa1 installs. */
constexpr const char* defaultSofaFile = "/usr/share/libmysofa/default.sofa";

/** Reads the horizontal ring of a SOFA file (AES69, convention SimpleFreeFieldHRIR) with
    libmysofa: its responses resampled to the rate and normalised as libmysofa does, then
    aligned. An empty ring when it cannot; problem then says why in one line naming the
    file (no such file, not SOFA, another convention, no horizontal ring). */
ResponseRing readSofaRing (const std::string& path, double sampleRate, std::string& problem);

/** Which of these directions (SOFA's spherical azimuth and elevation, degrees) form a
    ring around the listener on the horizontal plane: elevation within half a degree of
    0, one per azimuth, no gap between neighbours wider than 30 degrees. Empty when
    they do not. */
std::vector<std::size_t> horizontalRing (const std::vector<float>& azimuths, const std::vector<float>& elevations);
} // namespace gyrix
