#pragma once

#include <vector>

/** A stereo test signal that makes motion easy to hear: a soft chord under short,
    bright noise bursts on every eighth note at 120 BPM. Deterministic. */
struct TestSignal
{
    std::vector<float> left, right;
};

TestSignal makeTestSignal (double sampleRate, double seconds);
