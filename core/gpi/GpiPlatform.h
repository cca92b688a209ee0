#pragma once

// Prepares and ends the platform's access to GPI providers on the thread that
// runs the program (on Windows, the COM apartment). Failures only mean that no
// manager can be created, which the program tolerates.
void GpiPlatformStartup();
void GpiPlatformShutdown();
