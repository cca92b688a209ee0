#pragma once

#include "NoticeList.h"
#include "SessionView.h"

#include <cstdint>
#include <functional>
#include <string>

// What the operator must know, told so that it never costs a lap: during a
// run a notice (the notice line, which never takes the focus, the error
// output, the journal and the web view), between runs a box. Everything told
// is on the error output too.
class Teller {
public:
    struct Hooks {
        std::function<bool()> running;            // a run is going
        std::function<int64_t()> wallClock;       // ms since 1970
        std::function<void(const Notice&)> noted; // a notice was raised (the journal)
        std::function<void()> changed;            // the notices changed (the web view)
    };
    Teller(OperatorWindow& window, Hooks hooks) : m_window(window), m_hooks(std::move(hooks)) {}

    // `unhealthy`: /health says so while the notice is open; `caption`: the
    // box's.
    void Tell(const std::string& cause, Notice::Level level, const std::string& text,
              const char* caption, bool unhealthy = false);
    // The cause of a notice is gone.
    void Resolve(const std::string& cause);
    // The operator cleared the notice line.
    void Clear();
    // A new run: the last one's closed notices go.
    void BeginRun();

    const NoticeList& List() const { return m_notices; }

private:
    void Show();

    OperatorWindow& m_window;
    Hooks m_hooks;
    NoticeList m_notices;
};
