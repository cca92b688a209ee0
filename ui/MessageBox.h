#pragma once

#include <QString>

#include <functional>

class QWidget;

enum class MessageIcon { None, Warning, Error };

struct MessageBoxRequest {
    QWidget* owner;
    QString text;
    QString caption;
    MessageIcon icon;
};

// Shows a modal message box with one OK button, owned by `owner`, and gives the
// keyboard focus back to the owner once it is closed.
void ShowMessageBox(QWidget* owner, const QString& text, const QString& caption,
                    MessageIcon icon = MessageIcon::None);

// Replaces the real box (tests record the requests instead of blocking on a modal
// box); an empty handler puts the real box back.
using MessageBoxHandler = std::function<void(const MessageBoxRequest&)>;
void SetMessageBoxHandler(MessageBoxHandler handler);
