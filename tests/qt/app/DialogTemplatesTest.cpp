// The Windows build's dialogs come from win32/zentrel.rc, the Qt build's from
// templates written in C++: both must stay the same dialogs (captions, fonts,
// sizes, and each control's id, kind, text and place), and the string tables
// the same strings.
#include "Resources.h"
#include "SettingsTemplate.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A file that cannot be opened gives an empty string and no error, so the dialog test checks for
// one before it parses.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The names resource.h defines, and the system's own.
std::map<std::string, int> ResourceIds() {
    // The three system names start the map; a #define of the same name read below would replace
    // its value here.
    std::map<std::string, int> ids{{"IDOK", 1}, {"IDCANCEL", 2}, {"IDC_STATIC", -1}};
    // Takes a plain or bracketed number, signed or not, decimal or hex. stoi with base 0 then goes
    // by the prefix: 0x10 becomes 16, (-1) becomes -1.
    const std::regex define(R"(#define\s+(\w+)\s+\(?(-?(?:0x)?[0-9A-Fa-f]+)\)?)");
    const std::string header = ReadFile(ZENTREL_RESOURCE_H);
    for (std::sregex_iterator it(header.begin(), header.end(), define), end; it != end; ++it)
        ids[(*it)[1]] = std::stoi((*it)[2], nullptr, 0);
    return ids;
}

// One control statement, with its numbers in the order of the rc line. The text stays empty for
// EDITTEXT and COMBOBOX, whose statements carry none.
struct RcControl {
    int id;
    ControlKind kind;
    std::string text;
    int x, y, width, height;
};

// Controls keep the order of the file, since the test compares them by index. A missing CAPTION,
// FONT or size leaves the empty or zero default, which then differs from any template that sets
// one.
struct RcDialog {
    std::string caption, font;
    int width = 0, height = 0, pointSize = 0;
    std::vector<RcControl> controls;
};

// The dialog `name` of zentrel.rc, read as the resource compiler reads the
// statements this file uses.
RcDialog ReadDialog(const std::string& rc, const std::string& name) {
    const auto ids = ResourceIds();
    // A token is a name from resource.h or a bare number. An unknown name makes stoi throw, so the
    // test fails instead of comparing a wrong id.
    const auto id = [&](const std::string& token) {
        const auto known = ids.find(token);
        return known != ids.end() ? known->second : std::stoi(token);
    };
    RcDialog dialog;
    // Starts at the dialog's own statement, not at another mention of its name. If there is none,
    // find returns npos and substr throws.
    std::istringstream lines(rc.substr(rc.find(name + " DIALOGEX")));
    std::string line;
    std::smatch m;
    // The first line holds the size and is used up here; the loop below begins with the line after
    // it.
    std::getline(lines, line);
    // The first two numbers, the position, are matched but not kept: "DIALOGEX 0, 0, 320, 200"
    // gives width 320 and height 200.
    if (std::regex_search(line, m, std::regex(R"(DIALOGEX\s+\d+,\s*\d+,\s*(\d+),\s*(\d+))"))) {
        dialog.width = std::stoi(m[1]);
        dialog.height = std::stoi(m[2]);
    }
    const std::regex caption(R"re(^CAPTION\s+"(.*)")re");
    const std::regex font(R"re(^FONT\s+(\d+),\s*"([^"]*)")re");
    // Groups: 1 statement, 2 text, 3 id, 4 to 7 the rectangle. Styles after the height are
    // ignored.
    const std::regex withText(R"re(^\s*(LTEXT|PUSHBUTTON|DEFPUSHBUTTON)\s+"([^"]*)",\s*(\w+),)re"
                              R"re(\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+))re");
    // With no text, each group after the statement moves down by one: 2 is the id, 3 to 6 the
    // rectangle.
    const std::regex withoutText(
        R"re(^\s*(EDITTEXT|COMBOBOX)\s+(\w+),\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+))re");
    // Holds exactly the statements the two patterns above can capture, so kinds.at() finds each
    // one. A new statement needs both a pattern and an entry here.
    const std::map<std::string, ControlKind> kinds{{"LTEXT", ControlKind::Label},
                                                   {"PUSHBUTTON", ControlKind::Button},
                                                   {"DEFPUSHBUTTON", ControlKind::DefaultButton},
                                                   {"EDITTEXT", ControlKind::Edit},
                                                   {"COMBOBOX", ControlKind::DropDownList}};
    // Stops at an END in the first column; reading on would add the next dialog's controls to this
    // one. Lines that match no pattern, such as BEGIN, are skipped.
    while (std::getline(lines, line) && line.rfind("END", 0) != 0) {
        if (std::regex_search(line, m, caption))
            dialog.caption = m[1];
        else if (std::regex_search(line, m, font)) {
            // The match points into line, so its groups are copied out before the next getline
            // overwrites it.
            dialog.pointSize = std::stoi(m[1]);
            dialog.font = m[2];
        } else if (std::regex_search(line, m, withText))
            dialog.controls.push_back({id(m[3]), kinds.at(m[1]), m[2], std::stoi(m[4]),
                                       std::stoi(m[5]), std::stoi(m[6]), std::stoi(m[7])});
        else if (std::regex_search(line, m, withoutText))
            dialog.controls.push_back({id(m[2]), kinds.at(m[1]), "", std::stoi(m[3]),
                                       std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[6])});
        // ICON: the Qt About box draws the application's icon itself.
    }
    return dialog;
}

TEST(DialogTemplates, TheQtTemplatesAreTheDialogsOfZentrelRc) {
    const std::string rc = ReadFile(ZENTREL_RC);
    ASSERT_FALSE(rc.empty()) << ZENTREL_RC;
    const struct {
        const char* name;
        const DialogTemplate& qt;
    } dialogs[] = {{"IDD_ZENTREL_DIALOG", MainDialogTemplate()},
                   {"IDD_ABOUTBOX", AboutDialogTemplate()},
                   {"IDD_SETTINGS", SettingsTemplate()}};
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.name);
        const RcDialog win = ReadDialog(rc, d.name);
        EXPECT_EQ(d.qt.id, ResourceIds().at(d.name));
        EXPECT_EQ(d.qt.caption, win.caption);
        EXPECT_EQ(d.qt.width, win.width);
        EXPECT_EQ(d.qt.height, win.height);
        EXPECT_EQ(d.qt.fontFace, win.font);
        EXPECT_EQ(d.qt.fontPointSize, win.pointSize);
        // ASSERT, because the loop below indexes both lists with the size of one.
        ASSERT_EQ(d.qt.controls.size(), win.controls.size());
        // Compared by position, so a changed order fails too; in a Windows dialog that order is
        // also the tab order.
        for (size_t i = 0; i < win.controls.size(); ++i) {
            const ControlTemplate& q = d.qt.controls[i];
            const RcControl& w = win.controls[i];
            SCOPED_TRACE("control " + std::to_string(i) + " \"" + w.text + "\"");
            EXPECT_EQ(q.id, w.id);
            EXPECT_EQ(q.kind, w.kind);
            EXPECT_EQ(q.text, w.text);
            EXPECT_EQ((std::vector<int>{q.x, q.y, q.width, q.height}),
                      (std::vector<int>{w.x, w.y, w.width, w.height}));
        }
    }
}

TEST(DialogTemplates, TheStringTablesAreTheSame) {
    const std::string rc = ReadFile(ZENTREL_RC);
    const std::string table = rc.substr(rc.find("STRINGTABLE"));
    // The leading \n ties each entry to the start of a line, so two entries on one line would not
    // both match.
    const std::regex entry(R"re(\n\s*(IDS_\w+)\s+"([^"]*)")re");
    int entries = 0;
    // Bounded by the first END after STRINGTABLE. The iterators point into table and entry, so
    // both must be named objects that outlive the loop.
    for (std::sregex_iterator it(table.begin(), table.begin() + table.find("END"), entry), end;
         it != end; ++it, ++entries)
        EXPECT_EQ(LoadStringResource(ResourceIds().at((*it)[1])).toStdString(), (*it)[2].str());
    // Without this, a pattern that matched nothing would let the test pass with no string
    // compared.
    EXPECT_GT(entries, 0);
}

} // namespace
