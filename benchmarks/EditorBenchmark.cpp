// What an open window costs the message thread: the 30 Hz refresh (the timer's work and
// the three regions it invalidates), a whole-window repaint, and opening the window.
// Painted with the framework's software renderer into an image, as the Linux window does.

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "CurveGenerators.h"
#include "Presets.h"

#include <benchmark/benchmark.h>

namespace
{
/** A stereo instance running a moving preset, with its window open and its trail full. */
struct OpenWindow
{
    OpenWindow()
    {
        processor.setPlayConfigDetails (2, 2, 48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        processor.applyPreset (gyrix::presetIndex ("SLOW ORBIT")); // a stereo source with its spread arc
        processor.setDrawGenerator (gyrix::curveNumber ("SINE"));
        editor.reset (dynamic_cast<SpindrellaEditor*> (processor.createEditorIfNeeded()));
        // Run the audio beside the refresh for two seconds: the trail fills, the source moves.
        juce::AudioBuffer<float> block (2, 1600);
        juce::MidiBuffer midi;
        for (int i = 0; i < 60; ++i)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < block.getNumSamples(); ++n)
                    block.setSample (ch, n, 0.3f * std::sin (0.03f * static_cast<float> (n + ch)));
            processor.processBlock (block, midi);
            editor->timerCallback();
        }
    }

    ~OpenWindow() { processor.editorBeingDeleted (editor.get()); }

    /** One refresh of the window: the timer's work. */
    void advance() { editor->timerCallback(); }

    /** Repaints the given regions as the window's peer would after invalidation. */
    void paint (const juce::RectangleList<int>& regions)
    {
        juce::Graphics g (canvas);
        g.reduceClipRegion (regions);
        editor->paintEntireComponent (g, true);
    }

    juce::RectangleList<int> tickRegions() const
    {
        juce::RectangleList<int> r;
        r.add (editor->findChildWithID ("radar")->getBounds());
        r.add (editor->findChildWithID ("drawLane")->getBounds());
        r.add ({ 20, 400, 320, 52 }); // the readout
        return r;
    }

    SpindrellaProcessor processor;
    std::unique_ptr<SpindrellaEditor> editor;
    juce::Image canvas { juce::Image::ARGB, SpindrellaEditor::windowWidth, SpindrellaEditor::windowHeight, true, juce::SoftwareImageType() };
};

void BM_RefreshTick (benchmark::State& state)
{
    OpenWindow w;
    const auto regions = w.tickRegions();
    for (auto _ : state)
    {
        w.advance();
        w.paint (regions);
    }
}
BENCHMARK (BM_RefreshTick)->Unit (benchmark::kMillisecond);

/** One region of the refresh on its own, to see where a tick's time goes. */
void BM_RefreshRegion (benchmark::State& state)
{
    OpenWindow w;
    const juce::RectangleList<int> region (w.tickRegions().getRectangle (static_cast<int> (state.range (0))));
    for (auto _ : state)
    {
        w.advance();
        w.paint (region);
    }
    state.SetLabel (state.range (0) == 0 ? "radar" : state.range (0) == 1 ? "draw lane" : "readout");
}
BENCHMARK (BM_RefreshRegion)->DenseRange (0, 2)->Unit (benchmark::kMillisecond);

void BM_WholeWindow (benchmark::State& state)
{
    OpenWindow w;
    const juce::RectangleList<int> all (w.editor->getLocalBounds());
    for (auto _ : state)
        w.paint (all);
}
BENCHMARK (BM_WholeWindow)->Unit (benchmark::kMillisecond);

void BM_OpenWindow (benchmark::State& state)
{
    SpindrellaProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        benchmark::DoNotOptimize (editor.get());
        processor.editorBeingDeleted (editor.get());
    }
}
BENCHMARK (BM_OpenWindow)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI init; // components need the message manager
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
