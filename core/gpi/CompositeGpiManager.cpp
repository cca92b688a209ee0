/*
 * Joins two GPI managers into one. OpenLine picks a single manager by the name's prefix and never
 * tries the other when that one fails. A listing runs through the outside manager first and then
 * the built-in one, with m_listingOutside telling which is being read, so BeginList must come
 * before NextLine.
 */
#include "CompositeGpiManager.h"
#include "GpiLineNames.h"

CompositeGpiManager::CompositeGpiManager(std::unique_ptr<IGpiManager> outside,
                                         std::unique_ptr<IGpiManager> builtin)
    : m_outside(std::move(outside)), m_builtin(std::move(builtin)) {}

bool CompositeGpiManager::IsBuiltinName(const std::string& name) {
    return HasLinePrefix(name, UDP_LINE_PREFIX) || HasLinePrefix(name, OSC_LINE_PREFIX) ||
           HasLinePrefix(name, MIDI_LINE_PREFIX) || HasLinePrefix(name, SERIAL_LINE_PREFIX);
}

std::unique_ptr<IGpiLine> CompositeGpiManager::OpenLine(const std::string& name) {
    IGpiManager* target = IsBuiltinName(name) ? m_builtin.get() : m_outside.get();
    m_lastError.clear();
    std::unique_ptr<IGpiLine> line = target ? target->OpenLine(name) : nullptr;
    if (!line) {
        m_lastError = target ? target->LastOpenError() : std::string();
        // A manager may fail without giving a reason; a failed open still leaves some text here.
        if (m_lastError.empty())
            m_lastError = target ? "the GPI manager has no such line"
                                 : "no GPI manager on this machine has such a line";
    }
    return line;
}

int32_t CompositeGpiManager::BeginList(int32_t kind) {
    if (m_outside)
        m_outside->BeginList(kind);
    if (m_builtin)
        m_builtin->BeginList(kind);
    // True only with an outside manager present, so NextLine uses m_outside without checking it.
    m_listingOutside = m_outside != nullptr;
    return 0;
}

int32_t CompositeGpiManager::NextLine(int32_t* index, std::optional<std::string>* name,
                                      int32_t* flags) {
    if (m_listingOutside) {
        // Any status but 0, an error too, ends the outside part, and the same call goes on to the
        // first built-in line. Each manager's index is passed on unchanged.
        const int32_t status = m_outside->NextLine(index, name, flags);
        if (status == 0)
            return 0;
        // The outside list is over: go on with the built-in one.
        m_listingOutside = false;
        name->reset();
    }
    return m_builtin ? m_builtin->NextLine(index, name, flags) : 1;
}
