/*
 * Takes no keys: Grab asks for nothing and reports none as held elsewhere, the filter lets every
 * native event through, and Problem gives a reason to show the user.
 */
#include "BackgroundKeys.h"

// Systems without X11: no keys are taken from the desktop.
BackgroundKeys::BackgroundKeys(std::function<void(int32_t)> onKey) : m_onKey(std::move(onKey)) {}
BackgroundKeys::~BackgroundKeys() = default;
std::vector<std::string> BackgroundKeys::Grab(const std::vector<int32_t>&) {
    return {};
}
void BackgroundKeys::Release() {}
bool BackgroundKeys::nativeEventFilter(const QByteArray&, void*, qintptr*) {
    return false;
}
std::string BackgroundKeys::Problem() {
    return "this desktop does not give keys to a program in the background";
}
