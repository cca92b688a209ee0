#include "GpiPlatform.h"

#include <objbase.h>

// Every use of the component happens on this thread, in the multithreaded
// apartment. A failure only means that no component can be created.
void GpiPlatformStartup() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
}
void GpiPlatformShutdown() {
    CoUninitialize();
}
