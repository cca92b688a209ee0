#pragma once

#include "MessageIcon.h"

#include <windows.h>

#include <cstdint>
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
// A box for a program that another copy's windows may be in front of: placed
// clear of every board and mirror on the screens, and the keyboard focus goes
// back to the window that had it when the box is closed.
void ShowMessageBoxBesideOthers(const std::string& text, const std::string& caption,
                                MessageIcon icon);

// Key-downs typed while one of these boxes is up go to `handler` first (the
// box's own modal loop runs them); true takes the key from the box. Set while
// the main window is up: a team key during a run takes its lap.
void SetBoxKeyHandler(std::function<bool(int32_t code)> handler);

// Tests: boxes go to `handler` instead of the screen; an empty handler restores
// the real boxes. Questions are answered by `answer` (Yes without one).
void SetMessageBoxHandler(std::function<void(const ShownMessage&)> handler);
void SetQuestionHandler(std::function<bool(const ShownMessage&)> answer);
