// What an open window costs the message thread: the 30 Hz refresh (the timer's work and
// the three regions it invalidates), a whole-window repaint, and opening the window.
// Painted with the framework's software renderer into an image, as the Linux window does.

#include "PluginEditor.h"
#include "PluginProcessor.h"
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
        processor.applyPreset (0); // "SLOW ORBIT": a stereo source with its spread arc
        processor.setDrawGenerator (4);
        editor.reset (dynamic_cast<SpindrellaEditor*> (processor.createEditorIfNeeded()));
        for (int i = 0; i < 60; ++i)
            advance();
    }

    ~OpenWindow() { processor.editorBeingDeleted (editor.get()); }

    /** What one audio-side step and one refresh would change. */
    void advance()
    {
        angle = std::fmod (angle + 2.7f, 360.0f);
        position = std::fmod (position + 0.011f, 1.0f);
        processor.engine.uiAngle.store (angle);
        processor.engine.uiPosition.store (position);
        editor->timerCallback();
    }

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
    float angle = 0.0f, position = 0.0f;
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
