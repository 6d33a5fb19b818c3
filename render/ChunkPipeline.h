#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

/** Streams audio through a processing step in chunks, so memory stays flat however long
    the file: one background thread reads the next chunks and writes the finished ones
    while the calling thread processes. Chunks arrive in order; a few are in flight. */
class ChunkPipeline
{
public:
    /** Fills a chunk, already sized and cleared, with the frames from a position on. */
    using Reader = std::function<bool (juce::AudioBuffer<float>& chunk, juce::int64 position)>;
    /** Takes a processed chunk. */
    using Writer = std::function<bool (const juce::AudioBuffer<float>& chunk)>;
    using Processor = std::function<void (juce::AudioBuffer<float>& chunk)>;

    ChunkPipeline (juce::int64 totalFrames, int chunkFrames, int numChannels);

    /** Runs the whole stream. False if a read or a write failed (the rest still runs, so
        the reader and writer always see the stream through). */
    bool run (const Reader&, const Processor&, const Writer&);

    bool readFailed() const noexcept { return readError; }
    bool writeFailed() const noexcept { return writeError; }

private:
    const juce::int64 total;
    const int chunkFrames, channels;
    bool readError = false, writeError = false;
};
