// What the web view says as JSON: /state.json, /lines.json and /health.
#include "BoardWebView.h"
#include "Json.h"

#include <cstdio>
#include <string>
#include <utility>

// Counts and colours have six entries whatever state.teams says, so a reader must use "teams" to
// know how many count.
std::string BoardWebView::StateAsJson(const BoardState& state) {
    std::string json = std::string("{\"running\":") + (state.running ? "true" : "false") +
                       ",\"teams\":" + std::to_string(state.teams) +
                       ",\"loops\":" + std::to_string(state.loops) + ",\"counts\":[";
    for (int i = 0; i < 6; ++i)
        json += (i ? "," : "") + std::to_string(state.counts[i]);
    json += "],\"run\":" + std::to_string(state.runStartMs) + ",\"colours\":[";
    for (int i = 0; i < 6; ++i) {
        // 0x00BBGGRR as the web writes it
        const uint32_t c = state.colours[i];
        // The longest entry is a comma, two quotes, '#' and six digits: 10 characters and the NUL.
        // The masks keep each part to two digits. 0x00FF8000 comes out as "#0080FF", red being the
        // lowest byte.
        char colour[16];
        std::snprintf(colour, sizeof colour, "%s\"#%02X%02X%02X\"", i ? "," : "", c & 0xFF,
                      (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        json += colour;
    }
    json += "]";
    // "lost" is left out unless at least one team's flag is set; a reader has to accept its
    // absence.
    bool anyLost = false;
    for (bool lost : state.lost)
        anyLost = anyLost || lost;
    if (anyLost) {
        json += ",\"lost\":[";
        for (int i = 0; i < 6; ++i)
            json += std::string(i ? "," : "") + (state.lost[i] ? "true" : "false");
        json += "]";
    }
    // Goes in unquoted and unescaped, so state.results must already be a complete JSON value, or
    // the whole answer becomes unreadable.
    if (!state.results.empty())
        json += ",\"results\":" + state.results;
    return json + "}";
}

namespace {
// JsonText supplies the quotes around cause and text. The level gets them here and is not escaped,
// so its names must stay plain words.
std::string NoticeJson(const Notice& notice) {
    return "{\"cause\":" + JsonText(notice.cause) + ",\"level\":\"" +
           NoticeLevelName(notice.level) + "\",\"text\":" + JsonText(notice.text) +
           ",\"time\":" + std::to_string(notice.wallMs) +
           ",\"open\":" + (notice.open ? "true" : "false") + "}";
}
} // namespace

// "now" is the same time LineQuiet judges by, so a reader can work out ages from it without
// trusting its own clock. All six lines are listed, numbered from 1.
std::string BoardWebView::LinesAsJson(const BoardState& state, int64_t nowMs) {
    std::string json = std::string("{\"running\":") + (state.running ? "true" : "false") +
                       ",\"teams\":" + std::to_string(state.teams) +
                       ",\"now\":" + std::to_string(nowMs) +
                       ",\"runStart\":" + std::to_string(state.runStartMs) + ",\"lines\":[";
    for (int i = 0; i < 6; ++i) {
        const TeamLine& line = state.lines[i];
        json += std::string(i ? "," : "") + "{\"team\":" + std::to_string(i + 1) +
                ",\"line\":" + JsonText(line.line) + ",\"state\":" + JsonText(line.state) +
                ",\"lastEvent\":" + std::to_string(line.lastEventMs) +
                ",\"lastSource\":" + JsonText(line.lastSource) +
                ",\"lastLineEvent\":" + std::to_string(line.lastLineMs) +
                ",\"quiet\":" + (LineQuiet(state, i, nowMs) ? "true" : "false") + "}";
    }
    json += "],\"notices\":[";
    for (size_t i = 0; i < state.notices.size(); ++i)
        json += (i ? "," : "") + NoticeJson(state.notices[i]);
    json += "]";
    if (!state.broker.empty())
        json += ",\"broker\":" + JsonText(state.broker);
    return json + "}";
}

// Returns the HTTP status with the body. `problems` gathers finished JSON objects, and its being
// empty is what makes the answer 200; a single entry turns it into 503, so a monitor need not
// parse the body.
std::pair<int, std::string> BoardWebView::HealthAsJson(const BoardState& state, int64_t nowMs) {
    std::string problems;
    for (const Notice& notice : state.notices)
        if (notice.open && notice.unhealthy)
            problems += (problems.empty() ? "" : ",") + NoticeJson(notice);
    // A quiet line is told here as soon as it is quiet, whether or not the
    // program has noticed yet.
    for (int i = 0; i < std::clamp(state.teams, 0, 6); ++i)
        if (LineQuiet(state, i, nowMs)) {
            // A local notice, as the state is const here. Its silence counts from the line's last
            // event or the start of the run, whichever is later: with a start at 1000, no event
            // since and now at 601000, 600000 / 60000 gives 10 minutes. Part minutes are dropped.
            Notice quiet;
            quiet.cause = "line " + std::to_string(i + 1);
            quiet.text =
                "gpi" + std::to_string(i + 1) + "=" + state.lines[i].line +
                ": no event on it for " +
                std::to_string((nowMs - std::max(state.lines[i].lastLineMs, state.runStartMs)) /
                               60000) +
                " minutes of this run";
            quiet.wallMs = nowMs;
            quiet.unhealthy = true;
            problems += (problems.empty() ? "" : ",") + NoticeJson(quiet);
        }
    const bool well = problems.empty();
    return {well ? 200 : 503, std::string("{\"status\":") + (well ? "\"ok\"" : "\"trouble\"") +
                                  ",\"running\":" + (state.running ? "true" : "false") +
                                  ",\"notices\":[" + problems + "]}"};
}
