/*
 * Asks a replaceable factory for the manager, or the platform when that factory is empty.
 */
#include "GpiManagerFactory.h"

namespace {
GpiManagerFactory& Factory() {
    static GpiManagerFactory factory;
    return factory;
}
} // namespace

void SetGpiManagerFactory(GpiManagerFactory factory) {
    Factory() = std::move(factory);
}

std::unique_ptr<IGpiManager> CreateGpiManager() {
    if (Factory())
        return Factory()();
    return CreatePlatformGpiManager();
}
