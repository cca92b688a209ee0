/*
 * Keeps a list of registered windows above the program's others by raising them again whenever a
 * new top-level window is shown. RaiseAfterShow is fed events and defers its work to the event
 * loop; dialogs are then moved clear of the registered windows, or raised over them. The list
 * holds plain pointers, so a window must be unregistered before it is destroyed.
 */
#include "TopmostWindows.h"

#include "WindowPlace.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {
std::vector<QWidget*>& Windows() {
    static std::vector<QWidget*> windows;
    return windows;
}
bool keepActiveAbove = false;

// A registered window that is active is left alone, so the order among the registered ones is not
// disturbed.
void RaiseActive() {
    QWidget* active = QApplication::activeWindow();
    if (keepActiveAbove && active && !IsTopmost(active))
        active->raise();
}
} // namespace

void RegisterTopmost(QWidget* window) {
    // Registering twice has no effect. List order matters: later windows are raised last and end
    // up above earlier ones.
    if (!IsTopmost(window))
        Windows().push_back(window);
}

void UnregisterTopmost(QWidget* window) {
    auto& w = Windows();
    w.erase(std::remove(w.begin(), w.end(), window), w.end());
}

bool IsTopmost(const QWidget* window) {
    const auto& w = Windows();
    return std::find(w.begin(), w.end(), window) != w.end();
}

void RaiseTopmostWindows() {
    for (QWidget* window : Windows())
        if (window->isVisible())
            window->raise();
}

bool PlaceClearOfTopmost(QWidget* window) {
    std::vector<PixelRect> avoid, screens;
    for (const QWidget* top : Windows())
        if (top->isVisible() && !top->size().isEmpty()) {
            const QRect r = top->frameGeometry();
            avoid.push_back({r.x(), r.y(), r.width(), r.height()});
        }
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect r = screen->availableGeometry();
        screens.push_back({r.x(), r.y(), r.width(), r.height()});
    }
    const QRect own = window->frameGeometry();
    // False means no place was found and the window has not moved; the caller must then raise it.
    // When the place found is the current one, no move is made.
    const auto place = ClearPlaceFor({own.x(), own.y(), own.width(), own.height()}, avoid, screens);
    if (!place)
        return false;
    if (QPoint(place->first, place->second) != own.topLeft())
        window->move(place->first, place->second);
    return true;
}

void KeepActiveWindowAbove(bool keep) {
    keepActiveAbove = keep;
}

void RaiseAfterShow(QObject* receiver, QEvent* event) {
    if (keepActiveAbove && event->type() == QEvent::WindowActivate && receiver->isWidgetType() &&
        static_cast<QWidget*>(receiver)->isWindow()) {
        // Deferred so that the raise comes after the activation has been handled, and acts on
        // whichever window is active by then.
        QTimer::singleShot(0, [] { RaiseActive(); });
        return;
    }
    if (event->type() != QEvent::Show || !receiver->isWidgetType())
        return;
    auto* widget = static_cast<QWidget*>(receiver);
    if (!widget->isWindow() || IsTopmost(widget) || Windows().empty())
        return;
    // After the new window is mapped and has its size, not before. A box or
    // dialog goes where the board and mirrors do not hide it (the question at
    // start comes before the main window is placed), or above them where the
    // screens leave no room.
    QPointer<QDialog> dialog = qobject_cast<QDialog*>(widget);
    // The order counts: raising the registered windows may cover the new dialog, so it is placed
    // or raised afterwards, and the active window comes last. The QPointer turns null if the
    // dialog is deleted before the timer fires.
    QTimer::singleShot(0, [dialog] {
        RaiseTopmostWindows();
        if (dialog && dialog->isVisible() && !PlaceClearOfTopmost(dialog))
            dialog->raise();
        RaiseActive();
    });
}
