#pragma once

#include <string>

// Where the lock that keeps one Zentrel per config file lives: the temporary
// folder.
std::string InstanceLockFolder();
