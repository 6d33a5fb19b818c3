// What a MIDI head tracker's device may send: arbitrary bytes, the first choosing the
// scheme, read as a stream (running status, real-time bytes, system messages, controllers of
// every number). Nothing may crash, and every turn handed on must be a finite unit
// quaternion.

#include "MidiTrackerForms.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    midiforms::Reader reader (static_cast<midiforms::Scheme> (data[0] % midiforms::numSchemes));
    for (std::size_t i = 1; i < size; ++i)
        if (const auto t = reader.read (data[i]))
        {
            const double norm = static_cast<double> (t->w) * t->w + static_cast<double> (t->x) * t->x + static_cast<double> (t->y) * t->y
                                + static_cast<double> (t->z) * t->z;
            if (! std::isfinite (norm) || std::abs (norm - 1.0) > 1.0e-3)
                std::abort();
        }
    return 0;
}
