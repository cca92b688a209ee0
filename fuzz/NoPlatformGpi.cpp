// The fuzz targets install their own GPI manager; the platform has none here, so
// no input can open a real socket or serial port.
#include "GpiManagerFactory.h"

std::unique_ptr<IGpiManager> CreatePlatformGpiManager() {
    return nullptr;
}
