#include "ComGpiManager.h"
#include "GpiManagerFactory.h"

// The tests install their own GPI managers; without one, the component (absent
// in this test run) is what the program would get.
std::unique_ptr<IGpiManager> CreatePlatformGpiManager() {
    return CreateComGpiManager();
}
