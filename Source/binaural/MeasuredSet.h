#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace gyrix
{
/** A set of measured head-related responses as a head plays it: one distance, the
    responses at the set's own rate, normalised. Copied out of the file it was read from;
    immutable once made, so instances may share it. */
struct MeasuredSet
{
    double sampleRate = 0.0;
    int taps = 0;                  ///< length of every response
    std::vector<float> azimuths;   ///< per measurement: degrees clockwise from the front (90 right), [0, 360)
    std::vector<float> elevations; ///< per measurement: degrees above the horizontal plane
    std::vector<float> responses;  ///< per measurement, the left ear's taps then the right ear's
    std::vector<float> delays;     ///< per measurement, left then right: samples the set keeps apart from its responses
    std::string name;              ///< what to call it: the file's name
    float distance = 0.0f;         ///< metres from the head's centre it was measured at; 0 when not known

    /** The distance sources are placed from: the measured one, or 1.4 m (the default set's) when not known. */
    float referenceDistance() const noexcept { return distance > 0.0f ? distance : 1.4f; }

    std::size_t size() const noexcept { return azimuths.size(); }
    const float* response (std::size_t measurement, int ear) const noexcept
    {
        return responses.data() + (measurement * 2 + static_cast<std::size_t> (ear)) * static_cast<std::size_t> (taps);
    }
    float delay (std::size_t measurement, int ear) const noexcept { return delays[measurement * 2 + static_cast<std::size_t> (ear)]; }
};

/** Set rates the head takes: any other rate is refused, so that preparing a head is
    bounded work (a rate of 1 Hz would make every response 48 000 times longer). */
constexpr double lowestSetRate = 8000.0, highestSetRate = 384000.0;
/** The longest response the head takes: a quarter of a second. */
constexpr double longestResponseSeconds = 0.25;

/** Of measurements at several distances (metres), the one distance a head plays: the one
    with the most measurements within 10 degrees of the horizontal plane; on a tie, the
    farthest. Distances within a centimetre count as one. */
float chosenDistance (const std::vector<float>& distances, const std::vector<float>& elevations);

/** Scales the responses as libmysofa normalises a set: the pair measured nearest the front
    to an energy of 2 (both ears' squares summed, at the set's own rate). */
void normalise (MeasuredSet&);

/** Why a set cannot be played, in words for one line; empty when it can. Checks what a
    file could forge: a rate outside lowestSetRate to highestSetRate, responses longer than
    longestResponseSeconds, values that are not finite, responses not plausibly scaled (no
    sound in front, or any sample beyond 100 times full scale once normalised), delays
    outside a second, and no direction near the horizontal plane to make a ring from. */
std::string problemWith (const MeasuredSet&);
} // namespace gyrix
