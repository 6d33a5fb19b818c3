// Not a test: renders the kept reference files. Run it only when the sound is meant to
// change, and listen to what changed before committing.

#include "RenderReferences.h"

#include <iostream>

int main()
{
    juce::ScopedJuceInitialiser_GUI framework;
    render_references::folder().createDirectory();
    for (const auto& shape : render_references::shapeNames())
    {
        const auto file = render_references::referenceFor (shape);
        if (const auto r = render_references::renderCase (shape, file); r.failed())
        {
            std::cerr << r.getErrorMessage() << "\n";
            return 1;
        }
        std::cout << file.getFullPathName() << "\n";
    }
    return 0;
}
