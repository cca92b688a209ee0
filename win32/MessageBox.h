#pragma once

#include "MessageIcon.h"

#include <windows.h>

#include <functional>
#include <string>

// Every box the program shows goes through here, so tests can record them
// instead of blocking on a modal box. Texts are in the ANSI code page, as
// config.ini is.
struct ShownMessage {
    HWND owner;
    std::string text;
    std::string caption;
    MessageIcon icon;
    bool question = false; // Yes and No, Yes the default
};

// Shows a modal box with an OK button.
void ShowMessageBox(HWND owner, const std::string& text, const std::string& caption,
                    MessageIcon icon = MessageIcon::None);
// A Yes/No question; true for Yes.
bool AskQuestion(HWND owner, const std::string& text, const std::string& caption);

// Tests: boxes go to `handler` instead of the screen; an empty handler restores
// the real boxes. Questions are answered by `answer` (Yes without one).
void SetMessageBoxHandler(std::function<void(const ShownMessage&)> handler);
void SetQuestionHandler(std::function<bool(const ShownMessage&)> answer);
