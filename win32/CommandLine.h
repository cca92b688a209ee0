#pragma once

#include <string>
#include <vector>

// `zentrel --check-config [FILE]`, `--version` and `--help`: answers on the
// console the program was started from. Returns the exit code: 0 fine, 1 the
// program would not start with the file, 2 a usage error.
int RunCommandLine(const std::vector<std::string>& arguments, const std::string& executablePath);

// Reads the config file as start-up does and reports every line's verdict, the
// GPI lines and whether the program would start. True when it would.
bool CheckConfigFile(const std::string& path, std::string* report);
