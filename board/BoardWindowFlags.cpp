#include "BoardWindowFlags.h"

void MakeBoardWindow(QWidget* window) {
    // Without a window manager nothing would keep the window where it is put; the
    // bypass hint also stops one from moving or decorating it. Other platforms
    // ignore the hint.
    window->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setAttribute(Qt::WA_X11DoNotAcceptFocus);
    window->setAttribute(Qt::WA_QuitOnClose, false);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, Qt::black);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    window->setCursor(Qt::ArrowCursor);
}
