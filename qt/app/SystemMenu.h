#pragma once

#include <QByteArray>
#include <QString>

class QWidget;

// The window menu item that opens the About box. Where the platform's window
// menu can be extended (Windows) the item goes there; elsewhere the window
// offers it as its context menu.
void AddSystemMenuItem(QWidget* window, const QString& text, int command);
bool SystemMenuIsContextMenu();
// True when a native event is a command of the window menu; `command` is its id.
bool TakeSystemMenuCommand(const QByteArray& eventType, void* message, int* command);
