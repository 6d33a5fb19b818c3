// Not a test: renders the kept editor states into reference pictures. Run it only when a
// change to the window's look is meant, then look at every picture before committing.

#include "EditorSnapshots.h"
#include "ImageComparison.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <iostream>

int main (int argc, char** argv)
{
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    juce::ScopedJuceInitialiser_GUI gui;

    const auto folder = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]) : editor_snapshots::referenceFolder();
    folder.createDirectory();
    for (const auto& name : editor_snapshots::stateNames())
    {
        const auto file = folder.getChildFile (name + ".png");
        if (! testing_support::savePng (editor_snapshots::render (name), file))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        std::cout << file.getFullPathName() << "\n";
    }
    return 0;
}
