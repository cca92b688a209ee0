#pragma once

#include "MessageIcon.h"

#include <QRect>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

struct MessageBoxRequest {
    QWidget* owner;
    QString text;
    QString caption;
    MessageIcon icon;
    bool question = false; // Yes and No, Yes the default
};

// Shows a modal message box with one OK button, owned by `owner`, and gives the
// keyboard focus back to the owner once it is closed.
void ShowMessageBox(QWidget* owner, const QString& text, const QString& caption,
                    MessageIcon icon = MessageIcon::None);

// A box with one OK button for a copy of the program that found another copy
// running: placed clear of `avoid` (that copy's boards and mirrors), and shown
// without taking the keyboard focus from the window that has it.
void ShowMessageBoxBesideOthers(const QString& text, const QString& caption, MessageIcon icon,
                                const std::vector<QRect>& avoid);

// Asks a question with Yes (the default button) and No; true for Yes.
bool AskQuestion(QWidget* owner, const QString& text, const QString& caption);

// Replaces the real box (tests record the requests instead of blocking on a modal
// box); an empty handler puts the real box back. A question shown through it is
// answered by the question handler, or with its default (Yes) when there is none.
using MessageBoxHandler = std::function<void(const MessageBoxRequest&)>;
void SetMessageBoxHandler(MessageBoxHandler handler);
using QuestionHandler = std::function<bool(const MessageBoxRequest&)>;
void SetQuestionHandler(QuestionHandler handler);
