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
    // The window paints every pixel itself (the picture, or black), so Qt fills
    // no background under it first.
    window->setAttribute(Qt::WA_OpaquePaintEvent);
    window->setAttribute(Qt::WA_NoSystemBackground);
    window->setCursor(Qt::ArrowCursor);
}
