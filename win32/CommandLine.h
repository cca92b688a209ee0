#pragma once

#include "CommandLineModes.h"

#include <string>
#include <vector>

// The command line (the core's) on the console the program was started from;
// returns the exit code.
int RunCommandLine(const std::vector<std::string>& arguments, const std::string& executablePath);

// The program's arguments (without its name) in the system's code page, and its
// own path.
std::vector<std::string> ProgramArguments();
std::string ProgramPath();

// Windows' name of the key with this code ("A", "F5"); "" when no key gives it.
std::string WindowsKeyName(int32_t code);

// The config check's facts on Windows: the instance lock, the virtual screen,
// Windows' key names and GDI's font matching.
CheckFacts Win32CheckFacts();
