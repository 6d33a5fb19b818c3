// The renderer's split of motion and head across threads: what the real head renders from
// the notes must be what it renders in the engine's place, bit for bit, whatever the
// blocks, resets and overflows on the way; so must a measured head whose two inputs render
// on two heads, one after the other.

#include "DeferredHead.h"

#include "Engine.h"
#include "HeadModel.h"
#include "MeasuredHead.h"
#include "Shapes.h"
#include "SofaFile.h"
#include "SplitMeasuredHead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace
{
constexpr double rate = 48000.0;
constexpr int frames = 6000;
constexpr int stretch = 1500; ///< frames per record of notes, as the renderer's chunks

struct Output
{
    std::vector<float> left, right;
};

/** Drives an engine block by block over a tone with a burst of huge samples (the filters
    overflow and are cleared), or over a tone of subnormal samples, and a reset midway; the
    width glides from the second block. Around each stretch of frames: before (start) and
    after (start, output so far). */
template <typename Before, typename After>
Output drive (gyrix::Engine& engine, bool stereo, int block, bool subnormal, Before&& before, After&& after)
{
    gyrix::Params p;
    p.shape = static_cast<int> (gyrix::Shape::Spin);
    p.sync = false;
    p.rate = 3.0f;
    p.monoSafe = false;
    Output out { std::vector<float> (frames), std::vector<float> (frames) };
    std::vector<float> inL (frames), inR (frames);
    for (int i = 0; i < frames; ++i)
    {
        // Full scale one way, then the other: the filters' difference overflows.
        const float burst = i < 2050 ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
        inL[static_cast<size_t> (i)] = (i >= 2000 && i < 2060) ? burst : 0.5f * std::sin (0.031f * static_cast<float> (i));
        inR[static_cast<size_t> (i)] = 0.4f * std::sin (0.047f * static_cast<float> (i));
        if (subnormal)
        {
            inL[static_cast<size_t> (i)] = 1e-39f * std::sin (0.031f * static_cast<float> (i));
            inR[static_cast<size_t> (i)] = 1e-39f * std::sin (0.047f * static_cast<float> (i));
        }
    }

    for (int start = 0; start < frames; start += stretch)
    {
        before (start);
        for (int s = start; s < start + stretch; s += block)
        {
            const int n = std::min (block, start + stretch - s);
            if (s != 0 && s <= 4000 && s + n > 4000)
                engine.reset();
            p.width = s == 0 ? 180.0f : 40.0f;
            const auto i = static_cast<size_t> (s);
            engine.process (inL.data() + i, stereo ? inR.data() + i : nullptr, out.left.data() + i, out.right.data() + i, n, p, {});
        }
        after (start, out);
    }
    return out;
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}
} // namespace

TEST (DeferredHead, TheRealHeadRendersFromTheNotesWhatItWouldHaveRenderedInPlace)
{
    std::string problem;
    const auto set = gyrix::readSofaFile (gyrix::defaultSofaFile, problem);
    ASSERT_NE (set, nullptr) << problem;
    enum class Kind { model, measured, measuredSplit };
    for (const Kind kind : { Kind::model, Kind::measured, Kind::measuredSplit })
        for (const bool subnormal : { false, true })
            for (const bool stereo : { true, false })
                for (const int block : { 1, 37, 64, 512, 1500 })
                {
                    std::unique_ptr<gyrix::Head> inPlace;
                    if (kind == Kind::model)
                        inPlace = std::make_unique<gyrix::HeadModel>();
                    else
                        inPlace = std::make_unique<gyrix::MeasuredHead> (set);
                    gyrix::Engine direct;
                    direct.setHead (inPlace.get());
                    direct.prepare (rate, block);
                    const Output expected = drive (direct, stereo, block, subnormal, [] (int) {}, [] (int, Output&) {});

                    // The real head: one like the first, or the measured head's two parts.
                    std::unique_ptr<gyrix::Head> whole;
                    std::unique_ptr<SplitMeasuredHead> split;
                    if (kind == Kind::model)
                        whole = std::make_unique<gyrix::HeadModel>();
                    else if (kind == Kind::measured)
                        whole = std::make_unique<gyrix::MeasuredHead> (set);
                    else
                        split = std::make_unique<SplitMeasuredHead> (set, true, gyrix::MeasuredHead::Equalisation::asMeasured);
                    DeferredHead deferred (split != nullptr ? split->first() : *whole);
                    std::unique_ptr<DeferredHead> secondInput;
                    if (split != nullptr)
                        secondInput = std::make_unique<DeferredHead> (split->second());
                    gyrix::Engine engine;
                    engine.setHead (&deferred);
                    engine.prepare (rate, block);

                    // Each stretch is played over what the engine wrote while its notes were taken.
                    DeferredHead::Notes notes;
                    bool passedTheInputsOn = true;
                    const Output played = drive (
                        engine, stereo, block, subnormal, [&] (int) { deferred.takeNotesInto (&notes); },
                        [&] (int start, Output& out) {
                            const auto i = static_cast<size_t> (start);
                            passedTheInputsOn = passedTheInputsOn
                                             && (subnormal || out.left[i + 10] == 0.5f * std::sin (0.031f * static_cast<float> (start + 10)));
                            float* channels[] = { out.left.data() + i, out.right.data() + i };
                            juce::AudioBuffer<float> audio (channels, 2, stretch);
                            juce::AudioBuffer<float> secondWet;
                            if (split != nullptr)
                            {
                                secondWet.setSize (2, stretch);
                                EXPECT_TRUE (secondInput->play (notes, audio, secondWet)) << "the notes cover the stretch";
                                split->takeSecondInputFrom (secondWet.getReadPointer (0), secondWet.getReadPointer (1));
                            }
                            EXPECT_TRUE (deferred.play (notes, audio)) << "the notes cover the stretch";
                        });

                    const auto where = std::string (kind == Kind::model      ? "the head model, "
                                                    : kind == Kind::measured ? "the measured head, "
                                                                             : "the measured head in two parts, ")
                                     + (subnormal ? "subnormal input, " : "") + (stereo ? "stereo, blocks of " : "mono, blocks of ")
                                     + std::to_string (block);
                    EXPECT_TRUE (sameBits (played.left, expected.left)) << where;
                    EXPECT_TRUE (sameBits (played.right, expected.right)) << where;
                    EXPECT_TRUE (passedTheInputsOn) << where;
                }
}

TEST (DeferredHead, NotesThatDoNotCoverTheBufferAreReported)
{
    gyrix::HeadModel realHead;
    realHead.prepare (rate);
    DeferredHead deferred (realHead);
    DeferredHead::Notes notes;
    deferred.takeNotesInto (&notes);
    gyrix::Frames f {};
    deferred.render (f, 64, true, false);
    deferred.render (f, 10, true, false);

    for (const int length : { 73, 75, 0 })
    {
        juce::AudioBuffer<float> out (2, length);
        out.clear();
        EXPECT_FALSE (deferred.play (notes, out)) << length << " frames against 74 noted";
    }
    juce::AudioBuffer<float> exact (2, 74);
    exact.clear();
    EXPECT_TRUE (deferred.play (notes, exact));

    deferred.takeNotesInto (&notes);
    EXPECT_TRUE (notes.events.empty() && notes.used == 0) << "taking notes again starts them afresh";
}
