#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>
#include <csignal>

int main (int argc, char** argv)
{
    // Hosts create and drive plug-ins from their message thread: this one. Like a host,
    // it keeps X errors from ending the process (Xlib's default handler exits, and
    // without a window manager the first plug-in window raises one).
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    // Like hosts, it ignores SIGPIPE: a write to a closed socket fails instead of ending
    // the session (the framework's message queue can race its own shutdown so).
    std::signal (SIGPIPE, SIG_IGN);
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
