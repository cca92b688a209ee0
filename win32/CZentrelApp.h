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

    // The pre-dispatch hook of the message loop: true when the message is
    // consumed. Only ordinary key-downs (not Alt's system keys) are looked at.
    bool PreTranslateMessage(const MSG& msg);

    // The main window while its modal loop runs, else null.
    CZentrelDlg* m_keyTarget = nullptr;
};
