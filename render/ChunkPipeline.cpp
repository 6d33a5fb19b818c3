#include "ChunkPipeline.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

ChunkPipeline::ChunkPipeline (juce::int64 totalFrames, int framesPerChunk, int numChannels)
    : total (totalFrames), chunkFrames (std::max (1, framesPerChunk)), channels (numChannels)
{
}

bool ChunkPipeline::run (const Reader& read, const Processor& process, const Writer& write)
{
    using Chunk = juce::AudioBuffer<float>;
    std::vector<Chunk> chunks (6, Chunk (channels, chunkFrames));
    std::deque<Chunk*> free, filled, finished;
    for (auto& c : chunks)
        free.push_back (&c);

    std::mutex mutex;
    std::condition_variable changed;
    juce::int64 nextRead = 0;
    bool allRead = total <= 0, allProcessed = false;


    // One thread for both directions: writing first, so chunks come back to be refilled.
    std::thread io ([&] {
        std::unique_lock<std::mutex> lock (mutex);
        for (;;)
        {
            changed.wait (lock, [&] { return ! finished.empty() || (! free.empty() && ! allRead) || allProcessed; });
            if (! finished.empty())
            {
                auto* chunk = finished.front();
                finished.pop_front();
                lock.unlock();
                const bool ok = write (*chunk);
                lock.lock();
                writeError = writeError || ! ok;
                free.push_back (chunk);
            }
            else if (! free.empty() && ! allRead)
            {
                auto* chunk = free.front();
                free.pop_front();
                const auto position = nextRead;
                const int n = static_cast<int> (std::min<juce::int64> (chunkFrames, total - position));
                nextRead += n;
                allRead = nextRead >= total;
                lock.unlock();
                chunk->setSize (channels, n, false, false, true);
                chunk->clear();
                const bool ok = read (*chunk, position);
                lock.lock();
                readError = readError || ! ok;
                filled.push_back (chunk);
            }
            else if (allProcessed)
            {
                return;
            }
            changed.notify_all();
        }
    });

    const juce::int64 numChunks = (total + chunkFrames - 1) / chunkFrames;
    std::unique_lock<std::mutex> lock (mutex);
    for (juce::int64 k = 0; k < numChunks; ++k)
    {
        changed.wait (lock, [&] { return ! filled.empty(); });
        auto* chunk = filled.front();
        filled.pop_front();
        lock.unlock();
        process (*chunk);
        lock.lock();
        finished.push_back (chunk);
        changed.notify_all();
    }
    allProcessed = true;
    changed.notify_all();
    lock.unlock();
    io.join();
    return ! readError && ! writeError;
}
