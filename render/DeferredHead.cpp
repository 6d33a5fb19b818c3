#include "DeferredHead.h"

#include <algorithm>

void DeferredHead::takeNotesInto (Notes* notes) noexcept
{
    taking = notes;
    if (taking != nullptr)
    {
        taking->events.clear();
        taking->chunks.clear();
    }
}

void DeferredHead::reset() noexcept
{
    if (taking == nullptr)
        head.reset();
    else
        taking->events.push_back ({ Notes::Kind::reset, 0, false, false });
}

void DeferredHead::clearOverflowedSources (bool stereo) noexcept
{
    if (taking == nullptr)
        head.clearOverflowedSources (stereo);
    else
        taking->events.push_back ({ Notes::Kind::clearOverflowed, 0, stereo, false });
}

void DeferredHead::render (gyrix::Frames& f, int m, bool stereo, bool monoSafe) noexcept
{
    if (taking == nullptr)
    {
        head.render (f, m, stereo, monoSafe);
        return;
    }
    // Memory grows only until each record has held its longest stretch.
    taking->events.push_back ({ Notes::Kind::render, m, stereo, monoSafe });
    taking->chunks.push_back (f);
    std::fill (std::begin (f.outL), std::end (f.outL), 0.0f);
    std::fill (std::begin (f.outR), std::end (f.outR), 0.0f);
}

bool DeferredHead::play (Notes& notes, juce::AudioBuffer<float>& out) noexcept
{
    const int length = out.getNumSamples();
    float* const left = out.getWritePointer (0);
    float* const right = out.getWritePointer (1);
    int written = 0;
    size_t next = 0;
    for (const auto& e : notes.events)
    {
        if (e.kind == Notes::Kind::reset)
            head.reset();
        else if (e.kind == Notes::Kind::clearOverflowed)
            head.clearOverflowedSources (e.stereo);
        else if (next < notes.chunks.size() && e.frames <= length - written)
        {
            auto& f = notes.chunks[next++];
            head.render (f, e.frames, e.stereo, e.monoSafe);
            std::copy (f.outL, f.outL + e.frames, left + written);
            std::copy (f.outR, f.outR + e.frames, right + written);
            written += e.frames;
        }
        else
        {
            return false;
        }
    }
    return written == length && next == notes.chunks.size();
}
