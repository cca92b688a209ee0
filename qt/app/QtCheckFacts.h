#pragma once

#include "ConfigCheck.h"

// The config check's facts on Linux: the instance lock, the X display's size,
// the Qt key table and Qt's font matching.
CheckFacts QtCheckFacts();
