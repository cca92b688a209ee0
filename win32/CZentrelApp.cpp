#include "CZentrelApp.h"

#include "win32/CZentrelDlg.h"
#include "GpiPlatform.h"
#include "win32/MessageBox.h"

#include <commctrl.h>

bool CZentrelApp::InitInstance(const std::string& executablePath) {
    INITCOMMONCONTROLSEX controls{sizeof controls, 0xFF};
    InitCommonControlsEx(&controls);
    // COM for the GPI manager component, multithreaded, on this thread; a
    // failure only means that no component can be created.
    GpiPlatformStartup();
    SetPreTranslateHook([this](const MSG& msg) { return PreTranslateMessage(msg); });
    {
        CZentrelDlg dialog(executablePath);
        m_keyTarget = &dialog;
        // A message box runs its own loop: a team key typed into it during a
        // run takes its lap there.
        SetBoxKeyHandler([&dialog](int32_t code) { return dialog.Session().KeyDownInBox(code); });
        dialog.DoModal(nullptr);
        SetBoxKeyHandler(nullptr);
        m_exitCode = dialog.Session().StartFailed() ? 1 : 0;
        m_keyTarget = nullptr;
    }
    SetPreTranslateHook(nullptr);
    GpiPlatformShutdown();
    return false;
}

bool CZentrelApp::PreTranslateMessage(const MSG& msg) {
    if (!m_keyTarget || msg.message != WM_KEYDOWN)
        return false;
    if (m_keyTarget->HandleKeyDown(static_cast<int32_t>(msg.wParam)))
        return true;
    // Enter on a focused button of the main window presses that button, as
    // the space bar does (and as on Linux), rather than the dialog's OK.
    return msg.wParam == VK_RETURN && m_keyTarget->PressFocusedButton();
}
