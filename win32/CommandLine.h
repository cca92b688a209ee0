#pragma once

#include "ConfigCheck.h"

#include <string>
#include <vector>

// `zentrel --check-config [FILE]`, `--version` and `--help`: answers on the
// console the program was started from. Returns the exit code: 0 fine, 1 the
// program would not start with the file, 2 a usage error.
int RunCommandLine(const std::vector<std::string>& arguments, const std::string& executablePath);

// The program's arguments (without its name) in the system's code page, and its
// own path.
std::vector<std::string> ProgramArguments();
std::string ProgramPath();

// The config check's facts on Windows: the instance lock, the virtual screen,
// Windows' key names and GDI's font matching.
CheckFacts Win32CheckFacts();
