#pragma once

#include <windows.h>

#include <string>

class CZentrelDlg;

// The application: prepares the process, runs the main window modally and
// routes every key-down of the program's windows to it before the key is
// dispatched.
class CZentrelApp {
public:
    // Runs the whole program; returns false when it is over.
    bool InitInstance(const std::string& executablePath = std::string());
    // The process's exit code once InitInstance is over: 0, or 1 when the
    // program could not start.
    int ExitCode() const { return m_exitCode; }

    // The pre-dispatch hook of the message loop: true when the message is
    // consumed. Only ordinary key-downs (not Alt's system keys) are looked at.
    bool PreTranslateMessage(const MSG& msg);

    // The main window while its modal loop runs, else null.
    CZentrelDlg* m_keyTarget = nullptr;

private:
    int m_exitCode = 0;
};
