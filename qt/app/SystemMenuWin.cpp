/*
 * Adds an item to the window's system menu and recognises the menu's commands among native
 * messages. The caller passes the id in and compares it with the one that comes back.
 */
#include "SystemMenu.h"

#include <QWidget>

#include <windows.h>

void AddSystemMenuItem(QWidget* window, const QString& text, int command) {
    // FALSE asks for the window's own copy of the menu, which may be changed; winId() creates the
    // native window if needed.
    HMENU menu = GetSystemMenu(reinterpret_cast<HWND>(window->winId()), FALSE);
    if (!menu)
        return;
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(command),
                reinterpret_cast<LPCWSTR>(text.utf16()));
}

bool SystemMenuIsContextMenu() {
    return false;
}

bool TakeSystemMenuCommand(const QByteArray& eventType, void* message, int* command) {
    if (eventType != "windows_generic_MSG")
        return false;
    const MSG* msg = static_cast<const MSG*>(message);
    // Built-in commands such as Move and Close arrive this way too, so true does not yet mean the
    // added item.
    if (msg->message != WM_SYSCOMMAND)
        return false;
    *command = static_cast<int>(msg->wParam);
    return true;
}
