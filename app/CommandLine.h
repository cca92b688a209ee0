#pragma once

// The program's few command-line options: --check-config [FILE], --version and
// --help. Without them it starts as it always does and takes no options.
bool WantsCommandLine(int argc, char** argv);

// Handles them, without opening any window; returns the exit code.
int RunCommandLine(int argc, char** argv);
