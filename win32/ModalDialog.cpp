/*
 * Runs dialogs made from resource templates on the program's own message loop. DoModal creates the
 * window, disables the owner and handles messages until EndDialog sets m_ended, then restores the
 * owner and destroys the window. Procedure finds the object through the pointer kept in DWLP_USER
 * and passes messages to its virtual handlers.
 */
#include "ModalDialog.h"

#include "ClearOfBoards.h"

#include <cstring>

namespace {
std::function<bool(const MSG&)>& Hook() {
    static std::function<bool(const MSG&)> hook;
    return hook;
}

bool IsDialog(HWND hwnd) {
    // A longer class name is cut to 15 characters, which still can't equal "#32770", the system's
    // dialog class.
    char name[16] = "";
    return hwnd && GetClassNameA(hwnd, name, sizeof name) && std::strcmp(name, "#32770") == 0;
}

void Handle(MSG& msg) {
    if (Hook() && Hook()(msg))
        return;
    HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    // IsDialogMessageA translates and dispatches what it takes, so going on would deliver the
    // message twice.
    if (IsDialog(root) && IsDialogMessageA(root, &msg))
        return;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
}
} // namespace

void SetPreTranslateHook(std::function<bool(const MSG&)> hook) {
    Hook() = std::move(hook);
}

bool RunMessageLoop(const std::function<bool()>& done) {
    MSG msg;
    // The condition is tested only between messages, so handling a message has to be what makes it
    // true.
    while (!done()) {
        const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        if (got < 0)
            return false;
        Handle(msg);
    }
    return true;
}

void PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Put back so that the next loop also ends, with the same exit code.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        Handle(msg);
    }
}

ModalDialog::~ModalDialog() {
    if (m_hwnd)
        DestroyWindow(m_hwnd);
}

bool ModalDialog::Create(HWND owner) {
    // Reset before the window exists, because OnInitDialog runs inside CreateDialogParamA and may
    // already call EndDialog.
    m_ended = false;
    m_result = IDCANCEL;
    m_hwnd = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(m_templateId), owner,
                                &Procedure, reinterpret_cast<LPARAM>(this));
    return m_hwnd != nullptr;
}

int ModalDialog::DoModal(HWND owner) {
    // Initialisation may end the dialog before it is ever shown.
    if (!Create(owner))
        return -1;
    // An owner that was already disabled, say by an outer dialog, stays so afterwards.
    const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    if (ownerWasEnabled)
        EnableWindow(owner, FALSE);
    if (!m_ended) {
        // A dialog of the main window (settings, About) where the board and
        // mirrors do not hide it.
        if (owner)
            PlaceClearOfBoardWindows(m_hwnd);
        ShowWindow(m_hwnd, SW_SHOW);
        RunMessageLoop([this] { return m_ended; });
    }
    // The owner first, so that it gets the activation back.
    if (ownerWasEnabled) {
        EnableWindow(owner, TRUE);
        SetActiveWindow(owner);
    }
    DestroyWindow(m_hwnd);
    m_hwnd = nullptr;
    return m_result;
}

// Only marks and hides: DoModal destroys the window later, so a handler can still read controls
// after this call.
void ModalDialog::EndDialog(int result) {
    m_ended = true;
    m_result = result;
    if (m_hwnd)
        ShowWindow(m_hwnd, SW_HIDE);
}

void ModalDialog::OnCommand(int id, int) {
    if (id == IDOK)
        OnOK();
    else if (id == IDCANCEL)
        OnCancel();
}

INT_PTR CALLBACK ModalDialog::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ModalDialog* self = nullptr;
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<ModalDialog*>(lParam);
        SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
        // CreateDialogParamA has not returned yet, and OnInitDialog needs the handle for Item.
        self->m_hwnd = hwnd;
        return self->OnInitDialog() ? TRUE : FALSE;
    }
    self = reinterpret_cast<ModalDialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
    // Some messages, such as WM_SETFONT, come before WM_INITDIALOG has stored the object.
    if (!self)
        return FALSE;
    if (message == WM_COMMAND) {
        self->OnCommand(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    }
    if (message == WM_NCDESTROY)
        SetWindowLongPtrA(hwnd, DWLP_USER, 0);
    INT_PTR result = 0;
    if (self->OnMessage(message, wParam, lParam, &result)) {
        // Returning TRUE only says the message was handled; the answer itself travels in
        // DWLP_MSGRESULT.
        SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, result);
        return TRUE;
    }
    return FALSE;
}
