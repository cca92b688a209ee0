/*
 * Between runs a message ends with its box and never enters the notice list. During a run it
 * passes through the noted hook into the list, and Show then updates the notice line and signals
 * the change.
 */
#include "Teller.h"

#include <cstdio>

namespace {
MessageIcon IconOf(Notice::Level level) {
    switch (level) {
    case Notice::Info:
        return MessageIcon::Information;
    case Notice::Warning:
        break;
    case Notice::Error:
        return MessageIcon::Error;
    }
    return MessageIcon::Warning;
}
} // namespace

void Teller::Tell(const std::string& cause, Notice::Level level, const std::string& text,
                  const char* caption, bool unhealthy) {
    std::fprintf(stderr, "zentrel: %s\n", text.c_str());
    std::fflush(stderr);
    if (!m_hooks.running()) {
        m_window.ShowBox(text, caption, IconOf(level));
        return;
    }
    Notice notice;
    notice.cause = cause;
    notice.level = level;
    notice.text = text;
    notice.wallMs = m_hooks.wallClock();
    notice.unhealthy = unhealthy;
    // The hook comes first because Raise is handed the notice by move.
    m_hooks.noted(notice);
    m_notices.Raise(std::move(notice));
    Show();
}

void Teller::Resolve(const std::string& cause) {
    if (m_notices.Resolve(cause))
        Show();
}

void Teller::Clear() {
    m_notices.ClearShown();
    Show();
}

void Teller::BeginRun() {
    m_notices.BeginRun();
    // The changed hook is not called here; the session signals the change when it draws the board
    // for the new run.
    m_window.ShowNotice(m_notices.Line());
}

void Teller::Show() {
    m_window.ShowNotice(m_notices.Line());
    m_hooks.changed();
}
