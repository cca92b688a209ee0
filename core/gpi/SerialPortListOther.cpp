#include "BuiltinGpiManager.h"

// No serial lines are listed where the platform's serial GPI is not built yet.
std::vector<std::string> SystemSerialPorts() {
    return {};
}
