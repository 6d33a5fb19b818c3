// The app's player, driven as a user drives it but with no sound card and no window
// manager: a file plays on a loop through the plug-in, the transport runs at the tempo
// set (so SYNC follows it), the sound card's input stands in when chosen, and the window
// says what plays and that nothing can be heard.

#include "HeadphoneProcessor.h"
#include "PlayerBar.h"
#include "StandaloneHost.h"

#include <gtest/gtest.h>

#include "MessageLoop.h"
#include "OscLoopback.h"

namespace
{
/** A mono WAV of a tone, this long. */
juce::File writeTone (const juce::File& file, double seconds, double rate)
{
    juce::AudioBuffer<float> tone (1, static_cast<int> (seconds * rate));
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, 0.5f * std::sin (static_cast<float> (2.0 * 3.141592653589793 * 440.0 * i / rate)));
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, 1, 24, {}, 0));
    writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    return file;
}

/** Waits for a condition, pumping the message loop, for at most a generous time. */
bool waitFor (const std::function<bool()>& condition)
{
    return testing_support::waitFor ([&] {
        testing_support::deliverMessages (5);
        return condition();
    }, 20.0);
}
} // namespace

TEST (StandaloneHost, PlaysAFileOnALoopAtTheTempoSetWithoutASoundCard)
{
    const juce::TemporaryFile wav (".wav");
    writeTone (wav.getFile(), 0.25, 44100.0); // another rate than the app runs at: changed on the way

    HeadphoneProcessor processor;
    StandaloneHost host (processor, nullptr, false);
    PlayerBar bar (host);
    EXPECT_FALSE (host.hasSoundCard());
    EXPECT_TRUE (bar.statusLine().contains ("no sound card: the motion runs and is shown, nothing is heard")) << bar.statusLine();

    // The clock runs the plug-in while nothing plays: the motion goes on, silently.
    const auto before = host.framesProcessed();
    ASSERT_TRUE (waitFor ([&] { return host.framesProcessed() > before + 4800; })) << "the clock runs the plug-in";
    EXPECT_FALSE (processor.hostPlaying.load());

    host.setTempo (90.0);
    bar.play (wav.getFile());
    ASSERT_TRUE (waitFor ([&] { return processor.hostPlaying.load() && host.lastPeak() > 0.01f; })) << "the file heard through the plug-in";
    EXPECT_EQ (processor.hostBpm.load(), 90.0) << "the plug-in follows the tempo set";
    ASSERT_TRUE (waitFor ([&] { bar.refresh(); return bar.statusLine().startsWith (wav.getFile().getFileName() + ", on a loop"); })) << bar.statusLine();

    // Round to its start, again and again: half a second of a quarter-second file.
    const auto from = host.framesProcessed();
    ASSERT_TRUE (waitFor ([&] { return host.framesProcessed() > from + 24000; }));
    EXPECT_LT (host.filePosition(), static_cast<juce::int64> (0.25 * 48000.0) + 1) << "on a loop";
    EXPECT_GT (host.lastPeak(), 0.01f) << "still heard after the loop came round";

    // Stopped, the file is not heard and the transport stands; the sound card's input is
    // what the plug-in hears when chosen (none here: silence).
    host.setPlaying (false);
    ASSERT_TRUE (waitFor ([&] { return ! processor.hostPlaying.load(); }));
    ASSERT_TRUE (waitFor ([&] { return host.lastPeak() < 1e-3f; })) << "the tail of what played dies away";
    host.setPlaying (true);
    host.setInput (StandaloneHost::Input::soundCard);
    bar.refresh();
    EXPECT_TRUE (bar.statusLine().startsWith ("the sound card's input")) << bar.statusLine();
    ASSERT_TRUE (waitFor ([&] { return host.lastPeak() < 1e-3f; })) << "no sound card, no input";

    // A file it cannot play says so in the window, and what played goes on.
    const juce::TemporaryFile text (".wav");
    text.getFile().replaceWithText ("not audio");
    host.setInput (StandaloneHost::Input::file);
    bar.play (text.getFile());
    ASSERT_TRUE (waitFor ([&] { bar.refresh(); return ! host.isDecoding() && bar.statusLine().contains ("is not a WAV, AIFF or FLAC file"); }))
        << bar.statusLine();
    ASSERT_TRUE (waitFor ([&] { return host.lastPeak() > 0.01f; })) << "the file before plays on";
}
