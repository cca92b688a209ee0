#pragma once

#include "IGpiManager.h"

#include <functional>

// CreateGpiManager() asks the platform for its manager. Tests replace that with a
// factory of their own; an empty function puts the platform's factory back.
using GpiManagerFactory = std::function<std::unique_ptr<IGpiManager>()>;
void SetGpiManagerFactory(GpiManagerFactory factory);

// The platform's own manager, ignoring any factory set above.
std::unique_ptr<IGpiManager> CreatePlatformGpiManager();
