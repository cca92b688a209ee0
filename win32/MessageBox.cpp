/*
 * Shows the program's message boxes and questions, unless a handler set for tests takes them
 * first. The handlers live in function-local statics, so one that is set stays for later calls
 * until it is replaced. A real box blocks inside MessageBoxA while scope objects around the call
 * keep it clear of the boards and, for ShowMessageBox and AskQuestion, offer its key-downs to the
 * box key handler.
 */
#include "MessageBox.h"

#include "ClearOfBoards.h"

namespace {
std::function<void(const ShownMessage&)>& Handler() {
    static std::function<void(const ShownMessage&)> handler;
    return handler;
}
std::function<bool(const ShownMessage&)>& Question() {
    static std::function<bool(const ShownMessage&)> answer;
    return answer;
}
std::function<bool(int32_t)>& BoxKeys() {
    static std::function<bool(int32_t)> handler;
    return handler;
}

// Every message of a box's modal loop passes here before the box sees it.
LRESULT CALLBACK FilterBoxKeys(int code, WPARAM wParam, LPARAM lParam) {
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    // Returning 1 drops the message before the box acts on it: an Enter that the handler takes
    // does not press OK.
    if (code == MSGF_DIALOGBOX && msg && msg->message == WM_KEYDOWN && BoxKeys() &&
        BoxKeys()(static_cast<int32_t>(msg->wParam)))
        return 1;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// While an object lives, the boxes of this thread pass their key-downs on.
class BoxKeysPassedOn {
public:
    // The hook is for this thread only, so it needs no module handle. If it can't be set, the box
    // still works but its keys are not passed on.
    BoxKeysPassedOn()
        : m_hook(SetWindowsHookExA(WH_MSGFILTER, &FilterBoxKeys, nullptr, GetCurrentThreadId())) {}
    ~BoxKeysPassedOn() {
        if (m_hook)
            UnhookWindowsHookEx(m_hook);
    }
    BoxKeysPassedOn(const BoxKeysPassedOn&) = delete;
    BoxKeysPassedOn& operator=(const BoxKeysPassedOn&) = delete;

private:
    HHOOK m_hook;
};

UINT IconFlags(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Information:
        return MB_ICONINFORMATION;
    case MessageIcon::Warning:
        return MB_ICONWARNING;
    case MessageIcon::Error:
        return MB_ICONERROR;
    case MessageIcon::None:
        break;
    }
    return 0;
}
} // namespace

void ShowMessageBox(HWND owner, const std::string& text, const std::string& caption,
                    MessageIcon icon) {
    if (Handler()) {
        Handler()({owner, text, caption, icon});
        return;
    }
    const MessageBoxesClearOfBoards placed;
    const BoxKeysPassedOn keys;
    MessageBoxA(owner, text.c_str(), caption.c_str(), MB_OK | IconFlags(icon));
}

void ShowMessageBoxBesideOthers(const std::string& text, const std::string& caption,
                                MessageIcon icon) {
    if (Handler()) {
        Handler()({nullptr, text, caption, icon});
        return;
    }
    // Read before the box opens, because the box becomes the foreground window itself.
    HWND before = GetForegroundWindow();
    {
        const MessageBoxesClearOfBoards placed;
        MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK | IconFlags(icon));
    }
    // The box took the foreground to be read; the window that had it (a
    // running copy's, where the team keys go) gets it back.
    if (before && IsWindow(before))
        SetForegroundWindow(before);
}

bool AskQuestion(HWND owner, const std::string& text, const std::string& caption) {
    // Either handler keeps the real box away. With only a message handler the question is recorded
    // and answered Yes; with both, it is recorded before it is answered.
    if (Handler() || Question()) {
        const ShownMessage message{owner, text, caption, MessageIcon::Warning, true};
        if (Handler())
            Handler()(message);
        return Question() ? Question()(message) : true;
    }
    const MessageBoxesClearOfBoards placed;
    const BoxKeysPassedOn keys;
    // A box that can't be shown returns 0, which counts as No.
    return MessageBoxA(owner, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void SetBoxKeyHandler(std::function<bool(int32_t)> handler) {
    BoxKeys() = std::move(handler);
}

void SetMessageBoxHandler(std::function<void(const ShownMessage&)> handler) {
    Handler() = std::move(handler);
}

void SetQuestionHandler(std::function<bool(const ShownMessage&)> answer) {
    Question() = std::move(answer);
}
