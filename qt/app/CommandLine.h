#pragma once

#include "CommandLineModes.h"

// Any argument at all is for the command line (the core's); without arguments
// the program starts its windows.
bool WantsCommandLine(int argc, char** argv);

// Handles them, without opening any window; returns the exit code.
int RunCommandLine(int argc, char** argv);
