// Not a test: renders the headphone plug-in's kept window states into reference pictures,
// beside the first plug-in's. Run it only when a change to the look is meant, then look
// at every picture before committing.

#include "HeadphoneSnapshots.h"
#include "ImageComparison.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <iostream>

int main()
{
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::File folder (SPINDRELLA_SNAPSHOT_DIR);
    for (const auto& name : headphone_snapshots::stateNames())
    {
        const auto file = folder.getChildFile (name + ".png");
        if (! testing_support::savePng (headphone_snapshots::render (name), file))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        std::cout << file.getFullPathName() << "\n";
    }
    return 0;
}
