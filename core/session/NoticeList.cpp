/*
 * Keeps a run's notices in order of arrival and derives the operator's line and list from them.
 * Two flags decide where a notice appears: open says its cause still holds, cleared that the
 * operator has dismissed it, and the line takes only those open and not cleared. Raise and Resolve
 * work by cause, and Line gathers the newest such notice, its level and the count of the others.
 */
#include "NoticeList.h"

#include <algorithm>
#include <ctime>

std::string ClockTime(int64_t wallMs) {
    const std::time_t seconds = static_cast<std::time_t>(wallMs / 1000);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char text[16] = "";
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

namespace {
bool OnLine(const Notice& notice) {
    return notice.open && !notice.cleared;
}
} // namespace

void NoticeList::Raise(Notice notice) {
    // Closing the old notice first keeps at most one open per cause, so OpenLevel can return the
    // first match it finds.
    for (Notice& old : m_notices)
        if (old.open && old.cause == notice.cause)
            old.open = false;
    notice.open = true;
    notice.cleared = false;
    m_notices.push_back(std::move(notice));
    // A flood of notices (a line that comes and goes all the time) keeps the
    // open ones and the newest.
    while (m_notices.size() > MAX_NOTICES) {
        // The vector is oldest first, so this finds the oldest closed notice; with all 201 open,
        // the oldest open one goes.
        const auto closed = std::find_if(m_notices.begin(), m_notices.end(),
                                         [](const Notice& n) { return !n.open; });
        m_notices.erase(closed != m_notices.end() ? closed : m_notices.begin());
    }
}

bool NoticeList::Resolve(const std::string& cause) {
    bool resolved = false;
    for (Notice& notice : m_notices)
        if (notice.open && notice.cause == cause) {
            notice.open = false;
            resolved = true;
        }
    return resolved;
}

bool NoticeList::IsOpen(const std::string& cause) const {
    return std::any_of(m_notices.begin(), m_notices.end(),
                       [&](const Notice& n) { return n.open && n.cause == cause; });
}

Notice::Level NoticeList::OpenLevel(const std::string& cause) const {
    for (const Notice& n : m_notices)
        if (n.open && n.cause == cause)
            return n.level;
    return Notice::Info;
}

void NoticeList::ClearShown() {
    // The open flag is left alone, so IsOpen still finds the cause; a later Raise adds a notice
    // with cleared false, which shows again.
    for (Notice& notice : m_notices)
        notice.cleared = true;
}

void NoticeList::BeginRun() {
    m_notices.erase(
        std::remove_if(m_notices.begin(), m_notices.end(), [](const Notice& n) { return !n.open; }),
        m_notices.end());
}

// The pointer reaches into m_notices, so it holds only until Raise or BeginRun changes the list.
const Notice* NoticeList::Shown() const {
    for (auto it = m_notices.rbegin(); it != m_notices.rend(); ++it)
        if (OnLine(*it))
            return &*it;
    return nullptr;
}

int NoticeList::MoreShown() const {
    const auto shown = std::count_if(m_notices.begin(), m_notices.end(), OnLine);
    // The newest is shown itself: three on the line give 2, none gives 0 rather than -1.
    return shown > 0 ? static_cast<int>(shown) - 1 : 0;
}

std::string NoticeList::ListText() const {
    std::string text;
    for (auto it = m_notices.rbegin(); it != m_notices.rend(); ++it) {
        if (!text.empty())
            text += '\n';
        text += ClockTime(it->wallMs) + " " + NoticeLevelName(it->level) + ": " + it->text;
        if (!it->open)
            text += " (over)";
    }
    return text;
}

std::string NoticeLine::Text() const {
    return more > 0 && !newest.empty() ? "+" + std::to_string(more) + "  " + newest : newest;
}

Colour NoticeLine::Background() const {
    return level == Notice::Error     ? 0x1010B0 // RGB B0 10 10
           : level == Notice::Warning ? 0x20B0F0 // RGB F0 B0 20
                                      : 0x308030;
}

Colour NoticeLine::Foreground() const {
    return level == Notice::Warning ? 0x000000 : 0xFFFFFF;
}

NoticeLine NoticeList::Line() const {
    NoticeLine line;
    const Notice* shown = Shown();
    // The default line has no text, so its Empty is true.
    if (!shown)
        return line;
    // One line: a text of several lines is joined.
    line.newest = ClockTime(shown->wallMs) + "  ";
    for (const char c : shown->text)
        line.newest += c == '\n' ? std::string("; ") : std::string(1, c);
    line.level = shown->level;
    line.more = MoreShown();
    return line;
}
