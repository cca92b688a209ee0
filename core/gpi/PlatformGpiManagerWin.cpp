#include "BuiltinGpiManager.h"
#include "ComGpiManager.h"
#include "CompositeGpiManager.h"
#include "GpiManagerFactory.h"

// On Windows the outside GPI manager component, where it is registered, sits
// beside the built-in sources.
std::unique_ptr<IGpiManager> CreatePlatformGpiManager() {
    return std::make_unique<CompositeGpiManager>(CreateComGpiManager(),
                                                 std::make_unique<BuiltinGpiManager>());
}
