#pragma once

class QObject;
class QEvent;
class QWidget;

// The windows that stay above all others. Where no window manager keeps them on
// top, any window of the program shown later would cover them: RaiseAfterShow
// raises them again once such a window appears.
void RegisterTopmost(QWidget* window);
void UnregisterTopmost(QWidget* window);
bool IsTopmost(const QWidget* window);
void RaiseTopmostWindows();

// Moves `window` where no topmost window hides it, the nearest such place;
// false (and left where it is) when the screens leave none.
bool PlaceClearOfTopmost(QWidget* window);

// Call from an application-wide event filter for every event: a dialog or box
// shown is placed clear of the topmost windows, which are then raised again.
void RaiseAfterShow(QObject* receiver, QEvent* event);

// When the screens leave no room for the program's own windows beside the
// topmost ones, the window that has the focus is kept above them instead, so
// the operator is never left without controls.
void KeepActiveWindowAbove(bool keep);
