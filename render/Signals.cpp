#include "Signals.h"

#include <atomic>
#include <csignal>

namespace
{
std::atomic<int> received { 0 };
static_assert (std::atomic<int>::is_always_lock_free, "set from a signal handler");

extern "C" void noteCancel (int signal)
{
    received.store (signal);
}
} // namespace

void handleSignals()
{
    struct sigaction cancel {};
    cancel.sa_handler = noteCancel;
    cancel.sa_flags = SA_RESETHAND; // a second signal takes its default action
    sigemptyset (&cancel.sa_mask);
    sigaction (SIGINT, &cancel, nullptr);
    sigaction (SIGTERM, &cancel, nullptr);
    std::signal (SIGXFSZ, SIG_IGN);
}

int cancelSignal() noexcept
{
    return received.load();
}
