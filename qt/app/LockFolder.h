#pragma once

#include <string>

// Where the lock that keeps one Zentrel per config file lives: the user's
// runtime folder, else the temporary one.
std::string InstanceLockFolder();
