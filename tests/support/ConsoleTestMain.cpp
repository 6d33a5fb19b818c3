#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// For tests of code that needs the framework's message manager but no display.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
