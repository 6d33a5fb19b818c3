#include "Readout.h"

#include "Divisions.h"
#include "Shapes.h"

#include "Units.h"

#include <charconv>

namespace
{
const juce::String degreeSign = units::degreeSign();
const juce::String middleDot = juce::String::fromUTF8 ("\xc2\xb7");

/** A tempo as people write it: 120, 97.5, 133.333 (six significant digits at most), with a
    full stop whatever the process's locale (a host may have set a German one). */
juce::String tempoText (double bpm)
{
    char text[32];
    const auto end = std::to_chars (text, text + sizeof (text), bpm, std::chars_format::general, 6).ptr;
    return juce::String (text, static_cast<size_t> (end - text));
}
} // namespace

Readout makeReadout (float angle, const gyrix::Params& p, double hostBpm, double hostBeatsPerBar, bool hostPlaying)
{
    Readout r;
    r.angle = juce::String (juce::roundToInt (angle)) + degreeSign;

    juce::String cycle;
    if (p.sync)
    {
        const auto& table = gyrix::divisions();
        const auto& division = table[static_cast<size_t> (juce::jlimit (0, static_cast<int> (table.size()) - 1, p.division))];
        cycle = juce::String ("CYCLE ") + division.name;
        if (hostBpm > 0.0)
        {
            const double seconds = gyrix::cycleBeats (p.division, hostBeatsPerBar) * 60.0 / hostBpm;
            cycle << "  " << middleDot << "  " << juce::String (seconds, 2) << " s @ " << tempoText (hostBpm) << " BPM";
            r.locked = hostPlaying;
            r.status = hostPlaying ? "LOCKED TO SONG POSITION" : "HOST STOPPED, FREE-RUNNING AT HOST BPM";
        }
        else
        {
            r.status = "NO HOST TEMPO, ASSUMING 120 BPM";
        }
    }
    else
    {
        cycle << "CYCLE " << juce::String (p.rate, 2) << " Hz  =  " << juce::String (1.0 / p.rate, 2) << " s";
        r.status = "FREE RATE, NOT SYNCED";
    }

    r.line1 = juce::String (gyrix::shapeName (p.shape))
              + (p.shape == static_cast<int> (gyrix::Shape::Off) ? juce::String ("   STATIC") : "   " + cycle);
    return r;
}
