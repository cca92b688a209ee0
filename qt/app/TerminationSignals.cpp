/*
 * Does nothing and drops the callback, for platforms without these signals.
 */
#include "TerminationSignals.h"

void HandleTerminationSignals(std::function<void()>) {}
