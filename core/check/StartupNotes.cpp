/*
 * Gathers what is odd about a config file that loads, then reports it on the error output or as
 * the text of a box. Findings go into one list in the order they are made: the observer adds
 * dropped lines while the file is read, and Review adds what the loaded values mean on this
 * display. Review has to come after the reading, because it also reports how many lines the
 * observer only counted. TextToShowOnce compares a fingerprint of the finished text with those in
 * a memory file, so the same findings for the same file are not shown again.
 */
#include "StartupNotes.h"

#include "MinLaps.h"
#include "Stations.h"

#include "ConfigVerdicts.h"
#include "ConfigPaths.h"
#include "MirrorPlan.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

ConfigLineObserver StartupNotes::Observer() {
    // The function keeps a pointer to this object, which must stay alive and in place while the
    // file is read.
    return [this](const ConfigLine& line) {
        // The part of a line past 1023 bytes is read as a line of its own;
        // the line's own verdict says enough.
        if (line.comment || line.continuation)
            return;
        // A line without a key was not recognised; a recognised one can still be a keyN= line with
        // a letter for its value.
        const std::string why = line.key.empty() ? WhyIgnored(line) : KeyLetterNote(line);
        if (why.empty() || why == "empty")
            return;
        // With 14 such lines, 10 get a note of their own and m_linesMore ends at 4.
        if (m_linesNamed == LINES_NAMED) {
            ++m_linesMore;
            return;
        }
        ++m_linesNamed;
        // The secret is hidden before the line is shortened, so HideSecret sees all of the text.
        // The reason is made printable too, since it can quote the key from the file.
        m_notes.push_back("line " + std::to_string(line.number) + " (" +
                          PrintableLine(HideSecret(std::string(line.text))) +
                          "): " + PrintableLine(why));
    };
}

void StartupNotes::Review(const AppConfig& config, const std::vector<PixelRect>& screens) {
    // Comes first so that the count follows the lines named by the observer. A second call would
    // add these notes again.
    if (m_linesMore > 0)
        m_notes.push_back("and " + std::to_string(m_linesMore) +
                          " more lines like these (zentrel --check-config lists them all)");
    if (config.teamCount <= 0)
        m_notes.push_back("no teams (team=" + std::to_string(config.teamCount) +
                          "): the board stays empty");
    else if (config.loopCount <= 0)
        m_notes.push_back("no laps (loop=" + std::to_string(config.loopCount) +
                          "): every team starts with " + std::to_string(config.loopCount));
    if (const std::string control = ControlProblem(config); !control.empty())
        m_notes.push_back(control);
    // Called for the notes they add to the list; the values they return are not needed here.
    StationsOf(config, &m_notes);
    MinLapsOf(config, &m_notes);
    // The second limit keeps the index below TEAM_COUNT_MAX however large team= is.
    for (int i = 0; i < config.teamCount && i < TEAM_COUNT_MAX; ++i)
        if (config.teamColours[i] == 0)
            m_notes.push_back("team " + std::to_string(i + 1) + ": colour #000000 (color" +
                              std::to_string(i + 1) +
                              "=#RRGGBB): its numbers are black on the black board");
    if (const std::string off =
            OffScreenNote(config.boardLeft, config.boardTop, BOARD_WIDTH, BOARD_HEIGHT, screens);
        !off.empty())
        m_notes.push_back("the board at (" + std::to_string(config.boardLeft) + ", " +
                          std::to_string(config.boardTop) + ")" + off);
    std::vector<MirrorPlan> mirrors;
    char error[1024] = "";
    PlanMirrors(config, &mirrors, error);
    for (const MirrorPlan& m : mirrors) {
        // A plan of width 0 has no area that could be off a screen. The index counts from 0, so
        // index 2 is reported as mirror 3.
        const std::string off =
            m.width == 0 ? std::string() : OffScreenNote(m.x, m.y, m.width, m.height, screens);
        if (!off.empty())
            m_notes.push_back("mirror " + std::to_string(m.index + 1) + " at (" +
                              std::to_string(m.x) + ", " + std::to_string(m.y) + ")" + off);
    }
}

std::string StartupNotes::Text(const std::string& configPath) const {
    if (m_notes.empty())
        return std::string();
    // This text is also what the fingerprint is made from, so a change to its wording makes the
    // box appear once more for files already shown.
    std::string text = "Zentrel started with " + configPath + ", but:\n";
    for (const std::string& note : m_notes)
        text += "\n- " + note;
    text += "\n\nzentrel --check-config shows every line of the file and what became of it. "
#ifdef _WIN32
            // Started from its icon, the program has no error output to read.
            "This box comes once for these findings; zentrel --check-config in a command "
            "prompt shows them again at any time.";
#else
            "This box comes once for these findings; the program's error output has them at "
            "every start.";
#endif
    return text;
}

void StartupNotes::WriteTo(std::FILE* out, const std::string& configPath) const {
    for (const std::string& note : m_notes)
        std::fprintf(out, "zentrel: %s: %s\n", configPath.c_str(), note.c_str());
}

std::string StartupNotes::TextToShowOnce(const std::string& configPath) const {
    const std::string text = Text(configPath);
    // Asking also records the text, so a second call with the same notes gives "". With no notes,
    // the memory file is not touched.
    return text.empty() || !FirstTimeShown(MemoryPath(), configPath, text) ? std::string() : text;
}

namespace {
// FNV-1a: a short fingerprint of a file's findings.
std::string Fingerprint(const std::string& configPath, const std::string& text) {
    uint64_t hash = 14695981039346656037ull;
    for (const std::string* part : {&configPath, &text}) {
        for (unsigned char c : *part)
            hash = (hash ^ c) * 1099511628211ull;
        // Closes each part with a byte that UTF-8 text never contains, so that "ab" with "c" and
        // "a" with "bc" are hashed as different input.
        hash = (hash ^ 0xFF) * 1099511628211ull;
    }
    // 16 hex digits and the closing zero.
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
    return out;
}
} // namespace

bool StartupNotes::FirstTimeShown(const std::string& memory, const std::string& configPath,
                                  const std::string& text) {
    const std::string print = Fingerprint(configPath, text);
    std::vector<std::string> seen;
    {
        // A file that can't be opened reads as empty, which makes the text new. The block closes
        // the file before it is opened again for writing.
        std::ifstream in(memory);
        for (std::string line; std::getline(in, line);)
            if (line == print)
                return false;
            else if (!line.empty())
                seen.push_back(line);
    }
    // The newest findings of the last 100 files and changes are kept.
    seen.push_back(print);
    // The oldest entries are at the front: with 101 the first one goes.
    if (seen.size() > 100)
        seen.erase(seen.begin(), seen.end() - 100);
    // With an error code the call does not throw. If the folder or the file can't be made, nothing
    // is stored and the answer is still true.
    std::error_code ec;
    const std::filesystem::path path(memory);
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(memory, std::ios::trunc);
    for (const std::string& line : seen)
        out << line << "\n";
    return true;
}

std::string StartupNotes::MemoryPath() {
    // Joined without a separator, so the folder's text has to bring its own.
    return UserStateFolder() + "startup-notes-shown";
}
