#include "TopmostWindows.h"

#include <QApplication>
#include <QEvent>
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

void RaiseActive() {
    QWidget* active = QApplication::activeWindow();
    if (keepActiveAbove && active && !IsTopmost(active))
        active->raise();
}
} // namespace

void RegisterTopmost(QWidget* window) {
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

void KeepActiveWindowAbove(bool keep) {
    keepActiveAbove = keep;
}

void RaiseAfterShow(QObject* receiver, QEvent* event) {
    if (keepActiveAbove && event->type() == QEvent::WindowActivate && receiver->isWidgetType() &&
        static_cast<QWidget*>(receiver)->isWindow()) {
        QTimer::singleShot(0, [] { RaiseActive(); });
        return;
    }
    if (event->type() != QEvent::Show || !receiver->isWidgetType())
        return;
    auto* widget = static_cast<QWidget*>(receiver);
    if (!widget->isWindow() || IsTopmost(widget) || Windows().empty())
        return;
    // After the new window is mapped, not before.
    QTimer::singleShot(0, [] {
        RaiseTopmostWindows();
        RaiseActive();
    });
}
