#include "SystemMenu.h"

// The window manager owns the window menu here; the item is a context menu.
void AddSystemMenuItem(QWidget*, const QString&, int) {}
bool SystemMenuIsContextMenu() {
    return true;
}
bool TakeSystemMenuCommand(const QByteArray&, void*, int*) {
    return false;
}
