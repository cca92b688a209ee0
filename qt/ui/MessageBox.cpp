#include "MessageBox.h"

#include "WindowPlace.h"

#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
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

namespace {
QMessageBox::Icon ShownIcon(MessageIcon icon) {
    return icon == MessageIcon::Error         ? QMessageBox::Critical
           : icon == MessageIcon::Warning     ? QMessageBox::Warning
           : icon == MessageIcon::Information ? QMessageBox::Information
                                              : QMessageBox::NoIcon;
}
} // namespace

void ShowMessageBoxBesideOthers(const QString& text, const QString& caption, MessageIcon icon,
                                const std::vector<QRect>& avoid) {
    if (Handler()) {
        Handler()({nullptr, text, caption, icon});
        return;
    }
    QMessageBox box(ShownIcon(icon), caption, text, QMessageBox::Ok);
    // The window that has the keyboard (a running copy's, whose team keys
    // count laps) keeps it; the box is closed with a click.
    box.setAttribute(Qt::WA_ShowWithoutActivating);
    box.setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    // Once it is shown and has its size: clear of the other copy's boards.
    QTimer::singleShot(0, &box, [&box, &avoid] {
        std::vector<PixelRect> boards, screens;
        for (const QRect& r : avoid)
            boards.push_back({r.x(), r.y(), r.width(), r.height()});
        for (const QScreen* screen : QGuiApplication::screens()) {
            const QRect r = screen->availableGeometry();
            screens.push_back({r.x(), r.y(), r.width(), r.height()});
        }
        const QRect own = box.frameGeometry();
        const auto place =
            ClearPlaceFor({own.x(), own.y(), own.width(), own.height()}, boards, screens);
        if (place && QPoint(place->first, place->second) != own.topLeft())
            box.move(place->first, place->second);
        box.raise(); // above the boards where the screens leave no room
    });
    // Not modal: X11 gives a modal window the focus as it maps. This program
    // has no other window to block, so a loop of its own waits for OK.
    box.setWindowModality(Qt::NonModal);
    QEventLoop wait;
    QObject::connect(&box, &QMessageBox::finished, &wait, &QEventLoop::quit);
    box.show();
    wait.exec();
}

void ShowMessageBox(QWidget* owner, const QString& text, const QString& caption, MessageIcon icon) {
    if (Handler()) {
        Handler()({owner, text, caption, icon});
        return;
    }
    QPointer<QWidget> guard(owner);
    QMessageBox box(ShownIcon(icon), caption, text, QMessageBox::Ok, owner);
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
