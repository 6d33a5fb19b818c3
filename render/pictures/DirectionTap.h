#pragma once

#include "Head.h"

#include <vector>

/** The direction over a render, for --plot. */
struct DirectionTrace
{
    std::vector<float> seconds, degrees; ///< a reading every fixed step of time
    std::vector<float> metres;           ///< and how far the path has the source then
    std::vector<float> cycleStarts;      ///< times at which a new cycle began
};

/** A head that hands each chunk on to another head and, on the way, notes the direction
    (and the distance along the path) every `step` frames and the frame at which each cycle begins: at the same times whatever
    the host's block size. */
class DirectionTap final : public gyrix::Head
{
public:
    DirectionTap (gyrix::Head& inner, int stepFrames, double sampleRate) : head (inner), step (stepFrames), rate (sampleRate) {}

    void prepare (double sampleRate) override { head.prepare (sampleRate); }
    void reset() noexcept override { head.reset(); }
    void render (gyrix::Frames&, int m, bool stereo, bool monoSafe) noexcept override;
    void clearOverflowedSources (bool stereo) noexcept override { head.clearOverflowedSources (stereo); }

    const DirectionTrace& trace() const noexcept { return readings; }

private:
    gyrix::Head& head;
    const int step;
    const double rate;
    long long frame = 0;
    double lastPosition = 2.0; // above any position: the first frame starts no cycle
    DirectionTrace readings;
};
