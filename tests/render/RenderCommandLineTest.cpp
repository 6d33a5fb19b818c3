// spindrella-render as a user runs it: what it writes, what it says, and that a failure
// is one clear line, a non-zero exit and no file left behind.

#include "RenderFixtures.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
struct Run
{
    int exitCode = -1;
    juce::String output; ///< standard output and standard error together
};

Run run (const juce::StringArray& args, const juce::File& workingFolder)
{
    juce::StringArray command { SPINDRELLA_RENDER_BINARY };
    command.addArray (args);
    // The tool resolves relative paths against its working folder; run it from there.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    workingFolder.setAsCurrentWorkingDirectory();
    juce::ChildProcess process;
    Run r;
    if (process.start (command))
    {
        r.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        r.exitCode = static_cast<int> (process.getExitCode());
    }
    previous.setAsCurrentWorkingDirectory();
    return r;
}

/** A folder with a short stereo input, "in.wav". */
struct CommandLineRig
{
    CommandLineRig() { EXPECT_TRUE (writeAudio (scratch.file ("in.wav"), testSignal (48000.0, 1.0), 48000.0)); }
    Run operator() (const juce::StringArray& args) const { return run (args, scratch.folder); }
    ScratchFolder scratch;
};
} // namespace

TEST (RenderCommandLine, BadInputGetsOneClearLineAndLeavesNothingBehind)
{
    CommandLineRig tool;
    ASSERT_TRUE (writeAudio (tool.scratch.file ("three.wav"), testSignal (48000.0, 0.2, 3), 48000.0));
    ASSERT_TRUE (writeAudio (tool.scratch.file ("slow.wav"), testSignal (500.0, 0.5), 500.0));
    ASSERT_TRUE (tool.scratch.file ("text.wav").replaceWithText ("this is not audio"));
    const auto before = tool.scratch.names();

    struct Case { juce::StringArray args; juce::StringArray says; };
    const Case cases[] = {
        { { "missing.wav", "-o", "out.wav" }, { "cannot read", "missing.wav", "no such file" } },
        { { "text.wav", "-o", "out.wav" }, { "cannot read", "not a readable WAV, AIFF or FLAC file" } },
        { { "in.wav", "-o", "out.wav", "--preset", "LOUD" }, { "unknown preset \"LOUD\"; one of: SLOW ORBIT, ROOM SWAY", "PANIC ROOM" } },
        { { "in.wav", "-o", "out.wav", "--curve", "ZIGZAG" }, { "unknown curve \"ZIGZAG\"; one of: FLAT, RAMP UP", "HEARTBEAT" } },
        { { "in.wav", "-o", "out.wav", "--set", "speed=2" }, { "unknown parameter \"speed\"; one of: angle, shape", "monoSafe" } },
        { { "in.wav", "-o", "out.wav", "--set", "rate=25" }, { "rate 25 is out of range: 0.02 to 20 Hz" } },
        { { "in.wav", "-o", "out.wav", "--set", "output=-30" }, { "out of range: -24 to 12 dB" } },
        { { "in.wav", "-o", "out.wav", "--set", "width=wide" }, { "width takes a number from 0 to 180" } },
        { { "in.wav", "-o", "out.wav", "--set", "shape=WOBBLE" }, { "shape cannot be \"WOBBLE\"; one of: OFF, SPIN" } },
        { { "in.wav", "-o", "out.wav", "--set", "sync=maybe" }, { "sync is a switch: on, off" } },
        { { "in.wav", "-o", "out.wav", "--set", "rate" }, { "--set takes ID=VALUE" } },
        { { "in.wav", "-o", "out.wav", "--state", "in.wav" }, { "is not a saved Spindrella state" } },
        { { "three.wav", "-o", "out.wav" }, { "three.wav has 3 channels; Spindrella takes mono or stereo" } },
        { { "slow.wav", "-o", "out.wav" }, { "slow.wav is at 500 Hz; Spindrella runs from 1 kHz to 768 kHz" } },
        { { "in.wav", "-o", "nowhere/out.wav" }, { "cannot write", "no folder" } },
        { { "in.wav", "-o", "in.wav" }, { "would overwrite its input" } },
        { { "in.wav" }, { "no output" } },
        { {}, { "no input" } },
        { { "in.wav", "-o", "out.wav", "--bpm", "fast" }, { "--bpm must be a tempo from 1 to 999" } },
        { { "in.wav", "-o", "out.wav", "--time-signature", "7" }, { "--time-signature takes N/D" } },
        { { "in.wav", "-o", "out.wav", "--block-size", "0" }, { "--block-size must be from 1 to 65536" } },
        { { "in.wav", "-o", "out.wav", "--frobnicate" }, { "unknown option --frobnicate" } },
        { { "in.wav", "missing.wav", "-o", "folder" }, { "missing.wav", "no such file" } },
    };
    for (const auto& c : cases)
    {
        const auto r = tool (c.args);
        const auto what = c.args.joinIntoString (" ");
        EXPECT_EQ (r.exitCode, 2) << what;
        EXPECT_TRUE (r.output.startsWith ("spindrella-render: ")) << what << ": " << r.output;
        EXPECT_EQ (r.output.trimEnd().indexOfChar ('\n'), -1) << what << ": one line";
        for (const auto& text : c.says)
            EXPECT_TRUE (r.output.contains (text)) << what << " should say \"" << text << "\" but said: " << r.output;
        EXPECT_FALSE (tool.scratch.file ("out.wav").exists()) << what;
    }
    auto after = tool.scratch.names();
    after.removeString ("folder"); // created for the several inputs, left empty
    EXPECT_EQ (after.joinIntoString (" "), before.joinIntoString (" ")) << "no output, no temporary file";
}

TEST (RenderCommandLine, WritesWhatWasAskedAndSaysOnlyWhere)
{
    CommandLineRig tool;
    const auto r = tool ({ "in.wav", "-o", "out.wav", "--preset", "HELICOPTER", "--set", "output=-6", "--bpm", "100",
                           "--plot", "plot.png", "--snapshot", "window.png", "--save-state", "state.bin" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    // Not a terminal: no progress bar, only the files written.
    EXPECT_EQ (r.output, tool.scratch.file ("out.wav").getFullPathName() + "\n" + tool.scratch.file ("plot.png").getFullPathName() + "\n"
                             + tool.scratch.file ("window.png").getFullPathName() + "\n");

    EXPECT_EQ (juce::ImageFileFormat::loadFrom (tool.scratch.file ("plot.png")).getBounds(), juce::Rectangle<int> (1000, 420));
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (tool.scratch.file ("window.png")).getBounds(), juce::Rectangle<int> (860, 600));

    // The saved state is the plug-in's own format, and stands in for the settings.
    juce::MemoryBlock state;
    ASSERT_TRUE (tool.scratch.file ("state.bin").loadFileAsData (state));
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("preset"), "-1") << "HELICOPTER, then edited";
    ASSERT_EQ (tool ({ "in.wav", "-o", "again.wav", "--state", "state.bin", "--bpm", "100" }).exitCode, 0);
    juce::MemoryBlock first, again;
    ASSERT_TRUE (tool.scratch.file ("out.wav").loadFileAsData (first));
    ASSERT_TRUE (tool.scratch.file ("again.wav").loadFileAsData (again));
    EXPECT_TRUE (first == again);
}

TEST (RenderCommandLine, SeveralInputsGoToAFolderAsSingleRendersWould)
{
    CommandLineRig tool;
    ASSERT_TRUE (writeAudio (tool.scratch.file ("mono.aiff"), testSignal (44100.0, 0.7, 1), 44100.0));
    ASSERT_TRUE (writeAudio (tool.scratch.file ("other.flac"), testSignal (96000.0, 0.4), 96000.0));
    const auto r = tool ({ "in.wav", "mono.aiff", "other.flac", "-o", "renders", "--jobs", "3", "--set", "shape=RANDOM", "--float" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    for (const auto* name : { "in", "mono", "other" })
    {
        const auto file = tool.scratch.file ("renders").getChildFile (juce::String (name) + ".wav");
        ASSERT_TRUE (file.existsAsFile()) << name;
        const auto input = tool.scratch.folder.findChildFiles (juce::File::findFiles, false, juce::String (name) + ".*")[0];
        ASSERT_EQ (tool ({ input.getFileName(), "-o", "single.wav", "--set", "shape=RANDOM", "--float" }).exitCode, 0);
        EXPECT_EQ (largestDifference (readAudio (file), readAudio (tool.scratch.file ("single.wav"))), 0.0f) << name;
    }
}

TEST (RenderCommandLine, ListsEveryNameItAccepts)
{
    CommandLineRig tool;
    const auto r = tool ({ "--list" });
    ASSERT_EQ (r.exitCode, 0);
    for (const auto* name : { "SLOW ORBIT", "PANIC ROOM", "PING-PONG", "8 BARS", "1/32", "STAIRS x8", "HEARTBEAT", "rearTone", "monoSafe" })
        EXPECT_TRUE (r.output.contains (name)) << name;
    EXPECT_TRUE (r.output.contains (juce::String::fromUTF8 ("0.02 to 20 Hz"))) << r.output;

    const auto help = tool ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.startsWith ("usage: spindrella-render"));
}
