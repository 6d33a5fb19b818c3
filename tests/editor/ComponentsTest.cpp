// The radar, the draw lane and the knobs inside a real editor on a real processor, played
// with the mouse through the window as a user plays them.

#include "EditorRig.h"

#include "CurveGenerators.h"
#include "Shapes.h"

namespace
{
constexpr int drawShape = static_cast<int> (gyrix::Shape::Draw);

/** An editor in a window of its own, with the mouse on it and the host listening. */
struct WindowRig
{
    // The tick is run by hand so that a test starts from an editor that has already synced its
    // controls once. The disabled RATE knob test depends on this.
    WindowRig() : rig (2, true), mouse (*rig.editor), host (rig.processor) { rig.editor->timerCallback(); }

    // The order of these members matters: mouse and host are both built from rig, so rig has to be
    // declared first. It is then also destroyed last, after the two that refer to it.
    EditorRig rig;
    Mouse mouse;
    HostObserver host;
};

// Copies the live table into plain floats, because an array of atomics can't be copied as a whole.
// Entries are loaded one by one, so the result is a consistent picture only once the stroke is
// over.
std::array<float, 128> tableOf (SpindrellaProcessor& p)
{
    std::array<float, 128> t {};
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = p.drawTable[i].load();
    return t;
}
} // namespace

//==============================================================================
TEST (Radar, PressAimsTheBaseDirectionAtTheMouse)
{
    WindowRig w;
    auto& radar = *w.rig.find<Radar> ("radar");
    // The cases below are raw pixels around the centre (160, 160), so they hold only at this
    // width.
    ASSERT_EQ (radar.getWidth(), 320);

    // Seen from the centre (160, 160): up is the front, right is 90, and so on round.
    struct Case { float x, y, expected; };
    // The last case is 86.6 right and 50 down, a radius of 100 at 30 degrees below due right,
    // hence 90 + 30 = 120. The case at (170, 160) sits only 10 pixels from the centre, to show
    // that distance has no influence on the angle.
    const Case cases[] = { { 260, 160, 90 }, { 160, 300, 180 }, { 30, 160, 270 }, { 160, 10, 0 },
                           { 318, 2, 45 }, { 2, 318, 225 }, { 170, 160, 90 }, { 160 + 86.6025f, 160 + 50, 120 } };
    for (const auto& c : cases)
    {
        w.mouse.pause();
        w.mouse.click (w.mouse.at (radar, c.x, c.y));
        EXPECT_NEAR (w.rig.parameter (ids::angle), c.expected, 0.051) << c.x << ", " << c.y;
    }
    EXPECT_EQ (w.rig.parameter (ids::shape), 0.0f) << "aiming leaves the shape alone";
}

TEST (Radar, OneDragIsOneHostGesture)
{
    WindowRig w;
    auto& radar = *w.rig.find<Radar> ("radar");

    w.mouse.press (w.mouse.at (radar, 260, 160));
    w.mouse.drag (w.mouse.at (radar, 250, 250));
    // The three positions aim at 90, 135 and 180 degrees, so each event carries a new value. The
    // release repeats the last position and must not add a fourth change.
    w.mouse.drag (w.mouse.at (radar, 160, 290));
    EXPECT_TRUE (w.host.anyGestureOpen()) << "the gesture lasts while the button is down";
    w.mouse.release (w.mouse.at (radar, 160, 290));

    EXPECT_EQ (w.host.gesturesOf (ids::angle), 1);
    EXPECT_EQ (w.host.changesOf (ids::angle), 3) << "one value per mouse event";
    EXPECT_EQ (w.host.changesOutsideGestures, 0);
    EXPECT_FALSE (w.host.anyGestureOpen());
    EXPECT_NEAR (w.rig.parameter (ids::angle), 180.0f, 0.051f);
}

TEST (Radar, RingPointsFollowTheScreenConvention)
{
    EditorRig rig;
    auto& radar = *rig.find<Radar> ("radar");
    struct Case { float angle; juce::Point<float> expected; };
    // The expected points follow x = 160 + r sin(angle), y = 160 - r cos(angle) with r = 100. The
    // last case shows that -90 lands on the same point as 270.
    const Case cases[] = { { 0, { 160, 60 } }, { 90, { 260, 160 } }, { 180, { 160, 260 } }, { 270, { 60, 160 } }, { -90, { 60, 160 } } };
    for (const auto& c : cases)
    {
        const auto p = radar.ringPoint (c.angle, 100.0f);
        EXPECT_NEAR (p.x, c.expected.x, 1e-3f) << c.angle;
        EXPECT_NEAR (p.y, c.expected.y, 1e-3f) << c.angle;
    }
}

//==============================================================================
TEST (DrawLane, SingleClickWritesTheEntryUnderTheMouse)
{
    WindowRig w;
    auto& lane = *w.rig.find<DrawLane> ("drawLane");
    const auto area = lane.laneArea();
    // The pixel arithmetic here and in the clamping test is written out for this rectangle, where
    // one entry is 420 / 128 = 3.28 pixels wide.
    ASSERT_EQ (area, juce::Rectangle<float> (35.0f, 1.0f, 420.0f, 136.0f));

    // Entry 50 spans x 35 + 50 * 420 / 128 = 199.06 .. 202.34; a quarter down is +0.5.
    w.mouse.click (w.mouse.at (lane, 200.5f, 1.0f + 136.0f * 0.25f));
    const auto table = tableOf (w.rig.processor);
    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ (table[i], i == 50 ? 0.5f : 0.0f) << i;

    EXPECT_EQ (w.host.stateAnnouncements, 1) << "the edit is reported once, on release";
    EXPECT_EQ (w.rig.processor.getCurrentPreset(), SpindrellaProcessor::customPreset);
}

TEST (DrawLane, FastDragsFillEverySkippedEntryOnAStraightLine)
{
    struct Case { const char* what; int from, to; float fromValue, toValue; };
    // Each stroke is one press and a single drag event, so every entry strictly between the two
    // ends has to be filled in by the lane itself. The second case runs backwards to cover a
    // falling index.
    const Case cases[] = { { "left edge to right edge", 0, 127, 1.0f, -1.0f },
                           { "right to left", 120, 10, -0.5f, 0.5f },
                           { "a short hop", 64, 66, 0.0f, 1.0f } };
    for (const auto& c : cases)
    {
        // A new rig per case gives a table of zeros and an announcement count of zero, which both
        // checks below rely on.
        WindowRig w;
        auto& lane = *w.rig.find<DrawLane> ("drawLane");
        const auto a = lane.laneArea();
        // Aims at the middle of an entry, so rounding can't tip the position into a neighbour:
        // entry 0 gives 35 + 0.5 * 3.28 = 36.64.
        auto xOf = [&a] (int entry) { return a.getX() + (static_cast<float> (entry) + 0.5f) * a.getWidth() / 128.0f; };
        // Maps a value to a height, with +1 at y 1, 0 at y 69 and -1 at y 137.
        auto yOf = [&a] (float v) { return a.getY() + (1.0f - v) * a.getHeight() / 2.0f; };

        w.mouse.press (w.mouse.at (lane, xOf (c.from), yOf (c.fromValue)));
        w.mouse.drag (w.mouse.at (lane, xOf (c.to), yOf (c.toValue)));
        w.mouse.release (w.mouse.at (lane, xOf (c.to), yOf (c.toValue)));

        const auto table = tableOf (w.rig.processor);
        const int lo = std::min (c.from, c.to), hi = std::max (c.from, c.to);
        for (int i = 0; i < 128; ++i)
        {
            // Entries outside the stroke must stay untouched. Inside it the same formula serves
            // both directions, since the signs cancel: going from 120 to 10, entry 65 is -0.5 +
            // 1.0 * (-55 / -110) = 0.
            const float expected = i < lo || i > hi ? 0.0f
                                                    : c.fromValue + (c.toValue - c.fromValue) * static_cast<float> (i - c.from) / static_cast<float> (c.to - c.from);
            EXPECT_NEAR (table[static_cast<size_t> (i)], expected, 1e-5f) << c.what << ", entry " << i;
        }
        EXPECT_EQ (w.host.stateAnnouncements, 1) << c.what << ": once per stroke";
    }
}

TEST (DrawLane, EdgesAndPositionsOutsideTheLaneAreClamped)
{
    // The entry numbers follow from the x positions: 100 gives (100 - 35) * 128 / 420 = 19.8, so
    // entry 19, and 454 gives 127.7, so entry 127.
    struct Case { const char* what; float pressX, pressY, dragX, dragY; int firstEntry, lastEntry; float firstValue, lastValue; };
    // Lane coordinates: the plotting area runs x 35..455, y 1..137 (+1 at the top, -1 at the bottom).
    const Case cases[] = {
        { "top edge, then far past the bottom-right corner", 36, 1, 900, 300, 0, 127, 1.0f, -1.0f },
        { "bottom edge, then far past the top-left corner", 454, 137, -400, -200, 127, 0, -1.0f, 1.0f },
        { "the middle, then out to the left", 100, 69, -50, 69, 19, 0, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        WindowRig w;
        auto& lane = *w.rig.find<DrawLane> ("drawLane");
        w.rig.processor.setDrawGenerator (gyrix::curveNumber ("SINE")); // so that writes show
        w.mouse.press (w.mouse.at (lane, c.pressX, c.pressY));
        // Checked before the drag, so the press alone has to have written its entry.
        EXPECT_FLOAT_EQ (w.rig.processor.drawTable[static_cast<size_t> (c.firstEntry)].load(), c.firstValue) << c.what;
        w.mouse.drag (w.mouse.at (lane, c.dragX, c.dragY));
        w.mouse.release (w.mouse.at (lane, c.dragX, c.dragY));
        EXPECT_FLOAT_EQ (w.rig.processor.drawTable[static_cast<size_t> (c.lastEntry)].load(), c.lastValue) << c.what;
        // Looks at the whole table, because the entries filled in between the two ends must stay
        // in range too.
        for (const auto& entry : w.rig.processor.drawTable)
        {
            EXPECT_GE (entry.load(), -1.0f);
            EXPECT_LE (entry.load(), 1.0f);
        }
    }
}

TEST (DrawLane, PressSwitchesToDrawAsOneGestureBeforeDrawing)
{
    WindowRig w;
    // Starting from another shape forces the press to make a switch. The gesture count is taken
    // after this, so only what the strokes add is measured.
    w.rig.setParameter (ids::shape, static_cast<float> (gyrix::Shape::Spin));
    auto& lane = *w.rig.find<DrawLane> ("drawLane");

    // What the table held at the moment the shape changed.
    struct ShapeWatch final : juce::AudioProcessorParameter::Listener
    {
        // Listeners are called synchronously while the value is being set, so this reads the entry
        // as it is at the moment of the switch.
        void parameterValueChanged (int, float) override { entryAtSwitch = processor->drawTable[100].load(); }
        void parameterGestureChanged (int, bool) override {}
        SpindrellaProcessor* processor = nullptr;
        // A value no lane position can produce, so the check for 0.0 fails if the callback never
        // ran.
        float entryAtSwitch = -99.0f;
    } watch;
    watch.processor = &w.rig.processor;
    auto* shape = w.rig.processor.apvts.getParameter (ids::shape);
    shape->addListener (&watch);

    const int gesturesBefore = w.host.gesturesOf (ids::shape);
    const auto a = lane.laneArea();
    const float x = a.getX() + 100.5f * a.getWidth() / 128.0f;
    // The top edge writes +1 into entry 100, which can be told apart from the 0 it held before.
    // The drag then moves about six entries on at the same height and leaves it at +1.
    w.mouse.press (w.mouse.at (lane, x, a.getY()));
    w.mouse.drag (w.mouse.at (lane, x + 20.0f, a.getY()));
    w.mouse.release (w.mouse.at (lane, x + 20.0f, a.getY()));
    // The watch is destroyed before the rig at the end of the test, so it must be detached while
    // both still exist.
    shape->removeListener (&watch);

    EXPECT_EQ (static_cast<int> (w.rig.parameter (ids::shape)), drawShape);
    EXPECT_EQ (w.host.gesturesOf (ids::shape) - gesturesBefore, 1);
    EXPECT_EQ (watch.entryAtSwitch, 0.0f) << "the shape switches before the first entry is written";
    EXPECT_EQ (w.rig.processor.drawTable[100].load(), 1.0f);

    // Already DRAW: a new stroke sends no shape change.
    w.mouse.pause();
    w.mouse.click (w.mouse.at (lane, x, a.getBottom()));
    EXPECT_EQ (w.host.gesturesOf (ids::shape) - gesturesBefore, 1);
    EXPECT_EQ (w.host.stateAnnouncements, 2);
}

//==============================================================================
TEST (Knob, ValueBoxShowsTheParameterTextWithItsUnit)
{
    EditorRig rig;
    struct Case { const char* id; juce::String text; };
    // These are the texts for the values a new processor starts with. The degree sign goes through
    // fromUTF8 because a juce::String built from a plain char literal expects ASCII.
    const Case cases[] = { { "rate", "0.50 Hz" }, { "range", juce::String::fromUTF8 ("360\xc2\xb0") }, { "phase", "0%" },
                           { "smooth", "8 ms" }, { "width", juce::String::fromUTF8 ("180\xc2\xb0") }, { "depth", "50%" },
                           { "rearTone", "6.0 dB" }, { "mix", "100%" }, { "output", "0.0 dB" } };
    for (const auto& c : cases)
    {
        auto* knob = rig.find<Knob> (c.id);
        ASSERT_NE (knob, nullptr) << c.id;
        auto& slider = knob->getSlider();
        EXPECT_EQ (slider.getTextFromValue (slider.getValue()), c.text) << c.id;
    }

    // The value box follows the host.
    rig.setParameter (ids::output, -3.5f);
    EXPECT_EQ (rig.find<Knob> ("output")->getSlider().getTextFromValue (rig.find<Knob> ("output")->getSlider().getValue()), "-3.5 dB");

    // A parameter with no unit gets no suffix.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "plain", 1 }, "Plain", 0.0f, 10.0f, 2.5f));
    // The least that makes AudioProcessor concrete. It exists only to own the parameter tree and
    // never processes audio.
    struct Bare final : juce::AudioProcessor
    {
        Bare() = default;
        const juce::String getName() const override { return {}; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}
    } bare;
    // Declared after the processor it refers to and before the knobs attached to it, so
    // destruction runs knobs, tree, processor.
    juce::AudioProcessorValueTreeState tree (bare, nullptr, "T", std::move (layout));
    Knob plain (tree, "plain", "PLAIN");
    EXPECT_EQ (plain.getSlider().getTextValueSuffix(), "");
    // No parameter has this ID, so the knob must cope with a failed lookup and still end up with
    // an empty suffix.
    Knob unbound (tree, "nothing", "NONE");
    EXPECT_EQ (unbound.getSlider().getTextValueSuffix(), "");
}

TEST (Knob, DoubleClickReturnsTheDefaultAndTheHostHearsIt)
{
    WindowRig w;
    // Moves the value off its default of 50, otherwise the reset couldn't be seen.
    w.rig.setParameter (ids::depth, 20.0f);
    auto& knob = *w.rig.find<Knob> ("depth");
    const int gesturesBefore = w.host.gesturesOf (ids::depth);

    // The bounds are in the parent's coordinates, which is why the point is passed to the mouse
    // together with the knob and not the slider.
    const auto dial = knob.getSlider().getBounds().getCentre().toFloat() - juce::Point<float> (0.0f, 8.0f);
    w.mouse.doubleClick (w.mouse.at (knob, dial.x, dial.y));

    EXPECT_FLOAT_EQ (w.rig.parameter (ids::depth), 50.0f);
    EXPECT_GT (w.host.gesturesOf (ids::depth), gesturesBefore);
    EXPECT_FALSE (w.host.anyGestureOpen());
}

TEST (Knob, DraggingAndTypingSetTheParameter)
{
    WindowRig w;
    auto& knob = *w.rig.find<Knob> ("mix");
    const auto dial = knob.getSlider().getBounds().getCentre().toFloat() - juce::Point<float> (0.0f, 8.0f);
    w.mouse.press (w.mouse.at (knob, dial.x, dial.y));
    w.mouse.drag (w.mouse.at (knob, dial.x, dial.y + 40.0f)); // down turns it down
    w.mouse.release (w.mouse.at (knob, dial.x, dial.y + 40.0f));
    // MIX starts at 100, so any downward movement shows. The exact amount depends on the slider's
    // drag sensitivity and is left open.
    EXPECT_LT (w.rig.parameter (ids::mix), 100.0f);

    // Relies on the value box being the slider's first child. The cast yields null for any other
    // component, and the assertion then stops the test.
    auto* box = dynamic_cast<juce::Label*> (knob.getSlider().getChildComponent (0));
    ASSERT_NE (box, nullptr);
    box->showEditor();
    ASSERT_NE (box->getCurrentTextEditor(), nullptr) << "the value box is editable";
    box->getCurrentTextEditor()->setText ("25", true);
    // Passing false keeps the typed text and commits it, where true would discard it.
    box->hideEditor (false);
    EXPECT_FLOAT_EQ (w.rig.parameter (ids::mix), 25.0f);
}

TEST (Knob, DisabledKnobIgnoresTheMouse)
{
    WindowRig w; // SYNC is on: RATE is disabled after the first tick
    auto& knob = *w.rig.find<Knob> ("rate");
    ASSERT_FALSE (knob.isEnabled());
    const auto dial = knob.getSlider().getBounds().getCentre().toFloat() - juce::Point<float> (0.0f, 8.0f);
    w.mouse.press (w.mouse.at (knob, dial.x, dial.y));
    w.mouse.drag (w.mouse.at (knob, dial.x, dial.y - 60.0f));
    w.mouse.release (w.mouse.at (knob, dial.x, dial.y - 60.0f));
    w.mouse.pause();
    w.mouse.doubleClick (w.mouse.at (knob, dial.x, dial.y));
    EXPECT_FLOAT_EQ (w.rig.parameter (ids::rate), 0.5f);
    // RATE already starts at 0.5, so a double-click that merely restored that value wouldn't show
    // in the check above. The gesture count also catches an edit that leaves the value where it
    // was.
    EXPECT_EQ (w.host.gesturesOf (ids::rate), 0);
}
