#include "BuiltinGpiManager.h"
#include "GpiManagerFactory.h"
#include "GpiPlatform.h"

// Platforms without an outside GPI component: the built-in sources alone.

std::unique_ptr<IGpiManager> CreatePlatformGpiManager() {
    return std::make_unique<BuiltinGpiManager>();
}

void GpiPlatformStartup() {}
void GpiPlatformShutdown() {}
