// The live readout under the radar: what it says for each transport situation.

#include "Readout.h"
#include "Shapes.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace
{
// Both literals are two-byte UTF-8 sequences. A juce::String built straight from a char pointer
// expects plain ASCII, so they have to go through fromUTF8.
const juce::String dot = juce::String::fromUTF8 ("\xc2\xb7");
const juce::String degrees = juce::String::fromUTF8 ("\xc2\xb0");

// Fields not named here keep the Params defaults. The default division of 3 is the one the rows
// below expect to read as "1 BAR".
gyrix::Params withShape (gyrix::Shape shape, bool sync = true, int division = 3, float rate = 0.5f)
{
    gyrix::Params p;
    p.shape = static_cast<int> (shape);
    p.sync = sync;
    p.division = division;
    p.rate = rate;
    return p;
}
} // namespace

TEST (Readout, TellsTheCycleAndHowItFollowsTheHost)
{
    struct Case
    {
        // Printed when a check fails, since all rows share the same three expectations.
        const char* what;
        gyrix::Params params;
        double bpm, beatsPerBar;
        bool playing;
        juce::String line1, status;
        bool locked;
    };
    // The seconds are beats per cycle times 60 / bpm: a 4-beat bar at 120 gives 2.00, a 3-beat bar
    // at 90 also 2.00, one beat at 97.5 gives 0.615, shown as 0.62. With bpm 0 the seconds are
    // left out. The rows also fix which status wins: a free rate hides both a missing tempo and a
    // stopped host, and a missing tempo hides a stopped host.
    const Case cases[] = {
        { "static, no tempo yet", withShape (gyrix::Shape::Off), 0, 4, false, "OFF   STATIC", "NO HOST TEMPO, ASSUMING 120 BPM", false },
        { "static, free rate", withShape (gyrix::Shape::Off, false), 120, 4, true, "OFF   STATIC", "FREE RATE, NOT SYNCED", false },
        { "static, locked", withShape (gyrix::Shape::Off), 120, 4, true, "OFF   STATIC", "LOCKED TO SONG POSITION", true },
        { "locked to the song", withShape (gyrix::Shape::Spin), 120, 4, true,
          "SPIN   CYCLE 1 BAR  " + dot + "  2.00 s @ 120 BPM", "LOCKED TO SONG POSITION", true },
        { "host stopped", withShape (gyrix::Shape::Spin), 120, 4, false,
          "SPIN   CYCLE 1 BAR  " + dot + "  2.00 s @ 120 BPM", "HOST STOPPED, FREE-RUNNING AT HOST BPM", false },
        { "no host tempo", withShape (gyrix::Shape::Swing), 0, 4, true, "SWING   CYCLE 1 BAR", "NO HOST TEMPO, ASSUMING 120 BPM", false },
        { "a fractional tempo", withShape (gyrix::Shape::Draw, true, 7), 97.5, 4, true,
          "DRAW   CYCLE 1/4  " + dot + "  0.62 s @ 97.5 BPM", "LOCKED TO SONG POSITION", true },
        { "6/8: a bar of three beats", withShape (gyrix::Shape::Triangle, true, 3), 90, 3, true,
          "TRIANGLE   CYCLE 1 BAR  " + dot + "  2.00 s @ 90 BPM", "LOCKED TO SONG POSITION", true },
        { "a division past the table", withShape (gyrix::Shape::Random, true, 99), 120, 4, true,
          "RANDOM   CYCLE 1/32  " + dot + "  0.06 s @ 120 BPM", "LOCKED TO SONG POSITION", true },
        { "free rate", withShape (gyrix::Shape::PingPong, false, 3, 0.5f), 120, 4, true,
          "PING-PONG   CYCLE 0.50 Hz  =  2.00 s", "FREE RATE, NOT SYNCED", false },
        { "free rate, fast", withShape (gyrix::Shape::Spin, false, 3, 20.0f), 0, 4, false,
          "SPIN   CYCLE 20.00 Hz  =  0.05 s", "FREE RATE, NOT SYNCED", false },
    };
    for (const auto& c : cases)
    {
        const auto r = makeReadout (0.0f, c.params, c.bpm, c.beatsPerBar, c.playing);
        EXPECT_EQ (r.line1, c.line1) << c.what;
        EXPECT_EQ (r.status, c.status) << c.what;
        EXPECT_EQ (r.locked, c.locked) << c.what;
    }
}

TEST (Readout, AngleInWholeDegrees)
{
    struct Case { float angle; const char* expected; };
    // Rounds to the nearest degree, halves up: 237.5 reads 238 and 180.49 reads 180. The rounding
    // comes after any wrapping, so 359.6 reads 360 and not 0.
    const Case cases[] = { { 0.0f, "0" }, { 0.4f, "0" }, { 359.6f, "360" }, { 90.0f, "90" }, { 237.5f, "238" }, { 180.49f, "180" } };
    for (const auto& c : cases)
        EXPECT_EQ (makeReadout (c.angle, {}, 0, 4, false).angle, c.expected + degrees) << c.angle;
}

TEST (Readout, WritesTheTempoWithAFullStopWhateverTheLocale)
{
    // A host may set a German locale, where the C library writes 97,5. Make one.
    const auto folder = juce::File::createTempFile ("locales");
    // createTempFile only picks an unused name, so the directory itself still has to be made.
    ASSERT_TRUE (folder.createDirectory());
    // The path is quoted in case the temporary folder contains spaces. Error text is discarded
    // because the exit status checked next tells enough.
    const auto command = "localedef -i de_DE -f UTF-8 " + folder.getChildFile ("de_DE.UTF-8").getFullPathName().quoted() + " 2>/dev/null";
    ASSERT_EQ (std::system (command.toRawUTF8()), 0) << "localedef could not make a German locale";
    ::setenv ("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);
    // setlocale returns a pointer to storage that a later call may overwrite, so the name is
    // copied before the locale is changed.
    const std::string previous = std::setlocale (LC_NUMERIC, nullptr);
    // LOCPATH has to be set by now, as the C library searches that folder when it loads the
    // locale. Null means it was not found.
    ASSERT_NE (std::setlocale (LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    char c[16];
    // Shows that printf-style formatting really writes a comma here. Without this, the checks
    // below could pass although the locale never took effect.
    std::snprintf (c, sizeof (c), "%g", 97.5);
    EXPECT_STREQ (c, "97,5") << "the locale is in force";

    // The readout has to be built while the German locale is in force. The locale belongs to the
    // whole process, so it is put back before the results are checked.
    const auto readout = makeReadout (0.0f, withShape (gyrix::Shape::Spin, true, 7), 97.5, 4, true);
    std::setlocale (LC_NUMERIC, previous.c_str());
    ::unsetenv ("LOCPATH");
    folder.deleteRecursively();
    EXPECT_TRUE (readout.line1.contains ("@ 97.5 BPM")) << readout.line1;
    // Covers the cycle's seconds as well as the tempo, since both are decimals on the same line.
    EXPECT_FALSE (readout.line1.contains (",")) << readout.line1;
}
