#pragma once

#include <functional>

// A logout or shutdown (SIGTERM, SIGHUP, SIGINT) ends the program through
// `onSignal`, run on the user-interface thread, instead of killing it on the
// spot. Elsewhere the platform has other ways, and this does nothing.
void HandleTerminationSignals(std::function<void()> onSignal);
