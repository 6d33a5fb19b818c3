#pragma once

#include <juce_events/juce_events.h>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); // the framework's own message pump
}

namespace testing_support
{
/** Runs the message loop for a while, as a host's runs between its calls into a plug-in:
    posted updates, timers and window events are delivered. */
inline void deliverMessages (int milliseconds = 30)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}
} // namespace testing_support
