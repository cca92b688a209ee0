// zentrel.com, the console form of the program beside zentrel.exe. cmd and
// PowerShell pick it for "zentrel" (.COM comes before .EXE in PATHEXT), so the
// command-line modes answer in the console like any console program: the
// prompt waits for them, their output does not run over it, and their exit
// code reaches %ERRORLEVEL% and $LASTEXITCODE. Without arguments it starts
// zentrel.exe beside it, waits for it and passes its exit code on, as the
// program does in a Linux shell.
#include "win32/CommandLine.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

int main() {
    const std::vector<std::string> arguments = ProgramArguments();
    const std::string self = ProgramPath();
    if (!arguments.empty()) {
        const int code = RunCommandLine(arguments, self);
        std::fflush(stdout);
        std::fflush(stderr);
        return code;
    }
    const std::string program = self.substr(0, self.find_last_of("\\/") + 1) + "zentrel.exe";
    // The program's error output (why a start failed, the config file's
    // findings) comes to this console.
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    std::string commandLine = "\"" + program + "\"";
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &process)) {
        std::fprintf(stderr, "zentrel: can't start %s (error %lu)\n", program.c_str(),
                     GetLastError());
        return 1;
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}
