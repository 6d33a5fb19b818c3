#include "TestSignal.h"

#include <cmath>
#include <cstdint>

TestSignal makeTestSignal (double sampleRate, double seconds)
{
    const auto n = static_cast<size_t> (std::max (0.0, sampleRate * seconds));
    TestSignal s { std::vector<float> (n), std::vector<float> (n) };

    const double chord[] = { 220.0, 277.18, 329.63, 440.0 };
    const double burstPeriod = 0.25 * sampleRate; // eighth notes at 120 BPM
    uint32_t noise = 0x12345678u;

    for (size_t i = 0; i < n; ++i)
    {
        const double t = static_cast<double> (i) / sampleRate;
        double tone = 0.0;
        for (double f : chord)
            tone += std::sin (6.283185307179586 * f * t);

        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        const double white = static_cast<double> (noise) / 2147483648.0 - 1.0;
        const double sinceBurst = std::fmod (static_cast<double> (i), burstPeriod) / sampleRate;
        const double burst = white * std::exp (-sinceBurst * 40.0);

        const auto v = static_cast<float> (0.06 * tone + 0.35 * burst);
        s.left[i] = v;
        s.right[i] = v;
    }
    return s;
}
