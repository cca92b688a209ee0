#pragma once

#include "ConfigCheck.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

// The program's command-line modes, the same on every platform:
//   zentrel --check-config [FILE]        the config check (exit 0, 1 or 3)
//   zentrel --laps [--run N] [JOURNAL]   the lap log as CSV (exit 0 or 1)
//   zentrel --results [--run N] [JOURNAL]  a run's results as CSV (exit 0 or 1)
//   zentrel --stations [ADDRESS]         the lap stations' links and QR codes
//   zentrel --help | --version
// Without arguments the program starts its windows instead; any argument at
// all is for the command line, where an unknown or misplaced one is a usage
// error (exit 2).

// What the command line needs of the platform it runs on.
struct CommandLineHost {
    // The program's own path: config.ini is beside it.
    std::string executablePath;
    // The machine's facts for the config check; called only for
    // --check-config (it may start what the facts need, a toolkit, COM).
    std::function<CheckFacts()> checkFacts;
};

// Handles the arguments (without the program's name), answering on `out` and
// `err`; returns the exit code.
int RunCommandLine(const std::vector<std::string>& arguments, const CommandLineHost& host,
                   std::ostream& out, std::ostream& err);

// The usage text of --help.
const char* CommandLineHelp();
