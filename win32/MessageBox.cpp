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
    MessageBoxA(owner, text.c_str(), caption.c_str(), MB_OK | IconFlags(icon));
}

bool AskQuestion(HWND owner, const std::string& text, const std::string& caption) {
    if (Handler() || Question()) {
        const ShownMessage message{owner, text, caption, MessageIcon::Warning, true};
        if (Handler())
            Handler()(message);
        return Question() ? Question()(message) : true;
    }
    const MessageBoxesClearOfBoards placed;
    return MessageBoxA(owner, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void SetMessageBoxHandler(std::function<void(const ShownMessage&)> handler) {
    Handler() = std::move(handler);
}

void SetQuestionHandler(std::function<bool(const ShownMessage&)> answer) {
    Question() = std::move(answer);
}
