/*
 * Drives the processor through the calls a host makes: bus negotiation, processBlock and
 * processBlockBypassed, with and without a play head. Results are read from the buffer, which is
 * processed in place, from the atomics that publish tempo, bar length and play state, and from the
 * engine's view, which shows the position reached at the end of a block. Many expected numbers
 * rest on the rig's default of 48000 Hz.
 */
#include "AllocationCounter.h"
#include "ProcessorFixtures.h"
#include "SignalChecks.h"

#include "Shapes.h"

using Set = juce::AudioChannelSet;

TEST (ProcessorAudio, AcceptsStereoOrMonoInToStereoOut)
{
    struct Case { Set in; Set out; bool accepted; };
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true },   { Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), false },    { Set::mono(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false }, { Set::create5point1(), Set::stereo(), false },
        { Set::stereo(), Set::create5point1(), false }, { Set::stereo(), Set::disabled(), false },
    };
    SpindrellaProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.accepted) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
    // A layout without buses must get a plain refusal, so the check may not assume that a first
    // bus exists.
    juce::AudioProcessor::BusesLayout none;
    EXPECT_FALSE (p.isBusesLayoutSupported (none));
}

TEST (ProcessorAudio, IdentityTowardsTheHost)
{
    SpindrellaProcessor p;
    EXPECT_EQ (p.getName(), "Spindrella");
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 0.01);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    // Without a bypass parameter, a host bypasses through processBlockBypassed, which is why the
    // tests below exercise that call.
    EXPECT_EQ (p.getBypassParameter(), nullptr);
    EXPECT_EQ (p.getLatencySamples(), 0);
    // Asserted because getBus returns null for a missing bus and the lines below dereference it.
    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (true, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_TRUE (p.getBus (true, 0)->isEnabledByDefault());
}

TEST (ProcessorAudio, WithoutAPlayHeadRunsFreeAtOneHundredTwentyBpm)
{
    ProcessorRig rig;
    auto b = ProcessorRig::tone (480);
    rig.process (b);

    // Zero means that no tempo has been reported. The engine's fallback of 120 BPM is not
    // published as if it came from the host.
    EXPECT_EQ (rig.processor.hostBpm.load(), 0.0);
    EXPECT_EQ (rig.processor.hostBeatsPerBar.load(), 4.0);
    EXPECT_FALSE (rig.processor.hostPlaying.load());
    // Four beats of half a second are two seconds or 96000 samples, so 480 samples move the phase
    // by 0.005.
    EXPECT_NEAR (rig.processor.getEngine().view().cyclePhase, 480.0 / 96000.0, 1e-12) << "1 BAR at 120 BPM lasts two seconds";
}

TEST (ProcessorAudio, ReadsTempoSongPositionAndTimeSignature)
{
    ProcessorRig rig;
    auto playHead = std::make_unique<TransportPlayHead> (HostTransport { 90.0, 6, 8, 4.5, true }, 48000.0);
    auto& head = *playHead;
    rig.processor.setPlayHead (&head);

    // A single sample keeps the view, taken at the end of the block, as close as possible to the
    // reported song position.
    auto b = ProcessorRig::tone (1);
    rig.process (b);
    EXPECT_EQ (rig.processor.hostBpm.load(), 90.0);
    EXPECT_EQ (rig.processor.hostBeatsPerBar.load(), 3.0) << "6/8: a bar of three quarter notes";
    EXPECT_TRUE (rig.processor.hostPlaying.load());
    EXPECT_EQ (rig.processor.getEngine().view().cycle, 1);
    // Position 4.5 divided by 3 beats per bar is 1.5: cycle 1, phase 0.5. The rest is the one
    // processed sample: 90/60 beats per second, over 48000 samples and 3 beats.
    EXPECT_NEAR (rig.processor.getEngine().view().cyclePhase, 0.5 + 90.0 / 60.0 / 48000.0 / 3.0, 1e-12);

    struct Case { int numerator, denominator; double beats; };
    // Beats are quarter notes: numerator times 4 divided by denominator, so 7/8 gives 3.5. A
    // denominator of 0 counts as 1, which makes 5/0 come to 20 instead of dividing by zero.
    for (const auto& c : { Case { 7, 8, 3.5 }, Case { 3, 4, 3.0 }, Case { 5, 0, 20.0 }, Case { 12, 16, 3.0 } })
    {
        head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { c.numerator, c.denominator });
        rig.process (b);
        EXPECT_EQ (rig.processor.hostBeatsPerBar.load(), c.beats) << c.numerator << "/" << c.denominator;
    }

    // A stopped host keeps its last tempo; a nonsense tempo is not published.
    head.info.setIsPlaying (false);
    head.info.setBpm (std::numeric_limits<double>::quiet_NaN());
    rig.process (b);
    EXPECT_FALSE (rig.processor.hostPlaying.load());
    EXPECT_EQ (rig.processor.hostBpm.load(), 90.0);

    // With no position at all, bar length and play state fall back to 4 and stopped, but the last
    // good tempo stays. The 0 from the test without a play head therefore appears only before a
    // first tempo.
    head.hasPosition = false;
    rig.process (b);
    EXPECT_EQ (rig.processor.hostBeatsPerBar.load(), 4.0);
    EXPECT_FALSE (rig.processor.hostPlaying.load());
    EXPECT_EQ (rig.processor.hostBpm.load(), 90.0);
}

// While playing, the phase follows the song: beat 1 of 4 is 0.25, plus 0.005 for the block. After
// the stop the host reports position 0, and following it would throw the phase back. The motion
// has to run on from 0.255 to 0.26.
TEST (ProcessorAudio, StoppedHostContinuesTheMotionWithoutAJump)
{
    ProcessorRig rig;
    TransportPlayHead head;
    head.info.setBpm (120.0);
    head.info.setPpqPosition (1.0);
    head.info.setIsPlaying (true);
    rig.processor.setPlayHead (&head);

    auto b = ProcessorRig::tone (480);
    rig.process (b);
    const double playing = rig.processor.getEngine().view().cyclePhase;

    head.info.setIsPlaying (false);
    head.info.setPpqPosition (0.0);
    rig.process (b);
    EXPECT_NEAR (rig.processor.getEngine().view().cyclePhase, playing + 480.0 / 96000.0, 1e-12);
}

// Compares the processor with a bare engine sample by sample over eight blocks, so a difference in
// state carried from block to block shows as well. It covers the parameter conversion in
// readParams and the choice of input channels.
TEST (ProcessorAudio, ProcessesLikeTheEngineInPlace)
{
    for (int inputs : { 2, 1 })
    {
        ProcessorRig rig (inputs);
        rig.processor.setParam (ids::shape, static_cast<float> (gyrix::Shape::Spin));
        rig.processor.setParam (ids::monoSafe, 0.0f);
        rig.processor.setParam (ids::output, -6.0f);

        gyrix::Engine reference;
        reference.prepare (48000.0, 512);
        auto params = rig.processor.readParams();
        // Decibels become a linear factor: 10^(-6/20) is 0.501187.
        EXPECT_NEAR (params.output, 0.501187f, 1e-5);

        for (int block = 0; block < 8; ++block)
        {
            auto b = ProcessorRig::tone (512);
            juce::AudioBuffer<float> expected (2, 512);
            // The reference has to run first, because rig.process overwrites b. For mono the right
            // input is null although tone() fills channel 1 as well, so a match proves that the
            // processor does not take that channel for input.
            reference.process (b.getReadPointer (0), inputs == 2 ? b.getReadPointer (1) : nullptr,
                               expected.getWritePointer (0), expected.getWritePointer (1), 512, params, gyrix::Transport {});
            rig.process (b);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    ASSERT_EQ (b.getSample (ch, i), expected.getSample (ch, i)) << inputs << " inputs, channel " << ch << ", sample " << i;
        }
    }
}

TEST (ProcessorAudio, BuffersWithoutSamplesOrChannelsAreLeftAlone)
{
    ProcessorRig rig;
    // The rig is set up for two outputs, so one channel is too few to render into. The marked
    // sample must survive.
    juce::AudioBuffer<float> one (1, 64);
    one.clear();
    one.setSample (0, 3, 0.5f);
    rig.process (one);
    EXPECT_EQ (one.getSample (0, 3), 0.5f);

    // A block without samples still tells the editor what the host reports, and only that.
    auto head = std::make_unique<TransportPlayHead> (HostTransport { 97.0, 6, 8, 12.0, true }, 48000.0);
    rig.processor.setPlayHead (head.get());
    const auto before = rig.processor.getEngine().view();
    juce::AudioBuffer<float> empty (2, 0);
    rig.process (empty);
    EXPECT_EQ (rig.processor.hostBpm.load(), 97.0);
    EXPECT_EQ (rig.processor.hostBeatsPerBar.load(), 3.0);
    EXPECT_TRUE (rig.processor.hostPlaying.load());
    const auto after = rig.processor.getEngine().view();
    EXPECT_EQ (after.cyclePhase, before.cyclePhase) << "the engine was not called";
    EXPECT_EQ (after.cycle, before.cycle);
    EXPECT_EQ (after.angleNow, before.angleNow);

    // Bypassed, the same; and the next processed block still starts afresh.
    head->info.setBpm (140.0);
    head->info.setIsPlaying (false);
    rig.bypass (empty);
    EXPECT_EQ (rig.processor.hostBpm.load(), 140.0);
    EXPECT_FALSE (rig.processor.hostPlaying.load());
    EXPECT_EQ (rig.processor.getEngine().view().cyclePhase, before.cyclePhase);
    // The play head is declared after the rig and dies first, so it is detached while it still
    // exists.
    rig.processor.setPlayHead (nullptr);
}

// Bypass copies a mono input to both sides at 1/sqrt(2), about -3 dB each, which keeps the total
// power. Stereo passes bit for bit, hence ASSERT_EQ there and a float tolerance for the scaled
// case.
TEST (ProcessorAudio, BypassPassesDryAndSpreadsAMonoInput)
{
    {
        ProcessorRig rig (1);
        auto b = ProcessorRig::tone (256);
        // Bypass works in place, so the input is copied before it is overwritten.
        const auto in = b;
        rig.bypass (b);
        for (int i = 0; i < 256; ++i)
        {
            ASSERT_FLOAT_EQ (b.getSample (0, i), in.getSample (0, i) * 0.70710677f);
            ASSERT_FLOAT_EQ (b.getSample (1, i), in.getSample (0, i) * 0.70710677f);
        }
    }
    {
        ProcessorRig rig (2);
        auto b = ProcessorRig::tone (256);
        const auto in = b;
        rig.bypass (b);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (b.getSample (ch, i), in.getSample (ch, i));
    }
}

// Sets up a state that would be audible if it survived the bypass. Forty blocks at 1 Hz reach
// about 0.43 of a turn, and with 500 ms of smoothing the old direction would linger far beyond the
// one sample examined at the end.
TEST (ProcessorAudio, ResumingAfterBypassStartsTheMotionAfresh)
{
    ProcessorRig rig;
    rig.processor.setParam (ids::shape, static_cast<float> (gyrix::Shape::Spin));
    rig.processor.setParam (ids::sync, 0.0f);
    rig.processor.setParam (ids::rate, 1.0f);
    rig.processor.setParam (ids::smooth, 500.0f);
    rig.processor.setParam (ids::angle, 45.0f);

    auto b = ProcessorRig::tone (512);
    for (int i = 0; i < 40; ++i)
        rig.process (b);
    // Changed after the last processed block, so the engine has yet to take it over. A ramp could
    // not reach the full depth within one sample.
    rig.processor.setParam (ids::depth, 100.0f);

    TransportPlayHead head;
    head.info.setBpm (133.0);
    rig.processor.setPlayHead (&head);
    rig.bypass (b);
    EXPECT_EQ (rig.processor.hostBpm.load(), 133.0) << "host values are published while bypassed";

    juce::AudioBuffer<float> none (2, 0);
    rig.process (none); // an empty block neither resets nor clears the pending reset

    juce::AudioBuffer<float> first (2, 1);
    first.clear();
    rig.process (first);
    EXPECT_NEAR (rig.processor.getEngine().view().cyclePhase, 1.0 / 48000.0, 1e-9) << "free clock restarts at 0";
    EXPECT_FLOAT_EQ (rig.processor.getEngine().view().angleNow, 45.0f) << "no glide from the old direction";
    EXPECT_FLOAT_EQ (rig.processor.getEngine().view().depth.current, 1.0f) << "render parameters are not ramped";
}

// Processes blocks of 2048 samples after preparing for 256, and short ones of 17, so neither size
// may make the processor grow a buffer. Each bypass also makes the next normal block restart,
// which puts the reset under the count.
TEST (ProcessorAudio, AudioPathNeverAllocates)
{
    ProcessorRig rig (2, 96000.0, 256);
    auto head = std::make_unique<TransportPlayHead> (HostTransport { 128.0, 7, 8, 8.0, true }, 48000.0);
    rig.processor.setPlayHead (head.get());
    rig.processor.setParam (ids::shape, static_cast<float> (gyrix::Shape::Draw));
    rig.processor.setParam (ids::monoSafe, 0.0f);

    auto b = ProcessorRig::tone (2048);
    juce::AudioBuffer<float> small (2, 17);
    small.clear();
    // Counting starts here, so the buffers, the play head and the parameter changes, which may
    // allocate, have to come before it.
    testing_support::AllocationScope scope;
    for (int i = 0; i < 20; ++i)
    {
        rig.process (b);
        rig.process (small);
        rig.bypass (small);
    }
    // Called before the count is read, so building a parameter snapshot must not allocate either.
    const auto snapshot = rig.processor.readParams();
    EXPECT_EQ (scope.allocations(), 0u);
    EXPECT_EQ (snapshot.shape, static_cast<int> (gyrix::Shape::Draw));
    EXPECT_TRUE (testing_support::allSamplesClean (b.getReadPointer (0), 2048));
}

TEST (ProcessorAudio, BadInputNeverReachesTheHostAndProcessingRecovers)
{
    ProcessorRig rig;
    // At +12 dB the factor is about 3.98, so the largest finite float in the input would overflow
    // to infinity if it were merely multiplied.
    rig.processor.setParam (ids::output, 12.0f);
    rig.processor.setParam (ids::monoSafe, 0.0f);

    juce::AudioBuffer<float> bad (2, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            bad.setSample (ch, i, i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                  : i % 3 == 1 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::infinity());
    rig.process (bad);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_TRUE (testing_support::allSamplesClean (bad.getReadPointer (ch), 512)) << ch;

    // Uses the same processor without a reset: a NaN kept in a filter or delay would spoil this
    // block too.
    auto good = ProcessorRig::tone (4096);
    rig.process (good);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_TRUE (testing_support::allSamplesClean (good.getReadPointer (ch), 4096)) << ch;
        // Finite samples alone could also be silence. The first 2048 samples are left for
        // settling, then the level must exceed 0.1, where the input tone has an RMS of about 0.35.
        EXPECT_GT (good.getRMSLevel (ch, 2048, 2048), 0.1f) << ch;
    }
}
