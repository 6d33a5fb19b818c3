#pragma once

/** Installs the tool's signal handling, once, before any thread starts. SIGINT and SIGTERM
    ask every render to stop (a second one ends the process at once); SIGXFSZ is ignored,
    so that a file-size limit makes a write fail instead of killing the process before it
    can clean up. */
void handleSignals();

/** The signal that asked the tool to stop, or 0. Any thread. */
int cancelSignal() noexcept;
