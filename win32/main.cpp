#include "win32/CZentrelApp.h"
#include "win32/CommandLine.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {
// A program for the desktop has no console of its own: answers go to the one it
// was started from, if any (output redirected to a file or pipe stays there).
void UseParentConsole() {
    const bool redirected = GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) != FILE_TYPE_UNKNOWN;
    if (!redirected && AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
}
} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const std::vector<std::string> arguments = ProgramArguments();
    const std::string executable = ProgramPath();
    if (!arguments.empty()) {
        UseParentConsole();
        const int code = RunCommandLine(arguments, executable);
        std::fflush(stdout);
        std::fflush(stderr);
        return code;
    }
    // Held while the program runs: the installer and uninstaller ask for it to
    // be closed first (packaging/windows/zentrel.nsi).
    HANDLE running = CreateMutexA(nullptr, FALSE, "Zentrel.Running");
    CZentrelApp app;
    app.InitInstance(executable);
    if (running)
        CloseHandle(running);
    return app.ExitCode();
}
