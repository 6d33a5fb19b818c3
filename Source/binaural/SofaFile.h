#pragma once

#include "MeasuredSet.h"

#include <memory>
#include <string>

namespace gyrix
{
/** The default set: the MIT KEMAR responses that Debian's libmysofa1 installs. */
constexpr const char* defaultSofaFile = "/usr/share/libmysofa/default.sofa";

/** Reads a SOFA file (AES69, convention SimpleFreeFieldHRIR, two ears) with libmysofa and
    copies out what a head plays: the measurements at one distance (chosenDistance), their
    directions in the head's terms, normalised responses and delays. Null when it cannot,
    or when the set cannot be played (problemWith); problem then says why in one line
    naming the file. */
std::shared_ptr<const MeasuredSet> readSofaFile (const std::string& path, std::string& problem);
} // namespace gyrix
