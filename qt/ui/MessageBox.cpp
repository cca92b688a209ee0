#include "MessageBox.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

namespace {
MessageBoxHandler& Handler() {
    static MessageBoxHandler handler;
    return handler;
}
QuestionHandler& Questions() {
    static QuestionHandler handler;
    return handler;
}
} // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) {
    Handler() = std::move(handler);
}

void SetQuestionHandler(QuestionHandler handler) {
    Questions() = std::move(handler);
}

bool AskQuestion(QWidget* owner, const QString& text, const QString& caption) {
    const MessageBoxRequest request{owner, text, caption, MessageIcon::None, true};
    if (Handler() || Questions()) {
        if (Handler())
            Handler()(request);
        return Questions() ? Questions()(request) : true;
    }
    QPointer<QWidget> guard(owner);
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    owner);
    box.setDefaultButton(QMessageBox::Yes);
    const bool yes = box.exec() == QMessageBox::Yes;
    if (guard && guard->isVisible())
        guard->activateWindow();
    return yes;
}

void ShowMessageBox(QWidget* owner, const QString& text, const QString& caption, MessageIcon icon) {
    if (Handler()) {
        Handler()({owner, text, caption, icon});
        return;
    }
    QPointer<QWidget> guard(owner);
    const QMessageBox::Icon shown = icon == MessageIcon::Error         ? QMessageBox::Critical
                                    : icon == MessageIcon::Warning     ? QMessageBox::Warning
                                    : icon == MessageIcon::Information ? QMessageBox::Information
                                                                       : QMessageBox::NoIcon;
    QMessageBox box(shown, caption, text, QMessageBox::Ok, owner);
    // Ctrl+C copies the box as text, as message boxes do on Windows: a key code
    // or an error text goes straight into config.ini or a support mail.
    const QString rule = QStringLiteral("---------------------------\n");
    QShortcut copy(QKeySequence::Copy, &box);
    QObject::connect(&copy, &QShortcut::activated, &box, [&] {
        QGuiApplication::clipboard()->setText(rule + caption + "\n" + rule + text + "\n" + rule +
                                              "OK\n" + rule);
    });
    box.exec();
    // Without a window manager nobody hands the focus back, and the next key
    // would go nowhere.
    if (guard && guard->isVisible())
        guard->activateWindow();
}
