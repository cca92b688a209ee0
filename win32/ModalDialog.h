#pragma once

#include <windows.h>

#include <functional>

// A dialog from a template of the .rc file, run modally by the program's own
// message loop, so that the application sees every queued message (its keys)
// before the dialog does: the loop asks the pre-translate hook first, then
// IsDialogMessage, then dispatches.
class ModalDialog {
public:
    explicit ModalDialog(int templateId) : m_templateId(templateId) {}
    virtual ~ModalDialog();
    ModalDialog(const ModalDialog&) = delete;
    ModalDialog& operator=(const ModalDialog&) = delete;

    // Creates the dialog (modeless, shown) and initialises it. Tests drive a
    // dialog made this way with messages.
    bool Create(HWND owner);
    // Creates the dialog, runs it with its owner disabled and returns the
    // result given to EndDialog.
    int DoModal(HWND owner);
    void EndDialog(int result);
    bool Ended() const { return m_ended; }
    int Result() const { return m_result; }
    HWND Handle() const { return m_hwnd; }
    HWND Item(int id) const { return GetDlgItem(m_hwnd, id); }

protected:
    virtual bool OnInitDialog() { return true; }
    virtual void OnCommand(int id, int notification);
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    // Any other message; true when handled (then `result` is the answer).
    virtual bool OnMessage(UINT, WPARAM, LPARAM, INT_PTR*) { return false; }

private:
    static INT_PTR CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    int m_templateId;
    HWND m_hwnd = nullptr;
    bool m_ended = false;
    int m_result = IDCANCEL;
};

// The application's look at each queued message before it is dispatched; true
// means consumed.
void SetPreTranslateHook(std::function<bool(const MSG&)> hook);

// Runs the program's message loop until `done()` is true. False when the loop
// ended by WM_QUIT (which is posted again for any outer loop).
bool RunMessageLoop(const std::function<bool()>& done);
// Handles the messages already queued, then returns (tests).
void PumpMessages();
