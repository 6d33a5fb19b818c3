#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

/** Streams audio through a processing step in chunks, so memory stays flat however long
    the file: one background thread reads the next chunks and writes the finished ones
    while the calling thread processes. Chunks arrive in order; a few are in flight. The
    stream stops at the first failed read or write, or when asked to. */
class ChunkPipeline
{
public:
    /** Fills a chunk, already sized and cleared, with the frames from a position on. */
    using Reader = std::function<bool (juce::AudioBuffer<float>& chunk, juce::int64 position)>;
    /** Takes a processed chunk. */
    using Writer = std::function<bool (const juce::AudioBuffer<float>& chunk)>;
    using Processor = std::function<void (juce::AudioBuffer<float>& chunk)>;
    /** Asked before each chunk is processed: true stops the stream there. */
    using StopRequest = std::function<bool()>;

    ChunkPipeline (juce::int64 totalFrames, int chunkFrames, int numChannels);

    /** Runs the stream to its end, or until a read or write fails or a stop is asked.
        True when every chunk was read, processed and written. */
    bool run (const Reader&, const Processor&, const Writer&, const StopRequest& = {});

    bool readFailed() const noexcept { return readError; }
    bool writeFailed() const noexcept { return writeError; }

private:
    const juce::int64 total;
    const int chunkFrames, channels;
    bool readError = false, writeError = false;
};
