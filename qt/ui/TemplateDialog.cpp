/*
 * Sends Return and keypad Enter to the focused enabled push button, else to a visible, enabled
 * default button, else to accept(). Other keys keep QDialog's handling, such as Escape to reject.
 */
#include "TemplateDialog.h"

#include <QKeyEvent>
#include <QPushButton>

void TemplateDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QDialog::keyPressEvent(event);
        return;
    }
    if (auto* focused = qobject_cast<QPushButton*>(focusWidget());
        focused && focused->isEnabled()) {
        focused->click();
        return;
    }
    for (QPushButton* button : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        if (button->isDefault() && button->isVisible() && button->isEnabled()) {
            button->click();
            return;
        }
    }
    accept();
}
