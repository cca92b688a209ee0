/*
 * Supplies the builtin GPI manager and needs no platform startup or shutdown.
 */
#include "BuiltinGpiManager.h"
#include "GpiManagerFactory.h"
#include "GpiPlatform.h"

std::unique_ptr<IGpiManager> CreatePlatformGpiManager() { return std::make_unique<BuiltinGpiManager>(); }

void GpiPlatformStartup() {}
void GpiPlatformShutdown() {}
