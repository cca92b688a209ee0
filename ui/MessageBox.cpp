#include "MessageBox.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace {
MessageBoxHandler& Handler() {
    static MessageBoxHandler handler;
    return handler;
}
} // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) {
    Handler() = std::move(handler);
}

void ShowMessageBox(QWidget* owner, const QString& text, const QString& caption, MessageIcon icon) {
    if (Handler()) {
        Handler()({owner, text, caption, icon});
        return;
    }
    QPointer<QWidget> guard(owner);
    QMessageBox box(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                    caption, text, QMessageBox::Ok, owner);
    box.exec();
    // Without a window manager nobody hands the focus back, and the next key
    // would go nowhere.
    if (guard && guard->isVisible())
        guard->activateWindow();
}
