#pragma once

#include "IGpiManager.h"

#include <string>
#include <vector>

// Every name a manager lists after BeginList(2), a null name shown as "<null>".
inline std::vector<std::string> ListGpiNames(IGpiManager& manager) {
    std::vector<std::string> names;
    manager.BeginList(2);
    for (;;) {
        int32_t index = 0, flags = 0;
        std::optional<std::string> name;
        if (manager.NextLine(&index, &name, &flags) != 0)
            break;
        names.push_back(name.value_or("<null>"));
    }
    return names;
}
