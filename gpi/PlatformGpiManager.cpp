#include "GpiManagerFactory.h"

// No GPI source is built in on this platform yet: lines named in config.ini stay
// unbound and counting by buttons and keys works as usual.
std::unique_ptr<IGpiManager> CreatePlatformGpiManager() { return nullptr; }

#include "GpiPlatform.h"

void GpiPlatformStartup() {}
void GpiPlatformShutdown() {}
