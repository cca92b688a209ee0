#include "MirrorOutput.h"

// Elsewhere mirrors paint through Qt.
MirrorOutput* MirrorOutput::Get() {
    return nullptr;
}
