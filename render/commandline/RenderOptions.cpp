#include "RenderOptions.h"

#include "OutputFile.h"
#include "SofaFile.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
juce::Result fail (const juce::String& message) { return juce::Result::fail (message); }

/** A whole number in [low, high], or nothing. */
std::optional<int> integerIn (const juce::String& text, int low, int high)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("-0123456789") || trimmed.length() > 10)
        return std::nullopt;
    const auto value = trimmed.getLargeIntValue();
    if (value < low || value > high)
        return std::nullopt;
    return static_cast<int> (value);
}

/** Edits (insertions, deletions, changes) from one text to another. */
int editsBetween (const juce::String& a, const juce::String& b)
{
    std::vector<int> row (static_cast<size_t> (b.length() + 1));
    for (int j = 0; j <= b.length(); ++j)
        row[static_cast<size_t> (j)] = j;
    for (int i = 1; i <= a.length(); ++i)
    {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= b.length(); ++j)
        {
            const int above = row[static_cast<size_t> (j)];
            row[static_cast<size_t> (j)] = std::min ({ above + 1, row[static_cast<size_t> (j - 1)] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1) });
            diagonal = above;
        }
    }
    return row[static_cast<size_t> (b.length())];
}

/** The option a misspelt one most likely meant: within two edits, or one it starts. */
juce::String nearestOption (const juce::String& typed)
{
    static const juce::StringArray options { "--help", "--version", "--list", "--stopped", "--float", "--output", "--head", "--state", "--save-state",
                                             "--plot", "--snapshot", "--make-test-signal", "--sofa", "--preset", "--curve", "--set", "--bpm",
                                             "--time-signature", "--start", "--block-size", "--jobs", "--seconds" };
    juce::String best;
    int fewest = 3;
    for (const auto& option : options)
    {
        const int edits = option.startsWith (typed) && typed.length() > 3 ? 1 : editsBetween (typed, option);
        if (edits < fewest)
            fewest = edits, best = option;
    }
    return best;
}
} // namespace

juce::String usageText()
{
    return R"(usage: spindrella-render [options] INPUT -o OUTPUT.wav
       spindrella-render [options] INPUT... -o FOLDER/

Moves each input (WAV, AIFF or FLAC, mono or stereo) around the listener's head as
the Spindrella plug-in does in a host, and writes a stereo file at the input's rate.
An INPUT of - is standard input (WAV or FLAC); -o - writes a WAV stream to standard
output. -- ends the options: what follows are inputs.

Settings, applied in this order:
  --state FILE             start from a saved state (the bytes the plug-in saves)
  --preset NAME            a factory preset, e.g. "OVER SHOULDER"
  --curve NAME             fill the DRAW shape's curve, e.g. SINE
  --set ID=VALUE           set a parameter; repeatable: --set rate=1.5 --set shape=SPIN
                           (choices by name, switches as on/off/true/false/1/0)
  --save-state FILE        also write the resulting state, as the plug-in would save it

The host's transport:
  --bpm N                  tempo in beats per minute (120)
  --time-signature N/D     time signature (4/4)
  --start BEATS            song position of the first sample, in quarter notes (0)
  --stopped                the host is stopped: the motion free-runs at its tempo

The head:
  --head simple            the plug-in's own head model (the default)
  --head measured          measured head-related responses, for headphones: the
                           MIT KEMAR set, or --sofa FILE (AES69 SimpleFreeFieldHRIR).
                           DEPTH, REAR TONE and MONO SAFE do not apply to it: the
                           measured responses carry the head's shadow, its darker
                           rear and its interaural delays. It places sources above
                           and below the plane too: --set elevation=DEGREES (-90 to
                           90), from every direction the set measured; the head
                           model places them on the plane, and refuses it. The set
                           is equalised to its diffuse field, so that what is heard
                           from every direction at once sounds as the input does
                           (--set eq="DIFFUSE FIELD", the default), or played as it
                           was measured (--set eq="AS MEASURED", as a state saved
                           before 1.2.0 plays it). The motion runs along a path:
                           --set distance=METRES (0.2 to 20, the set's own 1.4 by
                           default) path=CIRCLE, ELLIPSE (nearest along ANGLE and
                           behind, reach times as far at the sides) or LINE (a
                           fly-by), reach=1 to 10, tilt=DEGREES (the path's right
                           side raised: 90 loops over the head), doppler=on (the
                           sound takes its time to travel, and bends in pitch). A
                           room round the listener: --set room="VOCAL BOOTH",
                           STUDIO, "LIVING ROOM", CLUB or "CONCERT HALL" (OFF by
                           default), its reflections and tail at roomMix=0 to 200 %
                           of its own level (100); the output goes on until the
                           room's tail has fallen 90 dB
  --sofa FILE              the SOFA file of the measured head

Output:
  -o, --output PATH        the output file: .wav, .flac, .aif or .aiff; a folder when
                           there are several inputs or PATH ends in /
  --float                  32-bit float instead of 24-bit (WAV only; the test signal too)
  --block-size N           samples per processing block, as a host's (512)
  --jobs N                 files rendered at once (all cores)
  --plot FILE.png          draw the direction over time, cycles marked (one input)
  --snapshot FILE.png      draw the plug-in window as it looks for these settings

Other:
  --make-test-signal FILE  write a stereo test signal to try it on (--seconds S, 8)
  --list                   the presets, shapes, divisions, curves and parameters
  --version                the version
  -h, --help               this text

No file is ever written over an input or over another output. Outputs appear only
when complete; a failed or interrupted run leaves nothing behind.
Exit status: 0 done, 1 a render or a write failed, 2 a problem with the command,
128 + the signal when interrupted (130 Ctrl-C, 143 kill, 129 hang-up, 141 a closed
pipe, 131 quit).
)";
}

juce::String versionText()
{
    return juce::String ("spindrella-render ") + SPINDRELLA_RENDER_VERSION + "\n"
           + "Copyright (C) 2026 Kelvaro.\n"
             "License AGPLv3+: GNU Affero General Public License, version 3 or later.\n"
             "This is free software: you are free to change and redistribute it.\n"
             "There is NO WARRANTY, to the extent permitted by law.\n";
}

juce::Result parseCommandLine (const juce::StringArray& args, RenderOptions& o)
{
    o.jobs = juce::SystemStats::getNumCpus();
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    bool optionsEnded = false, outputGiven = false;
    for (int i = 0; i < args.size(); ++i)
    {
        auto arg = args[i];
        if (optionsEnded || ! arg.startsWith ("-") || arg == "-")
        {
            o.inputs.add (arg);
            continue;
        }
        if (arg == "--")
        {
            optionsEnded = true; // what follows are inputs, whatever they look like
            continue;
        }

        // "--name=value" or "--name value"
        juce::String name = arg, inlineValue;
        bool hasInlineValue = false;
        if (arg.startsWith ("--") && arg.containsChar ('='))
        {
            name = arg.upToFirstOccurrenceOf ("=", false, false);
            inlineValue = arg.fromFirstOccurrenceOf ("=", false, false);
            hasInlineValue = true;
        }
        juce::String value;
        auto takeValue = [&] () -> bool {
            if (hasInlineValue)
            {
                value = inlineValue;
                return true;
            }
            if (i + 1 >= args.size())
                return false;
            value = args[++i];
            return true;
        };
        auto needsValue = [&name] { return fail (name + " needs a value (see --help)"); };

        if (name == "-h" || name == "--help")
            o.help = true;
        else if (name == "--version")
            o.version = true;
        else if (name == "--list")
            o.list = true;
        else if (name == "--stopped")
            o.transport.playing = false;
        else if (name == "--float")
            o.floatOutput = true;
        else if (name == "-o" || name == "--output")
        {
            if (! takeValue() || value.isEmpty()) return needsValue();
            if (outputGiven)
                return fail ("-o is given twice (" + o.output.getFullPathName() + " and " + value + "): give one output");
            outputGiven = true;
            o.output = value == "-" ? standardOutputFile() : cwd.getChildFile (value);
            o.outputIsFolder = value.endsWith ("/");
        }
        else if (name == "--head")
        {
            if (! takeValue()) return needsValue();
            if (value != "simple" && value != "measured")
                return fail ("--head is simple or measured (not \"" + value + "\")");
            o.head.measured = value == "measured";
            o.head.chosen = true;
        }
        else if (name == "--state" || name == "--save-state" || name == "--plot" || name == "--snapshot" || name == "--make-test-signal"
                 || name == "--sofa")
        {
            if (! takeValue() || value.isEmpty()) return needsValue();
            const auto file = cwd.getChildFile (value);
            if (name == "--state") o.settings.stateFile = file;
            else if (name == "--save-state") o.saveStateFile = file;
            else if (name == "--plot") o.plotFile = file;
            else if (name == "--snapshot") o.snapshotFile = file;
            else if (name == "--sofa") o.head.sofaFile = file;
            else o.testSignalFile = file;
        }
        else if (name == "--preset" || name == "--curve")
        {
            if (! takeValue() || value.trim().isEmpty()) return fail (name + " needs a name (see --list)");
            (name == "--preset" ? o.settings.preset : o.settings.curve) = value;
        }
        else if (name == "--set")
        {
            if (! takeValue()) return needsValue();
            if (! value.containsChar ('='))
                return fail ("--set takes ID=VALUE, e.g. --set rate=1.5 (not \"" + value + "\")");
            o.settings.overrides.emplace_back (value.upToFirstOccurrenceOf ("=", false, false).trim(),
                                               value.fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (name == "--bpm")
        {
            if (! takeValue()) return needsValue();
            const auto bpm = decimalNumber (value);
            if (! bpm || *bpm < 1.0 || *bpm > 999.0)
                return fail ("--bpm must be a tempo from 1 to 999 (not \"" + value + "\")");
            o.transport.bpm = *bpm;
        }
        else if (name == "--time-signature")
        {
            if (! takeValue()) return needsValue();
            const auto n = integerIn (value.upToFirstOccurrenceOf ("/", false, false), 1, 99);
            const auto d = integerIn (value.fromFirstOccurrenceOf ("/", false, false), 1, 64);
            if (! value.containsChar ('/') || ! n || ! d)
                return fail ("--time-signature takes N/D with N from 1 to 99 and D from 1 to 64, e.g. 6/8 (not \"" + value + "\")");
            o.transport.numerator = *n;
            o.transport.denominator = *d;
        }
        else if (name == "--start")
        {
            if (! takeValue()) return needsValue();
            const auto start = decimalNumber (value);
            if (! start || std::abs (*start) > 1.0e9)
                return fail ("--start must be a song position from -1e9 to 1e9 quarter notes (not \"" + value + "\")");
            o.transport.startBeats = *start;
        }
        else if (name == "--block-size" || name == "--jobs")
        {
            if (! takeValue()) return needsValue();
            const bool block = name == "--block-size";
            const auto n = integerIn (value, 1, block ? 65536 : 256);
            if (! n)
                return fail (name + (block ? " must be from 1 to 65536" : " must be from 1 to 256") + " (not \"" + value + "\")");
            (block ? o.blockSize : o.jobs) = *n;
        }
        else if (name == "--seconds")
        {
            if (! takeValue()) return needsValue();
            const auto seconds = decimalNumber (value);
            if (! seconds || *seconds * 48000.0 < 1.0 || *seconds > 3600.0)
                return fail ("--seconds must be from one sample (1/48000) to 3600 (not \"" + value + "\")");
            o.testSignalSeconds = *seconds;
        }
        else
        {
            const auto nearest = nearestOption (name);
            return fail ("unknown option " + name + (nearest.isNotEmpty() ? "; did you mean " + nearest + "?" : juce::String (" (see --help)")));
        }
    }

    if (o.help || o.list || o.version)
        return juce::Result::ok();

    const bool somethingElseToDo = o.testSignalFile != juce::File() || o.saveStateFile != juce::File() || o.snapshotFile != juce::File();
    if (o.inputs.isEmpty() && ! somethingElseToDo)
        return fail ("no input: give a WAV, AIFF or FLAC file and -o OUTPUT.wav (see --help)");
    if (! o.inputs.isEmpty() && o.output == juce::File())
        return fail ("no output: give -o OUTPUT.wav, or -o FOLDER for several inputs");
    if (o.inputs.size() > 1 && o.plotFile != juce::File())
        return fail ("--plot draws one render: give one input");
    if (o.inputs.isEmpty() && o.plotFile != juce::File())
        return fail ("--plot needs an input to render");
    if (o.head.sofaFile != juce::File() && o.head.chosen && ! o.head.measured)
        return fail ("--sofa is for the measured head: add --head measured");
    return juce::Result::ok();
}
