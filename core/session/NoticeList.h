#pragma once

#include "AppConfig.h"
#include "RunState.h"

#include <cstdint>
#include <string>
#include <vector>

// What the operator is told while a run goes on: notices on a line of the main
// window, which never takes the focus. A notice stays on the line until its
// cause is gone or the operator clears it; the line shows the newest one and
// how many more there are. The run's notices stay listed.
class NoticeList {
public:
    // Each run keeps at most this many; the oldest closed ones go first.
    static constexpr size_t MAX_NOTICES = 200;

    // A new notice. One still open for the same cause is closed: the new one
    // says what is true now.
    void Raise(Notice notice);
    // The cause is gone: its open notice closes and leaves the line. False
    // when none was open.
    bool Resolve(const std::string& cause);
    bool IsOpen(const std::string& cause) const;
    // The level of the open notice of `cause` (Info when none is open).
    Notice::Level OpenLevel(const std::string& cause) const;
    // The operator cleared the line: what it shows now leaves it (and stays
    // listed; an open cause still counts for /health).
    void ClearShown();
    // A new run: the notices of the last one that are closed go.
    void BeginRun();

    // The newest notice on the line (open and not cleared), or null.
    const Notice* Shown() const;
    // How many more are on the line.
    int MoreShown() const;
    const std::vector<Notice>& All() const { return m_notices; }
    // The run's notices as lines of text, newest first, for the operator's list.
    std::string ListText() const;
    // The notice line as it is to show now (see NoticeLine).
    struct NoticeLine Line() const;

private:
    std::vector<Notice> m_notices; // oldest first
};

// The notice line as the main window shows it: the newest notice on the line
// with its time, how many more there are, and the colours of its level. It
// never takes the focus; its Clear button works while it shows something.
struct NoticeLine {
    std::string newest; // "" leaves the line empty
    Notice::Level level = Notice::Info;
    int more = 0;
    bool Empty() const { return newest.empty(); }
    // What the line says: "+2  14:03:05  ..." with more notices, else the newest.
    std::string Text() const;
    // The line's colours (0x00BBGGRR): red for an error, amber (black text)
    // for a warning, green for news.
    Colour Background() const;
    Colour Foreground() const;
};

// "14:03:05", local time.
std::string ClockTime(int64_t wallMs);
