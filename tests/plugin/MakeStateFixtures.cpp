// Writes the checked-in saved-state fixtures. Run once when the format is meant to
// change; the tests then hold every later build to these bytes.
//   make_state_fixtures <folder>

#include "PluginProcessor.h"

#include <iostream>

namespace
{
bool write (SpindrellaProcessor& p, const juce::File& file)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return file.replaceWithData (block.getData(), block.getSize());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: make_state_fixtures <folder>\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    SpindrellaProcessor fresh;

    SpindrellaProcessor preset;
    preset.applyPreset (2); // WALK PAST
    preset.setParam (ids::output, -3.5f);
    preset.currentPreset.store (2); // as if output had been set before choosing the preset

    SpindrellaProcessor drawn;
    for (size_t i = 0; i < drawn.drawTable.size(); ++i)
        drawn.drawTable[i].store (std::sin (static_cast<float> (i) * 0.1f) * 0.9f);
    drawn.setParam (ids::shape, 6.0f);
    drawn.setParam (ids::angle, 237.5f);
    drawn.setParam (ids::monoSafe, 0.0f);
    drawn.setParam (ids::drawStep, 1.0f);
    drawn.drawLaneEdited();

    const bool ok = write (fresh, folder.getChildFile ("state-fresh.bin"))
                    && write (preset, folder.getChildFile ("state-preset-walk-past.bin"))
                    && write (drawn, folder.getChildFile ("state-hand-drawn.bin"));
    std::cout << (ok ? "wrote" : "failed to write") << " fixtures in " << folder.getFullPathName() << "\n";
    return ok ? 0 : 1;
}
