// spindrella-render as a user runs it: what it writes, what it says, and that a failure
// is one clear line, a non-zero exit and no file left behind.

#include "RenderFixtures.h"

#include "CurveGenerators.h"
#include "HeadphoneProcessor.h"
#include "ImageComparison.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "Presets.h"
#include "KeptSetCache.h"
#include "MeasuredHead.h"
#include "SofaFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <FLAC/stream_decoder.h>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define SPINDRELLA_SANITIZED_RENDERER 1 // its runtime needs descriptors of its own
 #endif
#endif

namespace
{
struct Run
{
    int exitCode = -1;
    juce::String output; ///< standard output and standard error together
};

/** Runs a command from a folder: the tool resolves relative paths against it. */
Run runCommand (const juce::StringArray& command, const juce::File& workingFolder)
{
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

/** A frame of a FLAC file: where it begins in the bytes, and its first sample. */
struct FlacFrame
{
    size_t offset;
    juce::int64 sample;
};

/** The frames of a FLAC file, as libFLAC finds them. */
std::vector<FlacFrame> flacFrames (const juce::MemoryBlock& file)
{
    struct Walk
    {
        const juce::MemoryBlock& bytes;
        size_t at = 0;
        FLAC__StreamDecoder* decoder = nullptr;
        std::vector<FlacFrame> offsets;
        FLAC__uint64 lastEnd = 0;
    } walk { file };
    walk.decoder = FLAC__stream_decoder_new();
    const auto read = [] (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data) {
        auto& w = *static_cast<Walk*> (data);
        *bytes = std::min (*bytes, w.bytes.getSize() - w.at);
        std::memcpy (buffer, static_cast<const char*> (w.bytes.getData()) + w.at, *bytes);
        w.at += *bytes;
        return *bytes > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    };
    const auto write = [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[], void* data) {
        auto& w = *static_cast<Walk*> (data);
        w.offsets.push_back ({ static_cast<size_t> (w.lastEnd), static_cast<juce::int64> (frame->header.number.sample_number) });
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    const auto tell = [] (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* data) {
        *offset = static_cast<Walk*> (data)->at; // libFLAC takes off what it holds unread
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    };
    const auto error = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};
    FLAC__stream_decoder_init_stream (walk.decoder, read, nullptr, tell, nullptr, nullptr, write, nullptr, error, &walk);
    FLAC__stream_decoder_process_until_end_of_metadata (walk.decoder);
    FLAC__stream_decoder_get_decode_position (walk.decoder, &walk.lastEnd);
    while (FLAC__stream_decoder_get_state (walk.decoder) < FLAC__STREAM_DECODER_END_OF_STREAM && FLAC__stream_decoder_process_single (walk.decoder))
        FLAC__stream_decoder_get_decode_position (walk.decoder, &walk.lastEnd);
    FLAC__stream_decoder_delete (walk.decoder);
    return walk.offsets;
}

Run run (const juce::StringArray& args, const juce::File& workingFolder)
{
    juce::StringArray command { SPINDRELLA_RENDER_BINARY };
    command.addArray (args);
    return runCommand (command, workingFolder);
}

/** The tool under a file-size limit (in 1024-byte blocks), as `ulimit -f` sets it. */
Run runWithFileSizeLimit (int blocks, const juce::StringArray& args, const juce::File& workingFolder)
{
    juce::StringArray quoted;
    for (const auto& a : args)
        quoted.add (a.quoted ('\''));
    return runCommand ({ "/bin/sh", "-c", "ulimit -f " + juce::String (blocks) + " && exec " + juce::String (SPINDRELLA_RENDER_BINARY).quoted ('\'')
                                         + " " + quoted.joinIntoString (" ") },
                workingFolder);
}

/** A folder with a short stereo input, "in.wav". */
struct CommandLineRig
{
    CommandLineRig() { EXPECT_TRUE (writeAudio (scratch.file ("in.wav"), testSignal (48000.0, 1.0), 48000.0)); }
    Run operator() (const juce::StringArray& args) const { return run (args, scratch.folder); }
    ScratchFolder scratch;
};

/** Checks a failed run: its status, one line naming the problem, and the folder as it was. */
void expectCleanFailure (const Run& r, int status, const juce::StringArray& says, const juce::StringArray& namesBefore,
                         const ScratchFolder& scratch, const juce::String& what)
{
    EXPECT_EQ (r.exitCode, status) << what << ": " << r.output;
    EXPECT_TRUE (r.output.startsWith ("spindrella-render: ")) << what << ": " << r.output;
    EXPECT_EQ (r.output.trimEnd().indexOfChar ('\n'), -1) << what << ": one line, not " << r.output;
    for (const auto& text : says)
        EXPECT_TRUE (r.output.contains (text)) << what << " should say \"" << text << "\" but said: " << r.output;
    EXPECT_EQ (scratch.names().joinIntoString (" "), namesBefore.joinIntoString (" ")) << what << ": nothing written, nothing left";
}

/** A kept entry's bytes with the checksum it ends with made to fit what comes before. */
juce::MemoryBlock withChecksum (juce::MemoryBlock entry)
{
    const auto body = entry.getSize() - 4;
    const auto sum = juce::ByteOrder::swapIfBigEndian (
        static_cast<juce::uint32> (::crc32_z (::crc32_z (0, nullptr, 0), static_cast<const Bytef*> (entry.getData()), body)));
    entry.copyFrom (&sum, static_cast<int> (body), 4);
    return entry;
}

/** Where an AIFF file's chunk begins (its name), or -1. */
int aiffChunk (const juce::MemoryBlock& aiff, const char* name)
{
    for (size_t at = 12; at + 8 <= aiff.getSize();)
    {
        const auto* h = static_cast<const unsigned char*> (aiff.getData()) + at;
        if (std::memcmp (h, name, 4) == 0)
            return static_cast<int> (at);
        at += 8 + ((juce::ByteOrder::bigEndianInt (h + 4) + 1u) & ~1u);
    }
    return -1;
}

/** An AIFF-C file of one compression type, mono at 8 kHz, its sample data as given. */
std::string aifcHeader (const char* type, juce::uint32 frames, int bits, const std::string& data)
{
    juce::MemoryOutputStream out;
    const auto chunk = [&out] (const char* name, const juce::MemoryBlock& body) {
        out.write (name, 4);
        out.writeIntBigEndian (static_cast<int> (body.getSize()));
        out << body;
        if ((body.getSize() & 1) != 0)
            out.writeByte (0);
    };
    juce::MemoryOutputStream comm;
    comm.writeShortBigEndian (1);
    comm.writeIntBigEndian (static_cast<int> (frames));
    comm.writeShortBigEndian (static_cast<short> (bits));
    const unsigned char rate8000[10] = { 0x40, 0x0b, 0xfa, 0, 0, 0, 0, 0, 0, 0 };
    comm.write (rate8000, 10);
    comm.write (type, 4);
    comm.writeByte (0);
    comm.writeByte (0); // an empty name, padded
    juce::MemoryOutputStream ssnd;
    ssnd.writeIntBigEndian (0);
    ssnd.writeIntBigEndian (0);
    ssnd.write (data.data(), data.size());
    out.write ("FORM\0\0\0\0AIFC", 12);
    chunk ("COMM", comm.getMemoryBlock());
    chunk ("SSND", ssnd.getMemoryBlock());
    auto bytes = out.getMemoryBlock();
    const auto size = juce::ByteOrder::swapIfLittleEndian (static_cast<juce::uint32> (bytes.getSize() - 8));
    bytes.copyFrom (&size, 4, 4);
    return std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
}

/** Writes bytes to a file in the folder. */
void writeBytes (const ScratchFolder& scratch, const char* name, const std::string& bytes)
{
    ASSERT_TRUE (scratch.file (name).replaceWithData (bytes.data(), bytes.size()));
}
} // namespace

TEST (RenderCommandLine, BadInputGetsOneClearLineAndLeavesNothingBehind)
{
    CommandLineRig tool;
    ASSERT_TRUE (writeAudio (tool.scratch.file ("three.wav"), testSignal (48000.0, 0.2, 3), 48000.0));
    ASSERT_TRUE (writeAudio (tool.scratch.file ("slow.wav"), testSignal (500.0, 0.5), 500.0));
    ASSERT_TRUE (tool.scratch.file ("text.wav").replaceWithText ("this is not audio"));
    ASSERT_TRUE (tool.scratch.file ("in.wav").createSymbolicLink (tool.scratch.file ("link.wav"), false));
    ASSERT_EQ (::link (tool.scratch.file ("in.wav").getFullPathName().toRawUTF8(), tool.scratch.file ("hard.wav").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::mkfifo (tool.scratch.file ("fifo.wav").getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_TRUE (tool.scratch.file ("folder").createDirectory());
    ASSERT_TRUE (tool.scratch.file ("other").createDirectory());
    ASSERT_TRUE (tool.scratch.file ("in.wav").copyFileTo (tool.scratch.file ("other/in.wav")));
    // States the plug-in refuses: one the framework's parser once looped on forever, one
    // with another root, one cut short, one that is not UTF-8, and the bare header.
    using namespace std::string_literals;
    writeBytes (tool.scratch, "looping.state", "VC2!\x40\x00\x00\x00<SPINDRELLA preset=\"3\">x<?p?>y</SPINDRELLA>\0"s);
    writeBytes (tool.scratch, "foreign.state", "VC2!\x14\x00\x00\x00<OTHER preset=\"3\"/>\0"s);
    writeBytes (tool.scratch, "cut.state", "VC2!\x40\x00\x00\x00<SPINDRELLA pre"s);
    writeBytes (tool.scratch, "latin1.state", "VC2!\x1a\x00\x00\x00<SPINDRELLA n=\"\xe9t\xe9\"/>\0"s);
    writeBytes (tool.scratch, "header.state", "VC2!\x00\x00\x00\x00"s);
    // A state nested fifty thousand deep, which once overflowed the stack in the parser.
    {
        const auto nesting = "<SPINDRELLA>" + juce::String::repeatedString ("<a>", 50000) + juce::String::repeatedString ("</a>", 50000) + "</SPINDRELLA>";
        juce::MemoryOutputStream state;
        state.write ("VC2!", 4);
        state.writeInt (static_cast<int> (nesting.length() + 1));
        state << nesting;
        state.writeByte (0);
        writeBytes (tool.scratch, "nested.state", std::string (static_cast<const char*> (state.getData()), state.getDataSize()));
    }
    // WAV headers that are no mono or stereo audio it can read: 65535 channels, IMA ADPCM.
    const auto wavHeader = [] (int tag, int channels, int blockAlign, int bits) {
        juce::MemoryOutputStream out;
        out.write ("RIFF\x2c\x04\0\0WAVEfmt \x10\0\0\0", 20);
        out.writeShort (static_cast<short> (tag));
        out.writeShort (static_cast<short> (channels));
        out.writeInt (48000);
        out.writeInt (48000 * blockAlign);
        out.writeShort (static_cast<short> (blockAlign));
        out.writeShort (static_cast<short> (bits));
        out.write ("data\0\x04\0\0", 8);
        out.writeRepeatedByte (0, 1024);
        return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
    };
    writeBytes (tool.scratch, "many.wav", wavHeader (1, 65535, 4, 16));
    writeBytes (tool.scratch, "adpcm.wav", wavHeader (0x11, 2, 2048, 4));
    // Headers whose fields contradict each other: no one way to read the data.
    writeBytes (tool.scratch, "align5.wav", wavHeader (1, 1, 5, 24));
    writeBytes (tool.scratch, "align1.wav", wavHeader (1, 1, 1, 16));
    writeBytes (tool.scratch, "alaw16.wav", wavHeader (6, 1, 2, 16));
    {
        // AIFF sample sizes no AIFF has, and an AIFF-C encoding it does not read.
        ASSERT_TRUE (writeAudio (tool.scratch.file ("sized.aiff"), testSignal (48000.0, 0.1), 48000.0, 16));
        juce::MemoryBlock aiff;
        ASSERT_TRUE (tool.scratch.file ("sized.aiff").loadFileAsData (aiff));
        const auto comm = aiffChunk (aiff, "COMM");
        ASSERT_GT (comm, 0);
        for (const auto& [name, bits] : { std::pair ("bits0.aiff", 0), std::pair ("bits33.aiff", 33) })
        {
            auto sized = aiff;
            sized[comm + 14] = static_cast<char> (bits >> 8);
            sized[comm + 15] = static_cast<char> (bits & 0xff);
            writeBytes (tool.scratch, name, std::string (static_cast<const char*> (sized.getData()), sized.getSize()));
        }
        writeBytes (tool.scratch, "ima4.aifc", aifcHeader ("ima4", 1, 16, std::string (34 * 8, '\0')));
        ASSERT_TRUE (tool.scratch.file ("sized.aiff").deleteFile());
    }
    // Where a set cannot be: a folder, a FIFO nobody writes to, a loop of links.
    ASSERT_TRUE (tool.scratch.file ("folder.sofa").createDirectory());
    ASSERT_EQ (::mkfifo (tool.scratch.file ("fifo.sofa").getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_TRUE (tool.scratch.file ("loop2").createSymbolicLink (tool.scratch.file ("loop1"), false));
    ASSERT_TRUE (tool.scratch.file ("loop1").createSymbolicLink (tool.scratch.file ("loop2"), false));
    {
        // A SOFA file of another convention: the default set with its convention renamed.
        juce::MemoryBlock set;
        ASSERT_TRUE (juce::File (gyrix::defaultSofaFile).loadFileAsData (set));
        std::string bytes (static_cast<const char*> (set.getData()), set.getSize());
        const auto at = bytes.find ("SimpleFreeFieldHRIR");
        ASSERT_NE (at, std::string::npos);
        bytes.replace (at, 19, "SimpleFreeFieldHRTF");
        writeBytes (tool.scratch, "other.sofa", bytes);
    }
    const auto before = tool.scratch.names();

    // A row may run the tool with its standard streams redirected by the shell.
    struct Case { juce::StringArray args; juce::StringArray says; const char* redirect = nullptr; int status = 2; };
    const Case cases[] = {
        { { "missing.wav", "-o", "out.wav" }, { "cannot read", "missing.wav", "no such file" } },
        { { "align5.wav", "-o", "out.wav" }, { "cannot read", "align5.wav: its block align (5 bytes) does not hold 1 channel of 24-bit samples" } },
        { { "align1.wav", "-o", "out.wav" }, { "cannot read", "align1.wav: its block align (1 byte) does not hold 1 channel of 16-bit samples" } },
        { { "alaw16.wav", "-o", "out.wav" }, { "alaw16.wav: it is in A-law (format 0x0006), which has 8-bit samples, but its header says 16 bits" } },
        { { "bits0.aiff", "-o", "out.wav" }, { "cannot read", "bits0.aiff: its COMM chunk says 0 bits per sample; PCM has 1 to 32" } },
        { { "bits33.aiff", "-o", "out.wav" }, { "cannot read", "bits33.aiff: its COMM chunk says 33 bits per sample" } },
        { { "ima4.aifc", "-o", "out.wav" }, { "ima4.aifc is an AIFF-C file in IMA 4:1 ADPCM ('ima4'), which Spindrella cannot read" } },
        { { "in.wav", "-o", "out.wav", "--head", "measured", "--sofa", "folder.sofa" }, { "cannot read", "folder.sofa: it is a folder" } },
        { { "in.wav", "-o", "out.wav", "--head", "measured", "--sofa", "fifo.sofa" }, { "fifo.sofa: not a regular file; a set is read from a file" } },
        { { "in.wav", "-o", "out.wav", "--head", "measured", "--sofa", "loop1" }, { "loop1: Too many levels of symbolic links" } },
        { { "in.wav", "-o", "loop1/out.wav" }, { "cannot write", "loop1/out.wav: Too many levels of symbolic links" } },
        { { "in.wav", "-o", "loop1/" }, { "cannot write into", "loop1: Too many levels of symbolic links" } },
        { { "-", "-o", "out.wav" }, { "cannot read standard input: Bad file descriptor" }, "<&-" },
        { { "in.wav", "-o", "-" }, { "cannot write standard output: Bad file descriptor" }, ">&-" },
        { { "in.wav", "-o", "-" }, { "cannot write standard output: No space left on device" }, ">/dev/full", 1 },
        { { "folder", "-o", "out.wav" }, { "cannot read", "folder: it is a folder" } },
        { { "many.wav", "-o", "out.wav" }, { "many.wav has 65535 channels; Spindrella takes mono or stereo" } },
        { { "adpcm.wav", "-o", "out.wav" }, { "adpcm.wav is a WAV file in IMA ADPCM (format 0x0011), which Spindrella cannot read" } },
        { { "in.wav", "-o", "out.wav", "--state", "nested.state" }, { "nested.state is not a saved Spindrella state" } },
        { { "in.wav", "-o", "out.wav", "--state", "/dev/zero" }, { "/dev/zero is not a saved Spindrella state: larger than" } },
        { { "in.wav", "-o", "out.wav", "--state", "folder" }, { "cannot read the state", "folder: it is a folder" } },
        { { "in.wav", "-o", "out.wav", "--preset", "" }, { "--preset needs a name" } },
        { { "in.wav", "-o", "out.wav", "--curve", "" }, { "--curve needs a name" } },
        { { "in.wav", "-o", "a.wav", "-o", "b.wav" }, { "-o is given twice" } },
        { { "in.wav", "in.wav", "-o", "out.wav" }, { "several inputs render into a folder", "out.wav names an audio file; give a folder, e.g. -o out/" } },
        { { "-", "-", "-o", "out/" }, { "standard input (-) is given as an input twice" } },
        { { "in.wav", "other/in.wav", "-o", "-" }, { "-o - writes one render to standard output: give one input" } },
        { { "in.wav", "-o", "out.wav", "--set", "rate=0x10" }, { "rate takes a number from 0.02 to 20 Hz (not \"0x10\")" } },
        { { "in.wav", "-o", "out.wav", "--start", "1e15" }, { "--start must be a song position from -1e9 to 1e9 quarter notes" } },
        { { "in.wav", "-o", "out.wav", "--time-signature", "1000/4" }, { "with N from 1 to 99 and D from 1 to 64" } },
        { { "--make-test-signal", "t.wav", "--seconds", "1e-9" }, { "--seconds must be from one sample (1/48000) to 3600" } },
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
        { { "in.wav", "-o", "out.wav", "--state", "in.wav" }, { "in.wav is not a saved Spindrella state" } },
        { { "in.wav", "-o", "out.wav", "--state", "looping.state" }, { "looping.state is not a saved Spindrella state" } },
        { { "in.wav", "-o", "out.wav", "--state", "foreign.state" }, { "foreign.state is not a saved Spindrella state" } },
        { { "in.wav", "-o", "out.wav", "--state", "cut.state" }, { "cut.state is not a saved Spindrella state" } },
        { { "in.wav", "-o", "out.wav", "--state", "latin1.state" }, { "latin1.state is not a saved Spindrella state" } },
        { { "in.wav", "-o", "out.wav", "--state", "header.state" }, { "header.state is not a saved Spindrella state" } },
        { { "--save-state", "looping.state", "--state", "looping.state" }, { "looping.state is not a saved Spindrella state" } },
        { { "in.wav", "-o", "out.wav", "--save-state", "in.wav" }, { "--save-state", "would overwrite the input", "in.wav" } },
        { { "in.wav", "-o", "out.wav", "--plot", "in.wav" }, { "--plot", "would overwrite the input" } },
        { { "in.wav", "-o", "out.wav", "--plot", "out.wav" }, { "the render of in.wav to", "--plot", "are the same file" } },
        { { "in.wav", "-o", "out.wav", "--snapshot", "./out.wav" }, { "--snapshot", "are the same file" } },
        { { "in.wav", "-o", "out.wav", "--save-state", "s.bin", "--state", "s.bin" }, { "cannot read the state", "s.bin" } },
        { { "in.wav", "-o", "link.wav" }, { "the render of in.wav to", "link.wav would overwrite the input", "in.wav" } },
        { { "hard.wav", "-o", "in.wav" }, { "the render of hard.wav to", "would overwrite the input", "hard.wav" } },
        { { "in.wav", "-o", "out.wav", "--make-test-signal", "in.wav" }, { "--make-test-signal", "in.wav: the file exists, and a test signal never replaces a file" } },
        { { "in.wav", "./in.wav", "-o", "folder" }, { "/in.wav is given twice as an input (also as in.wav): give each input once" } },
        { { "in.wav", "-o", "out.wav", "--prest", "SLOW ORBIT" }, { "unknown option --prest; did you mean --preset?" } },
        { { "in.wav", "-o", "out.wav", "--plto", "p.png" }, { "unknown option --plto; did you mean --plot?" } },
        { { "in.wav", "-o", "out.mp3" }, { "cannot write", "out.mp3", "the extension names no format it writes" } },
        { { "in.wav", "-o", "out.flac", "--float" }, { "out.flac as 32-bit float", "write .wav for --float" } },
        { { "in.wav", "-o", "fifo.wav" }, { "cannot write", "fifo.wav", "not a regular file" } },
        { { "in.wav", "-o", "in.wav/" }, { "cannot write into", "in.wav", "it is a file, not a folder" } },
        { { "in.wav", "-o", "out.wav", "--head", "measured", "--sofa", "missing.sofa" }, { "cannot read", "missing.sofa", "no such file" } },
        { { "in.wav", "-o", "out.wav", "--head", "measured", "--sofa", "text.wav" }, { "cannot read", "text.wav", "not a SOFA file" } },
        { { "in.wav", "-o", "out.wav", "--head", "measured", "--sofa", "other.sofa" }, { "other.sofa holds SimpleFreeFieldHRTF" } },
        { { "in.wav", "-o", "out.wav", "--head", "robot" }, { "--head is simple or measured" } },
        { { "in.wav", "-o", "out.wav", "--set", "elevation=30" }, { "elevation is for the measured head (--head measured): the head model places sources on the plane" } },
        { { "in.wav", "-o", "out.wav", "--head", "measured", "--set", "elevation=100" }, { "elevation 100 is out of range: -90 to 90" } },
        { { "in.wav", "-o", "out.wav", "--sofa", "other.sofa" }, { "--sofa is for the measured head" } },
        { { "three.wav", "-o", "out.wav" }, { "three.wav has 3 channels; Spindrella takes mono or stereo" } },
        { { "slow.wav", "-o", "out.wav" }, { "slow.wav is at 500 Hz; Spindrella runs from 1 kHz to 768 kHz" } },
        { { "in.wav", "-o", "nowhere/out.wav" }, { "cannot write", "no folder" } },
        { { "in.wav", "-o", "in.wav" }, { "the render of in.wav to", "would overwrite the input" } },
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
        juce::StringArray command { SPINDRELLA_RENDER_BINARY };
        if (c.redirect != nullptr)
            command = { "sh", "-c", juce::String ("exec \"$0\" \"$@\" ") + c.redirect, SPINDRELLA_RENDER_BINARY };
        command.addArray (c.args);
        const auto r = runCommand (command, tool.scratch.folder);
        const auto what = c.args.joinIntoString (" ") + (c.redirect != nullptr ? juce::String (" ") + c.redirect : juce::String());
        EXPECT_EQ (r.exitCode, c.status) << what;
        EXPECT_TRUE (r.output.startsWith ("spindrella-render: ")) << what << ": " << r.output;
        EXPECT_EQ (r.output.trimEnd().indexOfChar ('\n'), -1) << what << ": one line";
        for (const auto& text : c.says)
            EXPECT_TRUE (r.output.contains (text)) << what << " should say \"" << text << "\" but said: " << r.output;
        EXPECT_FALSE (tool.scratch.file ("out.wav").exists()) << what;
    }
    EXPECT_EQ (tool.scratch.names().joinIntoString (" "), before.joinIntoString (" ")) << "no output, no temporary file";
    EXPECT_EQ (tool.scratch.file ("folder").getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
}

namespace
{
/** A cause only the system knows, met by running the tool inside a wrapper that makes it.
    Containers and chroots may refuse a wrapper (no mount namespace, no user switch), so
    each row first probes that its wrapper does here what it claims, and is skipped, with
    the reason, where it does not. */
struct SystemCause
{
    const char* name;
    juce::StringArray args;
    juce::StringArray says;
    int status;
    /** The wrapper for a scratch folder; empty runs the tool as it is. */
    juce::StringArray (*wrapper) (const juce::File& folder);
    /** Empty where the wrapper works here, else why the row cannot run. */
    juce::String (*probe) (const juce::StringArray& wrapper, const juce::File& folder);
};

bool isRoot() { return ::geteuid() == 0; }

juce::StringArray withCommand (juce::StringArray wrapper, const juce::StringArray& command)
{
    wrapper.addArray (command);
    return wrapper;
}

/** As root the tool runs as nobody, for whom a file of mode 0 is closed; anyone else meets it as they are. */
juce::StringArray asSomeoneElse (const juce::File&)
{
    if (! isRoot())
        return {};
    return { "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups" };
}

juce::String probeSomeoneElse (const juce::StringArray& wrapper, const juce::File& folder)
{
    if (wrapper.isEmpty())
        return {};
    // The switch must happen, and the tool must be reachable by the user it switches to.
    const auto r = runCommand (withCommand (wrapper, { "sh", "-c", "id -u && exec \"$0\" --version", SPINDRELLA_RENDER_BINARY }), folder);
    if (r.output.startsWith ("65534")) // switched
        return r.exitCode == 0 ? juce::String()
                               : "nobody cannot run the tool where it is built (in a folder nobody may enter, such as /root): "
                                     + r.output.fromFirstOccurrenceOf ("\n", false, false).trim().upToFirstOccurrenceOf ("\n", false, false);
    return "running the tool as nobody (setpriv) failed here: " + r.output.trim().upToFirstOccurrenceOf ("\n", false, false);
}

/** The scratch folder bound read-only over itself, in a mount namespace of the tool's own. */
juce::StringArray onReadOnlyFolder (const juce::File& folder)
{
    return { "unshare", "-m", "sh", "-c",
             "mount --bind \"$0\" \"$0\" && mount -o remount,ro,bind \"$0\" \"$0\" && exec \"$@\"",
             folder.getFullPathName() };
}

juce::String probeReadOnlyFolder (const juce::StringArray& wrapper, const juce::File& folder)
{
    if (! isRoot())
        return "only root can mount a folder read-only";
    const auto probe = folder.getChildFile (".probe");
    const auto r = runCommand (withCommand (wrapper, { "touch", probe.getFullPathName() }), folder);
    const bool refused = r.exitCode != 0 && r.output.contains ("Read-only file system") && ! probe.exists();
    probe.deleteFile();
    if (refused)
        return {};
    return "no read-only mount here (unshare -m and mount, as in a chroot or a container without the right to mount): "
         + (r.exitCode == 0 ? juce::String ("the folder stayed writable") : r.output.trim().upToFirstOccurrenceOf ("\n", false, false));
}

/** Six descriptors, after closing what the test runner leaves open: the input opens, the output cannot. */
juce::StringArray withFewDescriptors (const juce::File&)
{
    return { "bash", "-c", "for fd in $(ls /proc/$$/fd); do [ $fd -gt 2 ] && eval \"exec $fd>&-\"; done; ulimit -n 6 && exec \"$@\"", "bash" };
}

juce::String probeFewDescriptors (const juce::StringArray& wrapper, const juce::File& folder)
{
   #if SPINDRELLA_SANITIZED_RENDERER
    juce::ignoreUnused (wrapper, folder);
    return "the sanitizer's runtime opens pipes of its own, and reads failing ones as bad memory";
   #else
    const auto r = runCommand (withCommand (wrapper, { "sh", "-c", "ulimit -n" }), folder);
    if (r.exitCode == 0 && r.output.trim() == "6")
        return {};
    return "no descriptor limit of 6 here: " + r.output.trim().upToFirstOccurrenceOf ("\n", false, false);
   #endif
}

const SystemCause systemCauses[] = {
    { "PermissionDenied", { "locked.wav", "-o", "out.wav" }, { "cannot read", "locked.wav: Permission denied" }, 2, asSomeoneElse, probeSomeoneElse },
    { "ReadOnlyFileSystem", { "in.wav", "-o", "out.wav" }, { "cannot write", "out.wav: Read-only file system" }, 2, onReadOnlyFolder, probeReadOnlyFolder },
    { "TooManyOpenFiles", { "in.wav", "-o", "out.wav" }, { "cannot write", "out.wav: Too many open files" }, 1, withFewDescriptors, probeFewDescriptors },
};

void PrintTo (const SystemCause& c, std::ostream* out) { *out << c.name; }

class SystemCauseRow : public ::testing::TestWithParam<SystemCause> {};
} // namespace

/** Causes only the system knows are named in its words, and leave nothing behind. */
TEST_P (SystemCauseRow, IsNamedInTheSystemsWords)
{
    const auto& c = GetParam();
    CommandLineRig tool;
    ASSERT_TRUE (tool.scratch.file ("in.wav").copyFileTo (tool.scratch.file ("locked.wav")));
    ASSERT_EQ (::chmod (tool.scratch.file ("locked.wav").getFullPathName().toRawUTF8(), 0), 0);
    const auto before = tool.scratch.names();

    const auto wrapper = c.wrapper (tool.scratch.folder);
    if (const auto why = c.probe (wrapper, tool.scratch.folder); why.isNotEmpty())
        GTEST_SKIP() << c.name << ": " << why;
    ASSERT_EQ (tool.scratch.names(), before) << "the probe leaves nothing";

    const auto r = runCommand (withCommand (wrapper, withCommand ({ SPINDRELLA_RENDER_BINARY }, c.args)), tool.scratch.folder);
    expectCleanFailure (r, c.status, c.says, before, tool.scratch, wrapper.joinIntoString (" ") + " " + c.args.joinIntoString (" "));
}

INSTANTIATE_TEST_SUITE_P (RenderCommandLine, SystemCauseRow, ::testing::ValuesIn (systemCauses),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (RenderCommandLine, AFailedWriteAtAnyPointIsAnErrorAndLeavesNothing)
{
    CommandLineRig tool;
    ASSERT_EQ (tool ({ "in.wav", "-o", "whole.wav" }).exitCode, 0);
    ASSERT_EQ (tool ({ "in.wav", "-o", "whole.flac" }).exitCode, 0);
    const auto wavBlocks = static_cast<int> ((tool.scratch.file ("whole.wav").getSize() - 1) / 1024);
    const auto flacBlocks = static_cast<int> ((tool.scratch.file ("whole.flac").getSize() - 1) / 1024);
    const auto before = tool.scratch.names();

    // A file-size limit stops a write where it falls: in the first chunk, or in the last
    // chunk, one block short of the whole file.
    struct Case { int blocks; juce::StringArray args; const char* says; };
    const Case cases[] = {
        { 1, { "in.wav", "-o", "out.wav" }, "cannot write" },
        { wavBlocks, { "in.wav", "-o", "out.wav" }, "cannot write" },
        { flacBlocks, { "in.wav", "-o", "out.flac" }, "cannot write" },
        { 1, { "in.wav", "-o", "out.wav", "--float" }, "cannot write" },
        { 1, { "--make-test-signal", "signal.wav", "--seconds", "2" }, "cannot write" },
        { 1, { "in.wav", "-o", "renders/" }, "cannot write" },
        { 1, { "--save-state", "saved.state" }, "cannot write" },
        { 1, { "--snapshot", "window.png" }, "cannot write" },
    };
    for (const auto& c : cases)
    {
        const auto r = runWithFileSizeLimit (c.blocks, c.args, tool.scratch.folder);
        // Not even the folder made for the renders is left.
        expectCleanFailure (r, 1, { c.says }, before, tool.scratch, c.args.joinIntoString (" ") + " under " + juce::String (c.blocks) + " blocks");
        tool.scratch.file ("out.wav").deleteFile();
        tool.scratch.file ("renders").deleteRecursively();
    }
}

TEST (RenderCommandLine, InputsWithDamagedOrUnfinishedHeadersRenderWhatTheyHold)
{
    CommandLineRig tool;
    ASSERT_TRUE (writeAudio (tool.scratch.file ("long.wav"), testSignal (48000.0, 4.0), 48000.0));
    ASSERT_TRUE (writeAudio (tool.scratch.file ("long.flac"), testSignal (48000.0, 4.0), 48000.0));
    ASSERT_TRUE (writeAudio (tool.scratch.file ("long.aiff"), testSignal (48000.0, 4.0), 48000.0));
    juce::MemoryBlock wav, flac, aiff;
    ASSERT_TRUE (tool.scratch.file ("long.wav").loadFileAsData (wav));
    ASSERT_TRUE (tool.scratch.file ("long.flac").loadFileAsData (flac));
    ASSERT_TRUE (tool.scratch.file ("long.aiff").loadFileAsData (aiff));

    const auto write = [&tool] (const char* name, const juce::MemoryBlock& bytes, size_t size) {
        return tool.scratch.file (name).replaceWithData (bytes.getData(), size);
    };
    const std::string header (static_cast<const char*> (wav.getData()), 200);
    const auto dataChunk = header.find ("data"), fmtChunk = header.find ("fmt ");
    ASSERT_NE (dataChunk, std::string::npos);
    ASSERT_NE (fmtChunk, std::string::npos);
    const auto bytesOf = [&wav] (size_t from, size_t size) { return juce::MemoryBlock (static_cast<const char*> (wav.getData()) + from, size); };
    const auto samples = bytesOf (dataChunk + 8, wav.getSize() - dataChunk - 8);
    const auto fmt = bytesOf (fmtChunk, 8 + 16);
    const auto riff = [] (std::initializer_list<juce::MemoryBlock> chunks) {
        juce::MemoryOutputStream out;
        out.write ("RIFF\0\0\0\0WAVE", 12);
        for (const auto& c : chunks)
            out << c;
        auto block = out.getMemoryBlock();
        const auto size = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (block.getSize() - 8));
        block.copyFrom (&size, 4, 4);
        return block;
    };
    const auto chunk = [] (const char* name, const juce::MemoryBlock& body, bool pad) {
        juce::MemoryOutputStream out;
        out.write (name, 4);
        out.writeInt (static_cast<int> (body.getSize()));
        out << body;
        if (pad && (body.getSize() & 1) != 0)
            out.writeByte (0);
        return out.getMemoryBlock();
    };

    // Cut after about a second; a WAV as a program writes it to a pipe (placeholder lengths,
    // 0xffffffff) and as a recorder that crashed leaves it (lengths of 0); its data before
    // its format; a chunk of odd length without its pad byte; a FLAC file with a frame in
    // its middle destroyed.
    ASSERT_TRUE (write ("cut.wav", wav, dataChunk + 8 + 48000 * 6 + 5)); // a second and most of a frame
    ASSERT_TRUE (write ("cut.flac", flac, flac.getSize() / 4));
    ASSERT_TRUE (write ("cut.aiff", aiff, aiff.getSize() / 4));
    auto piped = wav, unfinished = wav;
    for (const size_t at : { size_t (4), dataChunk + 4 })
    {
        piped.copyFrom ("\xff\xff\xff\xff", static_cast<int> (at), 4);
        unfinished.copyFrom ("\0\0\0\0", static_cast<int> (at), 4);
    }
    ASSERT_TRUE (write ("piped.wav", piped, piped.getSize()));
    ASSERT_TRUE (write ("unfinished.wav", unfinished, unfinished.getSize()));
    const auto dataFirst = riff ({ chunk ("data", samples, true), fmt });
    ASSERT_TRUE (write ("data-first.wav", dataFirst, dataFirst.getSize()));
    const auto unpadded = riff ({ fmt, chunk ("LIST", juce::MemoryBlock ("INFOx", 5), false), chunk ("data", samples, true) });
    ASSERT_TRUE (write ("unpadded.wav", unpadded, unpadded.getSize()));
    auto damaged = flac;
    for (size_t i = flac.getSize() / 2; i < flac.getSize() / 2 + 64; ++i)
        damaged[i] = static_cast<char> (damaged[i] ^ 0x5a);
    ASSERT_TRUE (write ("damaged.flac", damaged, damaged.getSize()));

    // FLAC that lost a long stretch: more than a million frames (at 8 kHz, nine tenths of
    // the file's two and a half minutes), its bytes gone; a stream joined mid-way, its STREAMINFO
    // block kept before its second half; and a capture of a live stream, its second half
    // alone, begun at a frame and without a STREAMINFO block.
    ASSERT_TRUE (writeAudio (tool.scratch.file ("minutes.flac"), testSignal (8000.0, 150.0), 8000.0));
    juce::MemoryBlock minutes;
    ASSERT_TRUE (tool.scratch.file ("minutes.flac").loadFileAsData (minutes));
    const auto minuteFrames = flacFrames (minutes);
    ASSERT_GT (minuteFrames.size(), 100u);
    const auto& lostFrom = minuteFrames[minuteFrames.size() / 20];
    const auto& lostTo = minuteFrames[minuteFrames.size() * 19 / 20];
    {
        const auto from = lostFrom.offset, to = lostTo.offset;
        juce::MemoryOutputStream lost;
        lost.write (minutes.getData(), from);
        lost.write (static_cast<const char*> (minutes.getData()) + to, minutes.getSize() - to);
        ASSERT_TRUE (write ("long-gap.flac", lost.getMemoryBlock(), lost.getDataSize()));
    }
    const auto frames = flacFrames (flac);
    ASSERT_GT (frames.size(), 8u);
    {
        const auto half = frames[frames.size() / 2].offset;
        juce::MemoryOutputStream joined;
        joined.write (flac.getData(), frames[0].offset);
        joined.write (static_cast<const char*> (flac.getData()) + half, flac.getSize() - half);
        ASSERT_TRUE (write ("joined.flac", joined.getMemoryBlock(), joined.getDataSize()));
        const juce::MemoryBlock capture (static_cast<const char*> (flac.getData()) + half, flac.getSize() - half);
        ASSERT_TRUE (write ("capture.flac", capture, capture.getSize()));
    }
    const double secondHalf = 4.0 - static_cast<double> (frames[frames.size() / 2].sample) / 48000.0;

    // Headers that lie about data that says otherwise. FLAC: the STREAMINFO block's channels,
    // sample size, block sizes and total, where the frames carry their own. AIFF: a COMM
    // chunk claiming 2^31 and 2^32 - 2 frames, and three more than the file holds.
    const auto streamInfo = [&flac] (const std::function<juce::uint64 (juce::uint64)>& change, int blockSize = 0) {
        auto lying = flac;
        auto* info = static_cast<unsigned char*> (lying.getData()) + 18; // rate 20, channels 3, bits 5, total 36
        const auto fields = change (juce::ByteOrder::bigEndianInt64 (info));
        for (int b = 0; b < 8; ++b)
            info[b] = static_cast<unsigned char> (fields >> (56 - 8 * b));
        if (blockSize > 0)
            for (int at : { 8, 10 }) // the smallest and largest block sizes, 16 bits each
            {
                lying[at] = static_cast<char> (blockSize >> 8);
                lying[at + 1] = static_cast<char> (blockSize & 0xff);
            }
        return lying;
    };
    const juce::uint64 channelsField = 7ull << 41, bitsField = 31ull << 36, totalField = (1ull << 36) - 1;
    const auto mono = streamInfo ([=] (juce::uint64 v) { return v & ~channelsField; });
    const auto sixteenBits = streamInfo ([=] (juce::uint64 v) { return (v & ~bitsField) | (15ull << 36); });
    const auto tinyBlocks = streamInfo ([] (juce::uint64 v) { return v; }, 16);
    const auto oneSecond = streamInfo ([=] (juce::uint64 v) { return (v & ~totalField) | 48000; });
    ASSERT_TRUE (write ("mono-info.flac", mono, mono.getSize()));
    ASSERT_TRUE (write ("16-bit-info.flac", sixteenBits, sixteenBits.getSize()));
    ASSERT_TRUE (write ("tiny-blocks.flac", tinyBlocks, tinyBlocks.getSize()));
    ASSERT_TRUE (write ("short-total.flac", oneSecond, oneSecond.getSize()));
    const auto comm = aiffChunk (aiff, "COMM");
    ASSERT_GT (comm, 0);
    for (const auto& [name, frames] : { std::pair ("2^31.aiff", 0x80000000u), std::pair ("2^32-2.aiff", 0xfffffffeu), std::pair ("three-more.aiff", 192003u) })
    {
        auto claiming = aiff;
        const auto bigEndian = juce::ByteOrder::swapIfLittleEndian (static_cast<juce::uint32> (frames));
        claiming.copyFrom (&bigEndian, comm + 10, 4);
        ASSERT_TRUE (write (name, claiming, claiming.getSize()));
    }
    // A million-chunk header's tenth, before the data: read whole, in time.
    {
        juce::MemoryOutputStream junk;
        for (int i = 0; i < 100000; ++i)
            junk.write ("junk\0\0\0\0", 8);
        const auto padded = riff ({ fmt, junk.getMemoryBlock(), chunk ("data", samples, true) });
        ASSERT_TRUE (write ("junk.wav", padded, padded.getSize()));
    }

    struct Case { const char* input; const char* says; double lowest, highest; };
    const Case cases[] = {
        { "mono-info.flac", ": its STREAMINFO says 1 channels, but its frames hold 2; rendered the 4.000 s", 4.0, 4.0 },
        { "16-bit-info.flac", ": its STREAMINFO says 16 bits per sample, but its frames hold 24; rendered the 4.000 s", 4.0, 4.0 },
        { "tiny-blocks.flac", ": its STREAMINFO says blocks of 16 frames, but its frames hold blocks of 4096; rendered the 4.000 s", 4.0, 4.0 },
        { "short-total.flac", ": its STREAMINFO says it holds 1.000 s, but its frames hold more; rendered the 4.000 s", 4.0, 4.0 },
        { "2^31.aiff", " ends after 4.000 s although its header claims 44739.243 s", 4.0, 4.0 },
        { "2^32-2.aiff", " ends after 4.000 s although its header claims 89478.485 s", 4.0, 4.0 },
        { "three-more.aiff", " ends after 192000 frames (4.000 s) although its header claims 192003 frames", 4.0, 4.0 },
        { "junk.wav", nullptr, 4.0, 4.0 },
        { "cut.wav", " ends after 1.000 s although its header claims 4.000 s", 1.0, 1.0 },
        { "cut.flac", " ends after", 0.7, 1.3 },
        { "cut.aiff", " ends after", 0.9, 1.1 },
        { "piped.wav", ": its data length is a placeholder (0xffffffff, as a program writing to a pipe leaves it); rendered the 4.000 s", 4.0, 4.0 },
        { "unfinished.wav", ": its data length is 0, as a recording that was never finished leaves it; rendered the 4.000 s", 4.0, 4.0 },
        { "data-first.wav", ": its fmt chunk comes after its data; rendered the 4.000 s", 4.0, 4.0 },
        { "unpadded.wav", ": a chunk of odd length has no pad byte after it; rendered the 4.000 s", 4.0, 4.0 },
        { "long-gap.flac", ": damaged at ", 150.0, 150.0 },
        { "joined.flac", ": it begins ", secondHalf, secondHalf },
        { "capture.flac", ": it has no STREAMINFO block, as a capture of a live stream begins: its frames are 2 channels of 24 bits at 48000 Hz",
          secondHalf, secondHalf },
        { "damaged.flac", ": damaged at ", 4.0, 4.0 }, // last: its render is looked at below
    };
    ASSERT_EQ (tool ({ "long.flac", "-o", "whole.wav", "--float" }).exitCode, 0);
    const auto whole = readAudio (tool.scratch.file ("whole.wav"));
    for (const auto& c : cases)
    {
        const auto r = tool ({ c.input, "-o", "out.wav", "--float" });
        EXPECT_EQ (r.exitCode, 0) << c.input << ": " << r.output;
        if (c.says == nullptr)
            EXPECT_FALSE (r.output.contains ("warning")) << c.input << ": " << r.output;
        else
            EXPECT_TRUE (r.output.contains ("spindrella-render: warning: " + tool.scratch.file (c.input).getFullPathName() + c.says))
                << c.input << ": " << r.output;
        if (juce::String (c.input).endsWith (".flac"))
        {
            // The same bytes from a pipe: the same render.
            const auto piped = runCommand ({ "sh", "-c", "exec \"$0\" - -o from-pipe.wav --float < \"$1\"", SPINDRELLA_RENDER_BINARY, c.input },
                                           tool.scratch.folder);
            EXPECT_EQ (piped.exitCode, 0) << c.input << ": " << piped.output;
            EXPECT_TRUE (sameBytes (tool.scratch.file ("from-pipe.wav"), tool.scratch.file ("out.wav"))) << c.input << ": from a pipe as from the file";
        }
        double rate = 0.0;
        const auto out = readAudio (tool.scratch.file ("out.wav"), &rate);
        const double seconds = out.getNumSamples() / rate - 0.01; // without the tail
        EXPECT_GE (seconds, c.lowest - 1e-6) << c.input;
        EXPECT_LE (seconds, c.highest + 1e-6) << c.input << ": never padded with silence";
        EXPECT_GT (out.getRMSLevel (0, out.getNumSamples() - 2000, 1000), 0.001f) << c.input << ": sound up to the end";
        EXPECT_FALSE (r.output.contains ("no frames lost")) << c.input << ": a loss is never none";
        if (juce::String (c.input) == "long-gap.flac")
        {
            // Every frame that could be decoded, in its time; the loss said exactly: the line
            // names where the silence begins and how long it lasts, and outside it every
            // sample is the whole file's (libFLAC silences the frame after a lost stretch
            // too, so the silence may last a frame longer than the bytes lost).
            ASSERT_EQ (tool ({ "minutes.flac", "-o", "minutes.wav", "--float" }).exitCode, 0);
            const auto minutesWhole = readAudio (tool.scratch.file ("minutes.wav"));
            ASSERT_EQ (out.getNumSamples(), minutesWhole.getNumSamples());
            const auto at = " damaged at " + juce::String (static_cast<double> (lostFrom.sample) / 8000.0, 3) + " s: up to ";
            ASSERT_TRUE (r.output.contains (at)) << at << "\n" << r.output;
            const auto said = r.output.fromFirstOccurrenceOf (at, false, false).getLargeIntValue();
            const auto lost = lostTo.sample - lostFrom.sample;
            EXPECT_GT (lost, 1000000);
            EXPECT_GE (said, lost);
            EXPECT_LE (said, lost + 4096);
            for (int i = 0; i < out.getNumSamples() - 400; i += 7)
            {
                const bool inside = i >= lostFrom.sample && i < lostFrom.sample + said;
                if (inside)
                    ASSERT_EQ (out.getSample (0, i), 0.0f) << "the lost stretch is silent, at " << i;
                else
                    ASSERT_NEAR (out.getSample (0, i), minutesWhole.getSample (0, i), 1e-6f) << "every decoded frame in its time, at " << i;
            }
        }
        if (juce::String (c.input) == "joined.flac" || juce::String (c.input) == "capture.flac")
        {
            // The second half's samples, from its first frame on.
            const int from = static_cast<int> (std::lround ((4.0 - secondHalf) * 48000.0));
            float worst = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < out.getNumSamples() - 480; ++i)
                    worst = std::max (worst, std::abs (out.getSample (ch, i) - whole.getSample (ch, from + i)));
            EXPECT_LT (worst, 1e-6f) << c.input;
        }
        if (juce::String (c.input) == "damaged.flac" || seconds < 3.9 || juce::String (c.input).contains ("gap"))
            continue;
        // Whatever was mended, the samples are the file's, in time: as the whole file renders.
        EXPECT_EQ (largestDifference (out, whole), 0.0f) << c.input;
    }

    // The damaged frame is silent, and everything after it keeps its time.
    const auto out = readAudio (tool.scratch.file ("out.wav"));
    ASSERT_EQ (out.getNumSamples(), whole.getNumSamples());
    int firstDifferent = -1, lastDifferent = -1;
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        if (out.getSample (0, i) == whole.getSample (0, i))
            continue;
        firstDifferent = firstDifferent < 0 ? i : firstDifferent;
        lastDifferent = i;
    }
    EXPECT_GT (firstDifferent, 48000 * 1.5);
    EXPECT_LT (lastDifferent - firstDifferent, 3 * 4608) << "a frame or two, not the rest of the file";

    const auto intact = tool ({ "long.flac", "-o", "out.wav" });
    EXPECT_FALSE (intact.output.contains ("warning")) << "a whole file renders without a word";
}

TEST (RenderCommandLine, CancellingStopsWithinAChunkAndLeavesNothing)
{
    ScratchFolder scratch;
    // What the tool says goes to a file outside the folder, which holds only what it writes.
    const juce::TemporaryFile said;
    const auto startTool = [&scratch, &said] (std::vector<std::string> args) {
        args.insert (args.begin(), SPINDRELLA_RENDER_BINARY);
        const auto pid = ::fork();
        if (pid == 0)
        {
            if (::chdir (scratch.folder.getFullPathName().toRawUTF8()) != 0)
                ::_exit (127);
            const int err = ::open (said.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err < 0 || ::dup2 (err, STDERR_FILENO) < 0)
                ::_exit (127);
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back (a.data());
            argv.push_back (nullptr);
            ::execv (argv[0], argv.data());
            ::_exit (127);
        }
        return pid;
    };
    /** Waits until the tool has begun writing its temporary file, then signals it. */
    const auto interrupt = [&scratch] (pid_t pid, int signal) {
        for (int i = 0; i < 4000 && scratch.folder.findChildFiles (juce::File::findFiles, true, ".*part*").isEmpty(); ++i)
            juce::Thread::sleep (1);
        ::kill (pid, signal);
        int status = 0;
        ::waitpid (pid, &status, 0);
        return WIFEXITED (status) ? WEXITSTATUS (status) : -WTERMSIG (status);
    };

    EXPECT_EQ (interrupt (startTool ({ "--make-test-signal", "signal.wav", "--seconds", "3600" }), SIGINT), 130);
    EXPECT_EQ (scratch.names().size(), 0) << scratch.names().joinIntoString (" ");
    EXPECT_EQ (said.getFile().loadFileAsString(), "spindrella-render: interrupted (Interrupt): nothing was written\n") << "said in one line";

    ASSERT_EQ (run ({ "--make-test-signal", "long.wav", "--seconds", "300" }, scratch.folder).exitCode, 0);
    // Every signal that ends a process by default: Ctrl-C, kill, a closed terminal, quit,
    // a reader of its output gone.
    for (const int signal : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE })
    {
        EXPECT_EQ (interrupt (startTool ({ "long.wav", "-o", "out.wav", "--plot", "out.png" }), signal), 128 + signal);
        EXPECT_EQ (scratch.names().joinIntoString (" "), "long.wav") << "after signal " << signal;
        EXPECT_EQ (said.getFile().loadFileAsString(), "spindrella-render: interrupted (" + juce::String (::strsignal (signal)) + "): nothing was written\n");
    }

    // Waiting for a FIFO's writer, as an input or as a state: a signal ends the wait.
    ASSERT_EQ (::mkfifo (scratch.file ("fifo").getFullPathName().toRawUTF8(), 0644), 0);
    const auto interruptWhileWaiting = [fifo = scratch.file ("fifo")] (pid_t pid, int signal) {
        // Signalled once it holds the FIFO open, waiting for its other end, not after a
        // time a loaded machine may outlast.
        const auto holdsTheFifo = [&] {
            for (const auto& fd : juce::File ("/proc/" + juce::String (pid) + "/fd").findChildFiles (juce::File::findFiles, false))
                if (fd.getLinkedTarget() == fifo)
                    return true;
            return false;
        };
        for (int i = 0; i < 20000 && ! holdsTheFifo(); ++i)
            juce::Thread::sleep (1);
        EXPECT_TRUE (holdsTheFifo()) << "the tool never opened the FIFO";
        ::kill (pid, signal);
        int status = 0;
        ::waitpid (pid, &status, 0);
        return WIFEXITED (status) ? WEXITSTATUS (status) : -WTERMSIG (status);
    };
    EXPECT_EQ (interruptWhileWaiting (startTool ({ "fifo", "-o", "out.wav" }), SIGINT), 130);
    EXPECT_EQ (interruptWhileWaiting (startTool ({ "long.wav", "-o", "out.wav", "--state", "fifo" }), SIGTERM), 143);
    EXPECT_EQ (scratch.names().joinIntoString (" "), "fifo long.wav");
}

TEST (RenderCommandLine, OutputPathsMeanWhatTheySay)
{
    CommandLineRig tool;
    ASSERT_TRUE (tool.scratch.file ("target.wav").replaceWithText ("old"));
    ASSERT_TRUE (tool.scratch.file ("target.wav").createSymbolicLink (tool.scratch.file ("link.wav"), false));

    struct Case { juce::StringArray args; const char* written; const char* format; };
    const Case cases[] = {
        { { "in.wav", "-o", "new/" }, "new/in.wav", "WAV file" },         // a folder, even for one input
        { { "in.wav", "-o", "x.flac" }, "x.flac", "FLAC file" },
        { { "in.wav", "-o", "x.aiff" }, "x.aiff", "AIFF file" },
        { { "in.wav", "-o", "x.AIF" }, "x.AIF", "AIFF file" },
        { { "in.wav", "-o", "link.wav" }, "target.wav", "WAV file" },     // through the link, which stays
        { { "-o", "dash.wav", "--", "-dash.wav" }, "dash.wav", "WAV file" }, // after --, an input whatever it looks like
    };
    ASSERT_TRUE (tool.scratch.file ("in.wav").copyFileTo (tool.scratch.file ("-dash.wav")));
    for (const auto& c : cases)
    {
        const auto r = tool (c.args);
        EXPECT_EQ (r.exitCode, 0) << c.args.joinIntoString (" ") << ": " << r.output;
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (tool.scratch.file (c.written)));
        ASSERT_NE (reader, nullptr) << c.written;
        EXPECT_EQ (reader->getFormatName(), c.format) << c.written;
        EXPECT_EQ (reader->lengthInSamples, 48000 + 480) << c.written;
    }
    EXPECT_TRUE (tool.scratch.file ("link.wav").isSymbolicLink());

    // Through pipes, as sox reads and writes them: "-" is standard input, "-o -" standard
    // output (a WAV stream; its lengths are placeholders when the input's length is not
    // known), a FIFO reads like a pipe. The samples are the file's render, bit for bit.
    ASSERT_EQ (tool ({ "in.wav", "-o", "file.wav" }).exitCode, 0);
    ASSERT_TRUE (writeAudio (tool.scratch.file ("in.flac"), testSignal (48000.0, 1.0), 48000.0));
    ASSERT_EQ (tool ({ "in.flac", "-o", "file-flac.wav" }).exitCode, 0);
    ASSERT_EQ (::mkfifo (tool.scratch.file ("fifo").getFullPathName().toRawUTF8(), 0644), 0);
    const auto dataOf = [&tool] (const char* name) {
        juce::MemoryBlock bytes;
        tool.scratch.file (name).loadFileAsData (bytes);
        const auto at = std::string (static_cast<const char*> (bytes.getData()), std::min<size_t> (bytes.getSize(), 200)).find ("data");
        return at == std::string::npos ? juce::MemoryBlock() : juce::MemoryBlock (static_cast<const char*> (bytes.getData()) + at + 8, bytes.getSize() - at - 8);
    };
    struct Piped { const char* command; const char* written; const char* sameAs; };
    const Piped piped[] = {
        { "TOOL - -o from-stdin.wav < in.wav", "from-stdin.wav", "file.wav" },
        { "cat in.wav | TOOL - -o from-pipe.wav --plot pipe.png", "from-pipe.wav", "file.wav" },
        { "TOOL in.wav -o - > to-stdout.wav", "to-stdout.wav", "file.wav" },
        { "cat in.wav | TOOL - -o - > both.wav", "both.wav", "file.wav" },
        { "cat in.flac | TOOL - -o - > flac.wav", "flac.wav", "file-flac.wav" }, // a length known only at the end
        { "TOOL fifo -o from-fifo.wav & cat in.wav > fifo; wait $!", "from-fifo.wav", "file.wav" },
    };
    for (const auto& p : piped)
    {
        const auto line = juce::String (p.command).replace ("TOOL", juce::String (SPINDRELLA_RENDER_BINARY).quoted ('\''));
        const auto r = runCommand ({ "/bin/sh", "-c", line }, tool.scratch.folder);
        EXPECT_EQ (r.exitCode, 0) << p.command << ": " << r.output;
        EXPECT_EQ (dataOf (p.written), dataOf (p.sameAs)) << p.command;
    }
}

TEST (RenderCommandLine, TheMeasuredHeadRendersLinedUpWithTheInputAndWhole)
{
    CommandLineRig tool;
    std::string problem;
    const auto set = gyrix::readSofaFile (gyrix::defaultSofaFile, problem);
    ASSERT_NE (set, nullptr) << problem;
    for (const double rate : { 44100.0, 96000.0, 352800.0, 384000.0, 705600.0, 768000.0 })
    {
        // A click in the middle of silence, from the side where the set's sound arrives
        // first: that ear's first sound (its first sample within 20 dB of its peak) comes
        // within a sample of the click, the head's latency taken back, and the file keeps
        // its length, with the head's tail.
        gyrix::MeasuredHead head (set, false, gyrix::MeasuredHead::Equalisation::diffuseField); // as the renderer makes it for sources on the plane
        head.prepare (rate);
        const auto& ring = head.ring();
        const auto [side, ear, first] = gyrix::earliestEar (ring);
        const int length = static_cast<int> (rate), at = length / 2;
        juce::AudioBuffer<float> click (1, length);
        click.clear();
        click.setSample (0, at, 0.5f);
        ASSERT_TRUE (writeAudio (tool.scratch.file ("click.wav"), click, rate));
        const auto r = tool ({ "click.wav", "-o", "out.wav", "--head", "measured", "--set", "shape=OFF", "--set",
                               "angle=" + juce::String (ring.degrees[side]), "--float", "--plot", "out.png" });
        ASSERT_EQ (r.exitCode, 0) << r.output;
        const auto out = readAudio (tool.scratch.file ("out.wav"));
        EXPECT_EQ (out.getNumSamples(), length + std::max (static_cast<int> (std::round (0.01 * rate)), head.tail())) << rate << " Hz";
        const int heard = gyrix::firstSoundOf (out.getReadPointer (ear), out.getNumSamples());
        EXPECT_NEAR (heard, at, 1) << rate << " Hz, at " << ring.degrees[side] << " degrees";

        // A loud tone ends in the file, not at its edge: the tail holds the whole response.
        juce::AudioBuffer<float> tone (2, length);
        for (int i = 0; i < length; ++i)
            tone.setSample (0, i, 0.5f * std::sin (static_cast<float> (gyrix::twoPi * 1000.0 * i / rate))), tone.setSample (1, i, tone.getSample (0, i));
        ASSERT_TRUE (writeAudio (tool.scratch.file ("tone.wav"), tone, rate));
        ASSERT_EQ (tool ({ "tone.wav", "-o", "tone-out.wav", "--head", "measured", "--float" }).exitCode, 0);
        const auto toneOut = readAudio (tool.scratch.file ("tone-out.wav"));
        const int end = toneOut.getNumSamples();
        EXPECT_LT (toneOut.getMagnitude (0, end - 16, 16), 1e-4f) << rate << " Hz: the end of the file";
        EXPECT_LT (toneOut.getMagnitude (1, end - 16, 16), 1e-4f) << rate << " Hz: the end of the file";
    }

    // The default head is the head model, and says nothing of SOFA.
    ASSERT_EQ (tool ({ "click.wav", "-o", "simple.wav", "--set", "shape=OFF" }).exitCode, 0);
    ASSERT_EQ (tool ({ "click.wav", "-o", "named.wav", "--set", "shape=OFF", "--head", "simple" }).exitCode, 0);
    EXPECT_TRUE (sameBytes (tool.scratch.file ("simple.wav"), tool.scratch.file ("named.wav")));
}

TEST (RenderCommandLine, ASetKeptBetweenRunsPlaysAsTheFileDoes)
{
    // The cache in a folder of the test's own; the tool inherits the environment.
    CommandLineRig tool;
    const auto cache = tool.scratch.file ("cache");
    const auto folder = cache.getChildFile ("spindrella/sets");
    ASSERT_EQ (setenv ("XDG_CACHE_HOME", cache.getFullPathName().toRawUTF8(), 1), 0);
    const auto sofa = tool.scratch.file ("my head.sofa");
    ASSERT_TRUE (juce::File (gyrix::defaultSofaFile).copyFileTo (sofa));
    int runs = 0;
    const auto render = [&] (const juce::String& what, const juce::String& input = "in.wav") {
        const auto out = "out" + juce::String (++runs) + ".wav";
        const auto r = tool ({ input, "-o", out, "--head", "measured", "--sofa", sofa.getFullPathName(), "--float" });
        EXPECT_EQ (r.exitCode, 0) << what << ": " << r.output;
        return tool.scratch.file (out);
    };
    const auto entries = [&] (const char* kind) { return folder.findChildFiles (juce::File::findFiles, false, kind); };

    // The set, and the ring the head made of it at the input's rate.
    const auto read = render ("the file read");
    ASSERT_EQ (entries ("*.sphs").size(), 1) << "the set kept after the first read";
    ASSERT_EQ (entries ("*.sprg").size(), 1) << "the ring kept after the first render";
    EXPECT_TRUE (sameBytes (render ("the set and its ring kept"), read));

    struct Kept
    {
        const char* what;
        juce::File entry;
        const char* magic;
        juce::MemoryBlock bytes {};
    };
    Kept kinds[] = { { "the set's entry", entries ("*.sphs")[0], "SPHS" }, { "the ring's entry", entries ("*.sprg")[0], "SPRG" } };
    for (auto& k : kinds)
        ASSERT_TRUE (k.entry.loadFileAsData (k.bytes)) << k.what;

    for (auto& k : kinds)
    {
        // An entry is what the head plays: one changed plays changed.
        // The set's rate; the ring's delays, past its header and its directions, 20 samples later.
        auto changed = k.bytes;
        const auto at = juce::String::fromUTF8 (static_cast<const char*> (k.bytes.getData()), 2000).indexOf (k.magic);
        ASSERT_GT (at, 0) << k.what;
        if (std::strcmp (k.magic, "SPHS") == 0)
        {
            const double otherRate = 40000.0;
            changed.copyFrom (&otherRate, at + 8, sizeof otherRate);
        }
        else
        {
            std::uint32_t directions = 0;
            std::memcpy (&directions, static_cast<const char*> (k.bytes.getData()) + at + 36, sizeof directions);
            for (int d = 0; d < 2 * static_cast<int> (directions); ++d)
            {
                const auto delayAt = at + 40 + 4 * static_cast<int> (directions + static_cast<std::uint32_t> (d));
                float delay = 0.0f;
                std::memcpy (&delay, static_cast<const char*> (k.bytes.getData()) + delayAt, sizeof delay);
                delay += 20.0f;
                changed.copyFrom (&delay, delayAt, sizeof delay);
            }
        }
        const auto reckoned = withChecksum (changed);
        ASSERT_TRUE (k.entry.replaceWithData (reckoned.getData(), reckoned.getSize()));
        if (&k == &kinds[0])
            kinds[1].entry.deleteFile(); // or the ring kept for the file plays, whatever the set's entry holds
        EXPECT_FALSE (sameBytes (render (juce::String ("a changed entry: ") + k.what), read)) << k.what;
        for (auto& each : kinds)
            ASSERT_TRUE (each.entry.replaceWithData (each.bytes.getData(), each.bytes.getSize()));

        // What is not an entry is passed by, the file read, and the entry made again: never
        // read from a device or a FIFO, never taken when its checksum fails.
        const auto path = k.entry.getFullPathName().toRawUTF8();
        struct Case { const char* what; std::function<void()> make; };
        const Case cases[] = {
            { "an entry cut short", [&] { k.entry.replaceWithData (k.bytes.getData(), k.bytes.getSize() / 2); } },
            { "an entry of garbage", [&] { k.entry.replaceWithText ("GARBAGE"); } },
            { "an entry that is a folder", [&] { k.entry.deleteFile(); k.entry.createDirectory(); } },
            { "an entry kept for another file", [&] { auto other = withChecksum (k.bytes); static_cast<char*> (other.getData())[3] ^= 1; k.entry.replaceWithData (other.getData(), other.getSize()); } },
            { "an entry whose checksum fails", [&] { auto other = k.bytes; static_cast<char*> (other.getData())[other.getSize() / 2] ^= 1; k.entry.replaceWithData (other.getData(), other.getSize()); } },
            { "an entry that links to /dev/zero", [&] { k.entry.deleteFile(); ASSERT_EQ (::symlink ("/dev/zero", path), 0); } },
            { "an entry that is a FIFO", [&] { k.entry.deleteFile(); ASSERT_EQ (::mkfifo (path, 0644), 0); } },
        };
        for (const auto& c : cases)
        {
            c.make();
            EXPECT_TRUE (sameBytes (render (c.what), read)) << k.what << ", " << c.what;
            struct stat kept {};
            juce::MemoryBlock again;
            if (! k.entry.isDirectory()) // a folder in its place stays
                EXPECT_TRUE (::lstat (path, &kept) == 0 && S_ISREG (kept.st_mode) && k.entry.loadFileAsData (again) && again == k.bytes)
                    << k.what << ", " << c.what << ": kept again, as a file";
            ::unlink (path);
            k.entry.deleteRecursively();
            ASSERT_TRUE (k.entry.replaceWithData (k.bytes.getData(), k.bytes.getSize()));
        }
    }

    // A run killed while it wrote an entry left it behind; the next run that writes clears it.
    // A cache whose disk fills (a file-size limit here) keeps no cut entry, and the render is whole.
    const auto abandoned = folder.getChildFile (".0123456789abcdef.sphs.part-99999-0");
    ASSERT_TRUE (abandoned.replaceWithText ("half an entry"));
    ASSERT_TRUE (abandoned.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::minutes (5)));
    for (const auto& entry : folder.findChildFiles (juce::File::findFiles, false, "*.sp*"))
        ASSERT_TRUE (entry.deleteFile());
    ASSERT_TRUE (writeAudio (tool.scratch.file ("short.wav"), testSignal (48000.0, 0.2), 48000.0));
    const auto renderShort = [&sofa] (const char* output) {
        return juce::StringArray { "short.wav", "--head", "measured", "--sofa", sofa.getFullPathName(), "-o", output };
    };
    const auto limited = runWithFileSizeLimit (150, renderShort ("limited.wav"), tool.scratch.folder);
    EXPECT_EQ (limited.exitCode, 0) << limited.output;
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 0) << "no entry cut short, no temporary entry, nothing left of the abandoned one";
    EXPECT_EQ (tool (renderShort ("unlimited.wav")).exitCode, 0);
    EXPECT_TRUE (sameBytes (tool.scratch.file ("limited.wav"), tool.scratch.file ("unlimited.wav")));

    // Sources off the plane keep a sphere too, which plays as the one made, and is what plays.
    {
        const auto above = [&] (const juce::String& what) {
            const auto out = "above" + juce::String (++runs) + ".wav";
            const auto r = tool ({ "in.wav", "-o", out, "--head", "measured", "--sofa", sofa.getFullPathName(), "--set", "elevation=30", "--float" });
            EXPECT_EQ (r.exitCode, 0) << what << ": " << r.output;
            return tool.scratch.file (out);
        };
        const auto made = above ("the sphere made");
        ASSERT_EQ (entries ("*.spsp").size(), 1) << "the sphere kept";
        EXPECT_TRUE (sameBytes (above ("the sphere kept"), made));
        const auto entry = entries ("*.spsp")[0];
        juce::MemoryBlock bytes;
        ASSERT_TRUE (entry.loadFileAsData (bytes));
        const auto at = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), 2000).indexOf ("SPSP");
        ASSERT_GT (at, 0);
        std::uint32_t count = 0;
        std::memcpy (&count, static_cast<const char*> (bytes.getData()) + at + 20, sizeof count);
        auto changed = bytes;
        for (int d = 0; d < 2 * static_cast<int> (count); ++d)
        {
            float delay = 0.0f;
            std::memcpy (&delay, static_cast<const char*> (bytes.getData()) + at + 24 + 4 * d, sizeof delay);
            delay += 20.0f;
            changed.copyFrom (&delay, at + 24 + 4 * d, sizeof delay);
        }
        const auto reckoned = withChecksum (changed);
        ASSERT_TRUE (entry.replaceWithData (reckoned.getData(), reckoned.getSize()));
        EXPECT_FALSE (sameBytes (above ("a changed sphere"), made));
        ASSERT_TRUE (entry.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    // Another rate has a ring of its own.
    ASSERT_TRUE (writeAudio (tool.scratch.file ("in44.wav"), testSignal (44100.0, 0.5), 44100.0));
    render ("another rate", "in44.wav");
    EXPECT_EQ (entries ("*.sprg").size(), 2) << "a ring kept for each rate";

    // A file changed since is read again, under another entry.
    ASSERT_TRUE (sofa.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));
    EXPECT_TRUE (sameBytes (render ("the file touched"), read));
    EXPECT_EQ (entries ("*.sphs").size(), 2);

    // What is larger than an entry may be (64 MB: a sphere of a dense set at a high rate) is
    // never written, where it would be written on every run and never read.
    {
        gyrix::ResponseSphere huge;
        huge.sampleRate = 12345.0;
        huge.taps = 8192;
        huge.delays.assign (2 * 1100, 0.0f);
        huge.responses.assign (huge.delays.size() * static_cast<size_t> (huge.taps), 0.001f);
        keepSphereBetweenRuns ("a set too large to keep\n", huge);
        for (const auto& entry : folder.findChildFiles (juce::File::findFiles, false, "*"))
            EXPECT_LT (entry.getSize(), 64 << 20) << entry.getFileName();
        EXPECT_FALSE (readSphereKeptBetweenRuns ("a set too large to keep\n", 12345.0).has_value());
    }

    // No cache to keep it in: the file is read each time.
    ASSERT_TRUE (folder.deleteRecursively() && cache.getChildFile ("spindrella").replaceWithText ("a file where the folder goes"));
    EXPECT_TRUE (sameBytes (render ("a cache that cannot be written"), read));
    unsetenv ("XDG_CACHE_HOME");
}

TEST (RenderCommandLine, TheMeasuredHeadPlacesSourcesAboveAndBelowThePlane)
{
    // A click on the right, raised: heard otherwise than on the plane, still louder on the
    // right; straight up, about as loud in both ears.
    CommandLineRig tool;
    juce::AudioBuffer<float> click (1, 24000);
    click.clear();
    click.setSample (0, 12000, 0.5f);
    ASSERT_TRUE (writeAudio (tool.scratch.file ("click.wav"), click, 48000.0));
    const auto render = [&] (const juce::String& azimuth, const juce::String& elevation) {
        const auto out = "at-" + azimuth + "-" + elevation + ".wav";
        const auto r = tool ({ "click.wav", "-o", out, "--head", "measured", "--set", "shape=OFF", "--set", "angle=" + azimuth, "--set",
                               "elevation=" + elevation, "--float" });
        EXPECT_EQ (r.exitCode, 0) << r.output;
        return readAudio (tool.scratch.file (out));
    };
    const auto ears = [] (const juce::AudioBuffer<float>& a) {
        return std::pair (a.getRMSLevel (0, 0, a.getNumSamples()), a.getRMSLevel (1, 0, a.getNumSamples()));
    };
    const auto onThePlane = render ("90", "0"), raised = render ("90", "45");
    EXPECT_GT (largestDifference (raised, onThePlane), 0.01f) << "45 degrees up is not the plane";
    const auto [raisedLeft, raisedRight] = ears (raised);
    EXPECT_GT (raisedRight, 1.5f * raisedLeft) << "still on the right";
    const auto [upLeft, upRight] = ears (render ("90", "90"));
    EXPECT_LT (std::abs (juce::Decibels::gainToDecibels (upRight / upLeft)), 3.0f) << "straight up: about as loud in both ears";
    EXPECT_TRUE (tool ({ "--list" }).output.contains ("elevation")) << "listed, with the head it needs";

    // The path's settings and presets are the measured head's too: refused with the head
    // model in one line each, played with it.
    for (const auto& args : { juce::StringArray { "--set", "distance=3" }, juce::StringArray { "--set", "doppler=on" },
                              juce::StringArray { "--preset", "FLY-BY" }, juce::StringArray { "--set", "room=STUDIO" } })
    {
        juce::StringArray command { "click.wav", "-o", "refused.wav" };
        command.addArray (args);
        const auto r = tool (command);
        EXPECT_EQ (r.exitCode, 2) << args.joinIntoString (" ");
        EXPECT_TRUE (r.output.contains ("measured head")) << r.output;
        EXPECT_FALSE (tool.scratch.file ("refused.wav").exists());
    }
    const auto away = [&] (const juce::String& distance) {
        const auto out = "away-" + distance + ".wav";
        const auto r = tool ({ "click.wav", "-o", out, "--head", "measured", "--set", "shape=OFF", "--set", "angle=30", "--set", "distance=" + distance, "--float" });
        EXPECT_EQ (r.exitCode, 0) << r.output;
        const auto a = readAudio (tool.scratch.file (out));
        return a.getRMSLevel (0, 0, a.getNumSamples());
    };
    EXPECT_NEAR (juce::Decibels::gainToDecibels (away ("5.6") / away ("1.4")), -12.04f, 0.5f) << "two doublings away";

    // In the hall the output goes on while its tail rings, and ends when it has died away.
    const auto dry = readAudio (tool.scratch.file ("away-1.4.wav"));
    const auto r = tool ({ "click.wav", "-o", "hall.wav", "--head", "measured", "--set", "shape=OFF", "--set", "angle=30", "--set",
                           "room=CONCERT HALL", "--float" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto hall = readAudio (tool.scratch.file ("hall.wav"));
    EXPECT_GT (hall.getNumSamples() - dry.getNumSamples(), 3 * 48000) << "the hall's tail, 1.5 times its reverberation time and more";
    const float peak = hall.getMagnitude (0, hall.getNumSamples());
    const int last = 4800;
    const float end = hall.getMagnitude (hall.getNumSamples() - last, last);
    const float ringing = hall.getMagnitude (dry.getNumSamples(), last);
    EXPECT_LT (juce::Decibels::gainToDecibels (end / peak), -90.0f) << "the last tenth of a second: the tail gone";
    EXPECT_GT (juce::Decibels::gainToDecibels (ringing / peak), -50.0f) << "where the dry render ends, the hall still rings";
}

TEST (RenderCommandLine, ClippedSamplesAreCountedAndNamed)
{
    CommandLineRig tool;
    juce::AudioBuffer<float> loud (2, 48000);
    for (int i = 0; i < loud.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            loud.setSample (ch, i, 0.9f * std::sin (0.0576f * static_cast<float> (i)));
    ASSERT_TRUE (writeAudio (tool.scratch.file ("loud.wav"), loud, 48000.0));

    const auto clipped = tool ({ "loud.wav", "-o", "out.wav", "--set", "output=12", "--set", "shape=OFF" });
    EXPECT_EQ (clipped.exitCode, 0);
    EXPECT_TRUE (clipped.output.contains ("samples of " + tool.scratch.file ("out.wav").getFullPathName() + " clipped at full scale"))
        << clipped.output;
    EXPECT_TRUE (clipped.output.contains ("--float")) << clipped.output;
    const auto count = clipped.output.fromFirstOccurrenceOf ("warning: ", false, false).getLargeIntValue();
    const auto written = readAudio (tool.scratch.file ("out.wav"));
    juce::int64 atFullScale = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < written.getNumSamples(); ++i)
            atFullScale += std::abs (written.getSample (ch, i)) >= 0.99999f ? 1 : 0;
    EXPECT_GT (count, 10000);
    EXPECT_NEAR (static_cast<double> (count), static_cast<double> (atFullScale), 0.01 * static_cast<double> (count));

    for (const auto& args : { juce::StringArray { "loud.wav", "-o", "f.wav", "--set", "output=12", "--float" },
                              juce::StringArray { "loud.wav", "-o", "quiet.wav" } })
    {
        const auto r = tool (args);
        EXPECT_EQ (r.exitCode, 0);
        EXPECT_FALSE (r.output.contains ("warning")) << args.joinIntoString (" ") << ": " << r.output;
    }
}

TEST (RenderCommandLine, SettingsApplyInTheirOrder)
{
    CommandLineRig tool;
    // A state with the shape SPIN, the angle 10 and a curve; then WALK PAST (DRAW, its own
    // curve, angle 270); then the SINE curve; then the angle by hand.
    ASSERT_EQ (tool ({ "--save-state", "first.state", "--set", "shape=SPIN", "--set", "angle=10", "--set", "depth=3", "--curve", "BOUNCE" }).exitCode, 0);
    struct Case { juce::StringArray args; const char* shape; double angle, depth; const char* curve; int preset; };
    const Case cases[] = {
        { { "--state", "first.state" }, "SPIN", 10, 3, "BOUNCE", -1 },
        { { "--state", "first.state", "--preset", "WALK PAST" }, "DRAW", 0, 80, "WALK PAST", 2 },
        { { "--preset", "WALK PAST", "--state", "first.state" }, "DRAW", 0, 80, "WALK PAST", 2 }, // the order of the options does not matter
        { { "--state", "first.state", "--preset", "WALK PAST", "--curve", "SINE" }, "DRAW", 0, 80, "SINE", -1 },
        { { "--state", "first.state", "--preset", "WALK PAST", "--curve", "SINE", "--set", "angle=200" }, "DRAW", 200, 80, "SINE", -1 },
        { { "--set", "angle=200", "--preset", "WALK PAST" }, "DRAW", 200, 80, "WALK PAST", -1 },
    };
    for (const auto& c : cases)
    {
        auto args = c.args;
        args.addArray ({ "--save-state", "out.state" });
        ASSERT_EQ (tool (args).exitCode, 0) << args.joinIntoString (" ");
        juce::MemoryBlock bytes;
        ASSERT_TRUE (tool.scratch.file ("out.state").loadFileAsData (bytes));
        SpindrellaProcessor p;
        ASSERT_TRUE (p.restoreState (bytes.getData(), static_cast<int> (bytes.getSize())));
        std::array<float, 128> curve {};
        gyrix::generateCurve (gyrix::curveNumber (c.curve), curve.data());
        const auto what = c.args.joinIntoString (" ");
        EXPECT_EQ (p.apvts.getParameter (ids::shape)->getCurrentValueAsText(), c.shape) << what;
        EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue (ids::angle)->load(), static_cast<float> (c.angle)) << what;
        EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue (ids::depth)->load(), static_cast<float> (c.depth)) << what;
        for (size_t i = 0; i < 128; ++i)
            ASSERT_EQ (p.drawTable[i].load(), curve[i]) << what << ", curve entry " << i;
        EXPECT_EQ (p.getCurrentPreset(), c.preset) << what;
    }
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
    EXPECT_EQ (xml->getIntAttribute ("preset"), gyrix::presetIndex ("HELICOPTER")) << "HELICOPTER: OUTPUT, which presets leave alone, keeps it";
    ASSERT_EQ (tool ({ "in.wav", "-o", "again.wav", "--state", "state.bin", "--bpm", "100" }).exitCode, 0);
    EXPECT_TRUE (sameBytes (tool.scratch.file ("out.wav"), tool.scratch.file ("again.wav")));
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

TEST (RenderCommandLine, AHeadphoneStateRendersAsThePlugInPlaysItAndTheMeasuredHeadSpeaksAsThatPlugIn)
{
    // A state of Spindrella Headphones with a set loaded from a file (kept in the state: the
    // file exists nowhere here), ELEVATION and the rest: the renderer plays it through the
    // measured head with that set, with or without --head measured, as the plug-in does.
    CommandLineRig tool;
    constexpr double rate = 48000.0;
    std::string problem;
    const auto full = gyrix::readSofaFile (gyrix::defaultSofaFile, problem);
    ASSERT_NE (full, nullptr) << problem;
    auto sparse = std::make_shared<gyrix::MeasuredSet> (*full);
    sparse->name = "studio-head.sofa";
    // What the plug-in plays of a mono input, its latency taken back as a host takes it back.
    juce::AudioBuffer<float> mono (1, 24000);
    const auto signal = testSignal (rate, 0.5);
    mono.copyFrom (0, 0, signal, 0, 0, mono.getNumSamples());
    ASSERT_TRUE (writeAudio (tool.scratch.file ("mono.wav"), mono, rate, 32));
    const auto heardMono = readAudio (tool.scratch.file ("mono.wav"));
    juce::AudioBuffer<float> firstPlayed;
    for (const float eq : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (eq > 0.5f ? "AS MEASURED" : "DIFFUSE FIELD");
        HeadphoneProcessor plugIn;
        plugIn.setPlayConfigDetails (1, 2, rate, 512);
        plugIn.prepareToPlay (rate, 512);
        plugIn.playSet (sparse, "studio-head.sofa");
        for (const auto& [id, value] : { std::pair (ids::shape, 0.0f), std::pair (ids::angle, 60.0f), std::pair (ids::elevation, 30.0f),
                                         std::pair (ids::width, 0.0f), std::pair (ids::output, -3.0f), std::pair (ids::eq, eq) })
            plugIn.setParam (id, value);
        plugIn.waitForLoading();
        juce::MemoryBlock state;
        plugIn.getStateInformation (state);
        ASSERT_TRUE (tool.scratch.file ("headphones.bin").replaceWithData (state.getData(), state.getSize()));

        const int latency = plugIn.getLatencySamples();
        ASSERT_GT (latency, 0);
        juce::AudioBuffer<float> played (2, heardMono.getNumSamples() + latency);
        played.clear();
        juce::MidiBuffer midi;
        for (int start = 0; start < played.getNumSamples(); start += 512)
        {
            const int n = std::min (512, played.getNumSamples() - start);
            juce::AudioBuffer<float> block (2, n);
            block.clear();
            if (start < heardMono.getNumSamples())
                block.copyFrom (0, 0, heardMono, 0, start, std::min (n, heardMono.getNumSamples() - start));
            plugIn.processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                played.copyFrom (ch, start, block, ch, 0, n);
        }
        if (eq < 0.5f)
            firstPlayed = played;
        else
            EXPECT_GT (largestDifference (played, firstPlayed), 0.01f) << "the two EQs sound apart";

        for (const auto& head : { juce::StringArray(), juce::StringArray { "--head", "measured" } })
        {
            juce::StringArray args { "mono.wav", "-o", "out.wav", "--state", "headphones.bin", "--float", "--save-state", "again.bin" };
            args.addArray (head);
            const auto r = tool (args);
            ASSERT_EQ (r.exitCode, 0) << r.output;
            const auto out = readAudio (tool.scratch.file ("out.wav"));
            float worst = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < heardMono.getNumSamples(); ++i)
                    worst = std::max (worst, std::abs (out.getSample (ch, i) - played.getSample (ch, i + latency)));
            EXPECT_LT (worst, 1e-5f) << head.joinIntoString (" ") << ": as the plug-in plays it, with its kept set, ELEVATION, OUTPUT and EQ";

            // Its state is the headphone plug-in's, which the plug-in opens exactly.
            juce::MemoryBlock again;
            ASSERT_TRUE (tool.scratch.file ("again.bin").loadFileAsData (again));
            const auto xml = juce::AudioProcessor::getXmlFromBinary (again.getData(), static_cast<int> (again.getSize()));
            ASSERT_NE (xml, nullptr);
            EXPECT_EQ (xml->getTagName(), "SPINDRELLA_HEADPHONES");
            EXPECT_EQ (xml->getStringAttribute ("pluginVersion"), SpindrellaProcessor::headphonesVersion);
            ASSERT_NE (xml->getChildByName ("HEAD"), nullptr);
            EXPECT_EQ (xml->getChildByName ("HEAD")->getStringAttribute ("name"), "studio-head.sofa");
            HeadphoneProcessor opened;
            opened.setStateInformation (again.getData(), static_cast<int> (again.getSize()));
            juce::MemoryBlock reopened;
            opened.getStateInformation (reopened);
            EXPECT_EQ (reopened, again) << "the plug-in opens it exactly";
            EXPECT_EQ (reopened, state) << "and it is the state the plug-in saved";
        }
    }

    // The head model refuses it, in one line.
    const auto before = tool.scratch.names();
    expectCleanFailure (tool ({ "mono.wav", "-o", "simple.wav", "--state", "headphones.bin", "--head", "simple" }), 2,
                        { "is a Spindrella Headphones state", "--head measured" }, before, tool.scratch, "the head model and a headphone state");

    // With the measured head, the window and the state are the headphone plug-in's; a
    // preset with only what presets leave alone set keeps its name in the preset box.
    const auto r = tool ({ "--head", "measured", "--preset", "SLOW ORBIT", "--set", "elevation=30", "--set", "output=-2", "--snapshot",
                           "window.png", "--save-state", "measured.bin" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    juce::MemoryBlock measured;
    ASSERT_TRUE (tool.scratch.file ("measured.bin").loadFileAsData (measured));
    HeadphoneProcessor shown;
    shown.setStateInformation (measured.getData(), static_cast<int> (measured.getSize()));
    EXPECT_EQ (shown.getCurrentPreset(), gyrix::presetIndex ("SLOW ORBIT"));
    EXPECT_EQ (shown.apvts.getRawParameterValue (ids::elevation)->load(), 30.0f);
    EXPECT_TRUE (shown.headInfo().isDefault);
    std::unique_ptr<juce::AudioProcessorEditor> editor (shown.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    dynamic_cast<SpindrellaEditor&> (*editor).timerCallback();
    const auto expected = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    shown.editorBeingDeleted (editor.get());
    editor.reset();
    EXPECT_TRUE (testing_support::looksTheSame (juce::ImageFileFormat::loadFrom (tool.scratch.file ("window.png")), expected))
        << "the headphone plug-in's window, as it opens that state";
}

TEST (RenderCommandLine, InputsOfOneNameAreNamedWithTheirFoldersAnglesWrapAndACurveNoShapeDrawsIsSaid)
{
    CommandLineRig tool;
    for (const auto* folder : { "drums/a", "drums/b", "loops" })
        ASSERT_TRUE (tool.scratch.file (folder).createDirectory());
    for (const auto* file : { "drums/a/kick.wav", "drums/b/kick.wav", "loops/kick.wav", "loops/snare.wav" })
        ASSERT_TRUE (writeAudio (tool.scratch.file (file), testSignal (48000.0, 0.2), 48000.0));
    const auto r = tool ({ "drums/a/kick.wav", "drums/b/kick.wav", "loops/kick.wav", "loops/snare.wav", "-o", "out/" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    juce::StringArray names;
    for (const auto& f : tool.scratch.file ("out").findChildFiles (juce::File::findFiles, false))
        names.add (f.getFileName());
    names.sort (false);
    EXPECT_EQ (names.joinIntoString (" "), "a-kick.wav b-kick.wav loops-kick.wav snare.wav") << "each kick named with the folder that tells it apart";

    // A direction of -90 degrees is 270, and 450 is 90: the same renders.
    for (const auto& [typed, wrapped] : { std::pair ("-90", "270"), std::pair ("450", "90") })
    {
        ASSERT_EQ (tool ({ "in.wav", "-o", juce::String ("typed.wav"), "--set", "shape=OFF", "--set", juce::String ("angle=") + typed }).exitCode, 0) << typed;
        ASSERT_EQ (tool ({ "in.wav", "-o", juce::String ("wrapped.wav"), "--set", "shape=OFF", "--set", juce::String ("angle=") + wrapped }).exitCode, 0);
        EXPECT_TRUE (sameBytes (tool.scratch.file ("typed.wav"), tool.scratch.file ("wrapped.wav"))) << typed << " is " << wrapped;
    }

    // A curve that no shape draws is said, and the render goes on.
    const auto curve = tool ({ "in.wav", "-o", "curve.wav", "--curve", "SINE", "--set", "shape=SPIN" });
    EXPECT_EQ (curve.exitCode, 0);
    EXPECT_TRUE (curve.output.contains ("spindrella-render: warning: --curve SINE fills the DRAW shape's curve, but SHAPE is SPIN")) << curve.output;
    const auto drawn = tool ({ "in.wav", "-o", "drawn.wav", "--curve", "SINE", "--set", "shape=DRAW" });
    EXPECT_FALSE (drawn.output.contains ("warning")) << drawn.output;
}
