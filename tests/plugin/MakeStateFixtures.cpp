// Writes this version's saved-state fixtures into tests/fixtures/<version>/, once: a
// version's folder is never rewritten, so states saved by every version keep loading.
//   make_state_fixtures

#include "PluginProcessor.h"
#include "Presets.h"

#include <iostream>

namespace
{
// Writes the block just as the processor produces it, without a host's wrapper around it.
bool write (SpindrellaProcessor& p, const juce::File& file)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return file.replaceWithData (block.getData(), block.getSize());
}
} // namespace

int main()
{
    // Has to be declared before the processors, so that JUCE is up when they are built and shuts
    // down only after they are destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File (SPINDRELLA_FIXTURES_DIR).getChildFile (SpindrellaProcessor::pluginVersion);
    if (folder.exists())
    {
        std::cerr << folder.getFullPathName() << " exists: a version's fixtures are never rewritten\n";
        return 2;
    }
    // From here on the folder exists, so a run that fails while writing is also refused the next
    // time, until the folder is removed.
    folder.createDirectory();

    SpindrellaProcessor fresh;

    SpindrellaProcessor preset;
    preset.setParam (ids::output, -3.5f); // presets leave OUTPUT alone
    preset.applyPreset (gyrix::presetIndex ("WALK PAST"));

    SpindrellaProcessor drawn;
    // A sine of 0.1 radians per entry, scaled to stay within -0.9..0.9, gives neighbouring entries
    // different values.
    for (size_t i = 0; i < drawn.drawTable.size(); ++i)
        drawn.drawTable[i].store (std::sin (static_cast<float> (i) * 0.1f) * 0.9f);
    drawn.setParam (ids::shape, static_cast<float> (gyrix::Shape::Draw));
    drawn.setParam (ids::angle, 237.5f);
    drawn.setParam (ids::monoSafe, 0.0f);
    drawn.setParam (ids::drawStep, 1.0f);
    drawn.drawLaneEdited();

    // The first failed write skips the rest, and the exit code becomes 1; 2 means that the folder
    // was already there.
    const bool ok = write (fresh, folder.getChildFile ("state-fresh.bin"))
                    && write (preset, folder.getChildFile ("state-preset-walk-past.bin"))
                    && write (drawn, folder.getChildFile ("state-hand-drawn.bin"));
    std::cout << (ok ? "wrote" : "failed to write") << " fixtures in " << folder.getFullPathName() << "\n";
    return ok ? 0 : 1;
}
