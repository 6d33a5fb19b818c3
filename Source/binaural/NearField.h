#pragma once

#include <memory>
#include <vector>

namespace gyrix
{
/** What a head hears of a source nearer than the distance its set was measured at, beyond
    the louder 1/r: the near ear louder still and the far ear quieter, more so at low
    frequencies, as a rigid sphere's surface hears it (RigidSphere: the level difference
    between the ears grows as a source comes close, Duda and Martens 1998). For each ear,
    the ratio of the sphere's response at the source's distance to its response at the
    set's, at the ear's angle to the source, as a first-order shelf (a gain at low
    frequencies, another at high, a corner between) fitted to the ratio from 100 Hz to
    12 kHz, tabled over the angle and the distance and read between table points: the
    distance variation function of Spagnol, Tavazzi and Avanzini's near-field model
    ("Distance rendering and perception of nearby virtual sound sources with a near-field
    filter model", Applied Acoustics 115, 2017), fitted to the sphere rather than taken
    from their formulas. Made once per set distance, shared. */
class NearField
{
public:
    static constexpr double headRadius = 0.0875; ///< metres: the sphere's, a head's mean (Algazi et al.)
    static constexpr double nearest = 0.2;       ///< metres: the nearest source it tables

    /** A shelf: the gain at low frequencies, the gain at high, the corner in hertz. */
    struct Shelf
    {
        float low = 1.0f, high = 1.0f, cornerHz = 1000.0f;
    };

    /** The table for a set measured at `setDistance` metres, made once and shared. Not the audio thread. */
    static std::shared_ptr<const NearField> forSetDistance (double setDistance);

    /** The shelf for an ear at `incidenceDegrees` (0: facing the source, 180: away) of a
        source `distance` metres from the head's centre; flat at and beyond the set's distance. */
    Shelf shelfAt (float incidenceDegrees, float distance) const noexcept;

    /** The sphere's own ratio, in decibels, that the shelf stands for (for tests and tables). */
    static double sphereRatioDb (double setDistance, float incidenceDegrees, double distance, double hz);

    double setDistance() const noexcept { return reference; }

    explicit NearField (double setDistance);

private:
    static constexpr int angles = 37;    ///< every 5 degrees
    static constexpr int distances = 16; ///< log-spaced from `nearest` to the set's distance
    double reference;
    float logNearest = 0.0f, logStep = 1.0f;
    std::vector<Shelf> table; ///< [distance][angle]
};

/** A first-order shelf as a digital filter at a rate: y = b0 x + s, s = b1 x - a1 y. */
struct ShelfFilter
{
    float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f;

    /** The bilinear transform of the shelf, its corner prewarped. */
    static ShelfFilter of (const NearField::Shelf&, double sampleRate) noexcept;
    bool flat() const noexcept { return b0 == 1.0f && b1 == 0.0f && a1 == 0.0f; }
};
} // namespace gyrix
