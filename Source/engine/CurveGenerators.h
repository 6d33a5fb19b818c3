#pragma once

namespace gyrix
{
/** Generator numbers 1..14 fill a curve; 0 ("KEEP") leaves it as it is. */
constexpr int numCurveGenerators = 15;

constexpr int keepCurve = 0; ///< "KEEP": presets that leave the drawn curve alone
constexpr int flatCurve = 1; ///< "FLAT": all zeros, what INIT and CLEAR draw

/** Name of a curve generator 0..14, "?" otherwise. */
const char* genName (int number) noexcept;

/** The number of the curve generator with exactly this name ("KEEP" is 0), or -1. */
int curveNumber (const char* name) noexcept;

/** Fills out[0..127] with the curve of generator 1..14 (values in -1..1);
    any other number writes nothing. Pure; any thread. */
void generateCurve (int number, float* out) noexcept;
} // namespace gyrix
