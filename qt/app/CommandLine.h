#pragma once

// The program's few command-line options: --check-config [FILE], --version and
// --help. Without arguments it starts as it always does; any argument at all is
// for the command line, where an unknown or misplaced one is a usage error.
bool WantsCommandLine(int argc, char** argv);

// Handles them, without opening any window; returns the exit code.
int RunCommandLine(int argc, char** argv);
