#pragma once

#include <functional>

// A logout or shutdown (SIGTERM, SIGHUP, SIGINT) ends the program through
// `onSignal`, run on the user-interface thread, instead of killing it on the
// spot. An empty `onSignal` stops telling the last one (before it goes).
// Elsewhere the platform has other ways, and this does nothing.
void HandleTerminationSignals(std::function<void()> onSignal);
