/*
 * Reduces a Qt key event to one integer code, passing on whether it came from the keypad.
 */
#include "KeyEventCode.h"

#include "VirtualKeys.h"

#include <QKeyEvent>

int32_t KeyEventCode(const QKeyEvent& event) {
    return VirtualKeyFromQtKey(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
}
