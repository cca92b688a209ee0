#include "KeyEventCode.h"

#include <QKeyEvent>

// On Windows the event carries the virtual-key code itself.
int32_t KeyEventCode(const QKeyEvent& event) {
    return static_cast<int32_t>(event.nativeVirtualKey());
}
