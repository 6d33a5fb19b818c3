#pragma once

#include <vector>

namespace gyrix
{
/** One tempo division: a cycle length either in bars or as a fraction of a whole note. */
struct Division
{
    const char* name;   ///< display name, e.g. "1/8D"
    double wholeNotes;  ///< length in whole notes, used when bars is 0
    int bars;           ///< length in bars, 0 for divisions shorter than a bar
};

/** Index of "1 BAR": the default division and the fallback of divisionIndex(). */
constexpr int defaultDivision = 3;

/** The seventeen divisions, "8 BARS" down to "1/32". Built on first call, read-only after. */
const std::vector<Division>& divisions();

/** Cycle length in quarter-note beats. The index is clamped to the table; a bar
    lasts beatsPerBar beats, or 4 when beatsPerBar is not positive or not finite. */
double cycleBeats (int divisionIndex, double beatsPerBar) noexcept;

/** Index of the division with exactly this (case-sensitive) name, else defaultDivision. */
int divisionIndex (const char* name) noexcept;
} // namespace gyrix
