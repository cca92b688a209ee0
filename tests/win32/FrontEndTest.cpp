// The Windows front end in its own process, under Wine on a virtual display:
// the main window, its rules and boxes, keys through the message loop, the
// settings dialog, and the board and mirror windows read back from the screen.
#include "win32/CSettingsDlg.h"
#include "win32/CZentrelApp.h"
#include "win32/CZentrelDlg.h"
#include "ClearOfBoards.h"
#include "FakeGpi.h"
#include "GpiManagerFactory.h"
#include "win32/MessageBox.h"
#include "OperatorScenarios.h"
#include "RunJournal.h"
#include "TestSockets.h"
#include "TestFiles.h"
#include "resource.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

bool Eventually(const std::function<bool()>& check, int seconds = 20) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        PumpMessages();
        if (check())
            return true;
        if (std::chrono::steady_clock::now() > until)
            return false;
        Sleep(5);
    }
}

std::string Text(HWND hwnd) {
    char text[256] = "";
    GetWindowTextA(hwnd, text, sizeof text);
    return text;
}

// What the screen shows in `rect`, as 0x00RRGGBB pixels, row by row.
std::vector<uint32_t> ScreenPixels(const RECT& rect) {
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    SelectObject(memory, old);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    GetDIBits(memory, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    for (uint32_t& p : pixels)
        p &= 0x00FFFFFF;
    return pixels;
}

// The picture enlarged by `scale`, 0x00RRGGBB.
std::vector<uint32_t> Enlarged(const uint32_t* picture, int scale) {
    std::vector<uint32_t> out(static_cast<size_t>(BOARD_WIDTH) * scale * BOARD_HEIGHT * scale);
    for (int y = 0; y < BOARD_HEIGHT * scale; ++y)
        for (int x = 0; x < BOARD_WIDTH * scale; ++x)
            out[static_cast<size_t>(y) * BOARD_WIDTH * scale + x] =
                picture[(y / scale) * BOARD_WIDTH + x / scale] & 0x00FFFFFF;
    return out;
}

int Mismatches(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size())
        return -1;
    int wrong = 0;
    for (size_t i = 0; i < a.size(); ++i)
        wrong += a[i] != b[i];
    return wrong;
}

// Once the settings dialog is up: the teams and laps below, then OK.
int g_settingsTeams = 2, g_settingsLoops = 12;
void CALLBACK ChooseTeamsAndLaps(HWND, UINT, UINT_PTR id, DWORD) {
    HWND settings = FindWindowA("#32770", "Settings");
    if (!settings || !IsWindowVisible(settings))
        return;
    KillTimer(nullptr, id);
    SendMessageA(GetDlgItem(settings, IDC_TEAM_COMBO), CB_SETCURSEL, g_settingsTeams - 1, 0);
    SetDlgItemTextA(settings, IDC_LOOP_EDIT, std::to_string(g_settingsLoops).c_str());
    PostMessageA(settings, WM_COMMAND, IDOK, 0);
}

class FrontEnd : public ::testing::Test {
protected:
    TempDir dir;
    FakeGpi gpi;
    CZentrelApp app;
    std::vector<ShownMessage> boxes;
    std::unique_ptr<CZentrelDlg> dlg;
    uint32_t now = 5000;

    void SetUp() override {
        SetMessageBoxHandler([this](const ShownMessage& m) { boxes.push_back(m); });
        SetPreTranslateHook([this](const MSG& msg) { return app.PreTranslateMessage(msg); });
    }
    void TearDown() override {
        app.m_keyTarget = nullptr;
        dlg.reset();
        PumpMessages();
        SetPreTranslateHook(nullptr);
        SetMessageBoxHandler(nullptr);
    }

    // Writes config.ini, creates the main window and lets its first paint make
    // the board windows.
    void Open(const std::string& config) {
        if (!config.empty())
            dir.Write("config.ini", config);
        dlg = std::make_unique<CZentrelDlg>(dir.ExecutablePath());
        dlg->Session().SetTickClock([this] { return now; });
        ASSERT_TRUE(dlg->Create(nullptr));
        app.m_keyTarget = dlg.get();
        if (dlg->Ended())
            return;
        UpdateWindow(dlg->Handle());
        ASSERT_TRUE(Eventually([this] { return dlg->FirstPaintDone(); }));
        PumpMessages();
    }
    HWND Item(int id) const { return GetDlgItem(dlg->Handle(), id); }
    void Click(int id) {
        SendMessageA(dlg->Handle(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(Item(id)));
    }
    std::string Count(int team) const { return Text(Item(IDC_EDIT_FIRST + team)); }
    bool RowEnabled(int team) const {
        return IsWindowEnabled(Item(IDC_EDIT_FIRST + team)) &&
               IsWindowEnabled(Item(IDC_MINUS_FIRST + team)) &&
               IsWindowEnabled(Item(IDC_PLUS_FIRST + team));
    }
    // A key-down as Windows queues it, for the message loop to route.
    void Key(HWND to, WPARAM code, UINT message = WM_KEYDOWN) {
        PostMessageA(to, message, code, 0);
        PumpMessages();
    }
};

TEST_F(FrontEnd, RunControlFromStartToClose) {
    Open(ConfigText());
    ASSERT_FALSE(dlg->Ended());
    EXPECT_EQ(Text(dlg->Handle()), "Zentrel");
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(IsWindowEnabled(Item(IDC_EDIT_FIRST + i))) << i;
    EXPECT_EQ(Text(Item(IDC_START)), "START");
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_SETTINGS)));
    // The About box is in the system menu.
    char about[64] = "";
    GetMenuStringA(GetSystemMenu(dlg->Handle(), FALSE), IDM_ABOUTBOX, about, sizeof about,
                   MF_BYCOMMAND);
    EXPECT_STREQ(about, "&About Zentrel...");

    Click(IDC_START);
    EXPECT_EQ(Text(Item(IDC_START)), "STOP");
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_SETTINGS)));
    EXPECT_FALSE(dlg->Session().PollTimerActive()); // no GPI line: nothing to poll
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(RowEnabled(i), i < 4) << i;
        if (i < 4) {
            EXPECT_EQ(Count(i), "10") << i;
        }
    }
    Click(IDC_MINUS_FIRST + 1);
    Click(IDC_MINUS_FIRST + 1);
    EXPECT_EQ(Count(1), "8");
    Click(IDC_PLUS_FIRST + 1);
    EXPECT_EQ(Count(1), "9");
    Click(IDC_PLUS_FIRST + 0); // at the loop count: nothing
    EXPECT_EQ(Count(0), "10");

    // Neither the close box nor Escape ends a run.
    SendMessageA(dlg->Handle(), WM_CLOSE, 0, 0);
    SendMessageA(dlg->Handle(), WM_COMMAND, IDOK, 0);
    PumpMessages();
    EXPECT_FALSE(dlg->Ended());

    Click(IDC_START);
    EXPECT_EQ(Text(Item(IDC_START)), "START");
    EXPECT_FALSE(RowEnabled(1));
    EXPECT_EQ(Count(1), "9"); // kept after STOP
    EXPECT_FALSE(dlg->Session().PollTimerActive());
    const uint32_t* pixels = dlg->Board().Picture().Pixels();
    for (int i = 0; i < BOARD_WIDTH * BOARD_HEIGHT; ++i)
        ASSERT_EQ(pixels[i] & 0xFFFFFF, 0u) << "the board is not black after STOP";
    SendMessageA(dlg->Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(Eventually([this] { return dlg->Ended(); }));
    EXPECT_TRUE(boxes.empty());
}

// The window menu's "Lap stations' links...": each station's title and link
// in a window that is never activated (the team keys stay with the main
// window); this build has no QR codes, and the window says so.
TEST_F(FrontEnd, StationLinksAreShownWithoutTakingTheKeys) {
    const uint16_t port = FreeLoopbackPort(SOCK_STREAM);
    ASSERT_NE(port, 0);
    Open(ConfigText("http=" + std::to_string(port) +
                    "\nstation1=north:north-marshal-0123456789:1,2\n"));
    ASSERT_FALSE(dlg->Ended());
    char item[64] = "";
    GetMenuStringA(GetSystemMenu(dlg->Handle(), FALSE), IDM_STATIONS, item, sizeof item,
                   MF_BYCOMMAND);
    EXPECT_STREQ(item, "Lap stations' links...");
    Click(IDC_START);
    HWND before = GetForegroundWindow();
    SendMessageA(dlg->Handle(), WM_SYSCOMMAND, IDM_STATIONS, 0);
    PumpMessages();
    HWND links = dlg->StationLinksHandle();
    ASSERT_NE(links, nullptr);
    EXPECT_TRUE(IsWindowVisible(links));
    EXPECT_NE(GetForegroundWindow(), links);
    EXPECT_EQ(GetForegroundWindow(), before);
    std::string texts;
    for (HWND child = GetWindow(links, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        texts += Text(child) + "\n";
    for (const std::string& shown :
         {std::string("north: teams 1, 2\n"),
          "http://127.0.0.1:" + std::to_string(port) + "/station#k=north-marshal-0123456789\n",
          std::string("is reached from this PC only"), std::string("this build has no QR codes")})
        EXPECT_NE(texts.find(shown), std::string::npos) << shown << " not in\n" << texts;
    // A team key still counts.
    FrontEnd::Key(dlg->Handle(), 'A');
    FrontEnd::Key(dlg->Handle(), 'A', WM_KEYUP);
    EXPECT_EQ(Count(0), "9");
}

TEST_F(FrontEnd, BoardAndMirrorsArePixelExactAtTheirPlaces) {
    Open(ConfigText("copyX1=300\ncopyY1=200\ncopyS1=3\ncopyX2=1000\ncopyY2=100\ncopyS2=2\n"));
    ASSERT_FALSE(dlg->Ended());
    Click(IDC_START);
    Click(IDC_MINUS_FIRST + 2);
    const struct {
        HWND window;
        RECT where;
        int scale;
    } shown[] = {{dlg->Board().Handle(), {10, 20, 10 + 208, 20 + 104}, 1},
                 {dlg->Mirror(0).Handle(), {300, 200, 300 + 624, 200 + 312}, 3},
                 {dlg->Mirror(1).Handle(), {1000, 100, 1000 + 416, 100 + 208}, 2}};
    for (const auto& s : shown) {
        SCOPED_TRACE(s.scale);
        ASSERT_TRUE(s.window);
        RECT r;
        GetWindowRect(s.window, &r);
        EXPECT_EQ(r.left, s.where.left);
        EXPECT_EQ(r.top, s.where.top);
        EXPECT_EQ(r.right, s.where.right);
        EXPECT_EQ(r.bottom, s.where.bottom);
        const LONG_PTR ex = GetWindowLongPtrA(s.window, GWL_EXSTYLE);
        EXPECT_TRUE(ex & WS_EX_TOPMOST);
        EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);
        EXPECT_FALSE(GetWindowLongPtrA(s.window, GWL_STYLE) & (WS_CAPTION | WS_BORDER));
        const std::vector<uint32_t> expected = Enlarged(dlg->Board().Picture().Pixels(), s.scale);
        int wrong = -1;
        EXPECT_TRUE(Eventually([&] {
            wrong = Mismatches(ScreenPixels(s.where), expected);
            return wrong == 0;
        })) << wrong
            << " pixels differ";
    }
    // The numbers are there, in the teams' colours (the third team's is blue).
    const uint32_t* pixels = dlg->Board().Picture().Pixels();
    int blue = 0;
    for (int i = 0; i < BOARD_WIDTH * BOARD_HEIGHT; ++i)
        blue += (pixels[i] & 0xFFFFFF) == 0x0000FF;
    EXPECT_GT(blue, 50);
    // The main window is not hidden by them.
    RECT own;
    GetWindowRect(dlg->Handle(), &own);
    for (const auto& s : shown) {
        RECT overlap;
        EXPECT_FALSE(IntersectRect(&overlap, &own, &s.where)) << s.scale;
    }
}

// The bell lap and a finishing place, on the board and a mirror pixel for
// pixel, in their colours.
TEST_F(FrontEnd, BellLapAndPlaceOnTheBoardAndAMirror) {
    Open(ConfigText("loop=2\nlastlap=1\nlastlapcolor=#FFD000\nfinish=place\n"
                    "finishcolor=#FFFFFF\ncopyX1=300\ncopyY1=200\ncopyS1=3\n"));
    ASSERT_FALSE(dlg->Ended());
    Click(IDC_START);
    const auto shownExactly = [&](const char* what) {
        SCOPED_TRACE(what);
        const struct {
            RECT where;
            int scale;
        } shown[] = {{{10, 20, 10 + 208, 20 + 104}, 1}, {{300, 200, 300 + 624, 200 + 312}, 3}};
        for (const auto& s : shown) {
            const std::vector<uint32_t> expected =
                Enlarged(dlg->Board().Picture().Pixels(), s.scale);
            int wrong = -1;
            EXPECT_TRUE(Eventually([&] {
                wrong = Mismatches(ScreenPixels(s.where), expected);
                return wrong == 0;
            })) << wrong
                << " pixels differ at scale " << s.scale;
        }
    };
    const auto pixelsOf = [&](uint32_t colour) {
        const uint32_t* pixels = dlg->Board().Picture().Pixels();
        int n = 0;
        for (int i = 0; i < BOARD_WIDTH * BOARD_HEIGHT; ++i)
            n += (pixels[i] & 0xFFFFFF) == colour;
        return n;
    };
    Click(IDC_MINUS_FIRST + 2); // team 3 (blue) starts its last lap
    shownExactly("the bell lap");
    EXPECT_GT(pixelsOf(0xFFD000), 50);
    EXPECT_EQ(pixelsOf(0x0000FF), 0) << "team 3's own colour is gone";
    Click(IDC_MINUS_FIRST + 2); // and finishes first: "1" in white
    shownExactly("the place");
    EXPECT_EQ(pixelsOf(0xFFD000), 0);
    EXPECT_GT(pixelsOf(0xFFFFFF), 50);
    EXPECT_EQ(Count(2), "0");
    EXPECT_EQ(dlg->Session().Results().Place(2), 1);
}

// Under display scaling the dialogs grow with the font, while the board and
// mirrors keep their size in physical pixels (the manifest's DPI awareness).
// A mirror over the middle of the screen: a box or dialog that would open
// there goes where the mirror does not hide it; with no room left, it is
// kept above the mirror instead.
TEST_F(FrontEnd, BoxesAndDialogsClearOfAMirrorOverTheCentre) {
    Open(ConfigText("copyX1=660\ncopyY1=340\ncopyS1=3\n"));
    ASSERT_FALSE(dlg->Ended());
    const RECT mirror{660, 340, 660 + 624, 340 + 312};
    HWND box = CreateWindowExA(0, "#32770", "box", WS_POPUP | WS_VISIBLE, 860, 440, 300, 120,
                               dlg->Handle(), nullptr, nullptr, nullptr);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(PlaceClearOfBoardWindows(box));
    RECT placed, overlap;
    GetWindowRect(box, &placed);
    EXPECT_FALSE(IntersectRect(&overlap, &placed, &mirror))
        << placed.left << "," << placed.top << " " << placed.right << "," << placed.bottom;
    EXPECT_EQ(placed.right - placed.left, 300);
    DestroyWindow(box);
    dlg.reset();

    // A mirror over the whole screen.
    Open(ConfigText("copyX1=0\ncopyY1=0\ncopyS1=19\n"));
    box = CreateWindowExA(0, "#32770", "box", WS_POPUP | WS_VISIBLE, 860, 440, 300, 120,
                          dlg->Handle(), nullptr, nullptr, nullptr);
    EXPECT_FALSE(PlaceClearOfBoardWindows(box));
    EXPECT_TRUE(GetWindowLongA(box, GWL_EXSTYLE) & WS_EX_TOPMOST);
    DestroyWindow(box);
}

TEST_F(FrontEnd, DialogsScaleWithTheDisplayAndTheBoardDoesNot) {
    const char* expected = std::getenv("ZENTREL_EXPECT_DPI");
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    if (expected) {
        ASSERT_EQ(dpi, std::atoi(expected)) << "the display scaling of this run did not take";
    }
    Open(ConfigText("copyX1=300\ncopyY1=200\ncopyS1=3\n"));
    RECT units{0, 0, 167, 250}, client;
    MapDialogRect(dlg->Handle(), &units);
    GetClientRect(dlg->Handle(), &client);
    EXPECT_EQ(client.right, units.right);
    EXPECT_EQ(client.bottom, units.bottom);
    // The dialog font grows with the scaling: at 96 dpi the template is about
    // 250 pixels wide.
    EXPECT_NEAR(client.right, 250.0 * dpi / 96, 60.0 * dpi / 96);
    RECT board, mirror;
    GetWindowRect(dlg->Board().Handle(), &board);
    GetWindowRect(dlg->Mirror(0).Handle(), &mirror);
    EXPECT_EQ(board.right - board.left, 208);
    EXPECT_EQ(board.bottom - board.top, 104);
    EXPECT_EQ(mirror.right - mirror.left, 624);
    EXPECT_EQ(mirror.bottom - mirror.top, 312);
}

TEST_F(FrontEnd, KeysGoThroughTheMessageLoop) {
    Open(ConfigText());
    // Between runs: Escape is swallowed, a key code is shown once asked for.
    Key(dlg->Handle(), VK_ESCAPE);
    EXPECT_FALSE(dlg->Ended());
    dlg->RequestKeyCode(dlg->Handle());
    Key(Item(IDC_START), VK_F1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Key code = 112 (0x70)");
    EXPECT_EQ(boxes[0].caption, "Print Key Code");
    EXPECT_EQ(dlg->PendingKeyCodeRequest(), nullptr);

    Click(IDC_START);
    Key(dlg->Handle(), 'A');                // team 1
    Key(Item(IDC_MINUS_FIRST), 'A');        // wherever the focus is
    Key(Item(IDC_START), 'B');              // team 2
    Key(dlg->Handle(), 'E');                // team 5 is beyond the team count
    Key(dlg->Handle(), 'A', WM_SYSKEYDOWN); // with Alt: not a team key
    EXPECT_EQ(Count(0), "8");
    EXPECT_EQ(Count(1), "9");
    EXPECT_EQ(dlg->Session().Run().Counter(4), 10);
    for (int i = 0; i < 12; ++i)
        Key(dlg->Handle(), 'C');
    EXPECT_EQ(Count(2), "0"); // never below zero
}

// Posted into a message box of this thread once it is up: two team keys, a
// key that is no team's, then Enter, which closes it.
std::string g_boxCaption;
void CALLBACK TypeIntoTheBox(HWND, UINT, UINT_PTR id, DWORD) {
    HWND box = FindWindowA("#32770", g_boxCaption.c_str());
    if (!box || !IsWindowVisible(box))
        return;
    KillTimer(nullptr, id);
    for (const WPARAM key : {WPARAM('A'), WPARAM('A'), WPARAM('B'), WPARAM('Q')})
        PostMessageA(box, WM_KEYDOWN, key, 0);
    PostMessageA(box, WM_KEYDOWN, VK_RETURN, 0);
    PostMessageA(box, WM_COMMAND, IDOK, 0); // closed, whatever Enter did
}

// A box that is still needed during a run runs its own modal loop: team keys
// typed into it take their laps there. Between runs every key is the box's.
TEST_F(FrontEnd, TeamKeysCountInAMessageBoxDuringARunOnly) {
    Open(ConfigText());
    SetBoxKeyHandler([this](int32_t code) { return dlg->Session().KeyDownInBox(code); });
    SetMessageBoxHandler(nullptr); // real boxes this time
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "during a run" : "between runs");
        if (running)
            Click(IDC_START);
        const std::string before0 = Count(0), before1 = Count(1);
        g_boxCaption = running ? "during" : "between";
        SetTimer(nullptr, 0, 20, &TypeIntoTheBox);
        ShowMessageBox(dlg->Handle(), "text", g_boxCaption);
        PumpMessages();
        EXPECT_EQ(Count(0), running ? "8" : before0);
        EXPECT_EQ(Count(1), running ? "9" : before1);
        EXPECT_EQ(dlg->Session().Run().Running(), running);
    }
    SetBoxKeyHandler(nullptr);
    SetMessageBoxHandler([this](const ShownMessage& m) { boxes.push_back(m); });
}

// Posted into the About box once it is up: two team keys, then OK.
void CALLBACK TypeIntoAbout(HWND, UINT, UINT_PTR id, DWORD) {
    HWND about = FindWindowA("#32770", "About Zentrel");
    if (!about || !IsWindowVisible(about))
        return;
    KillTimer(nullptr, id);
    PostMessageA(about, WM_KEYDOWN, 'A', 0);
    PostMessageA(about, WM_KEYDOWN, 'B', 0);
    PostMessageA(about, WM_COMMAND, IDOK, 0);
}

// The About box runs the program's own modal loop: team keys typed into it
// during a run take their laps.
TEST_F(FrontEnd, TeamKeysCountWhileTheAboutBoxIsOpen) {
    Open(ConfigText());
    Click(IDC_START);
    SetTimer(nullptr, 0, 20, &TypeIntoAbout);
    dlg->OnSysCommand(IDM_ABOUTBOX);
    PumpMessages();
    EXPECT_EQ(Count(0), "9");
    EXPECT_EQ(Count(1), "9");
}

// During a run START/STOP gives the keyboard away and is no tab stop: Enter and
// Space reach nothing that ends the run. Between runs it is a tab stop again.
TEST_F(FrontEnd, StartKeepsNoFocusDuringARun) {
    Open(ConfigText());
    SetFocus(Item(IDC_START));
    Key(Item(IDC_START), VK_RETURN); // START
    ASSERT_TRUE(dlg->Session().Run().Running());
    EXPECT_NE(GetFocus(), Item(IDC_START));
    EXPECT_FALSE(GetWindowLongA(Item(IDC_START), GWL_STYLE) & WS_TABSTOP);
    for (const WPARAM key : {WPARAM(VK_RETURN), WPARAM(VK_SPACE), WPARAM(VK_RETURN)}) {
        HWND focus = GetFocus() ? GetFocus() : dlg->Handle();
        Key(focus, key);
        Key(focus, key, WM_KEYUP);
    }
    EXPECT_TRUE(dlg->Session().Run().Running());
    Click(IDC_START); // a click on STOP ends it
    EXPECT_FALSE(dlg->Session().Run().Running());
    EXPECT_TRUE(GetWindowLongA(Item(IDC_START), GWL_STYLE) & WS_TABSTOP);
}

// globalkeys=1: during a run the team keys are hot keys of the main window
// (another window can't have them meanwhile), Windows' WM_HOTKEY takes a lap,
// and at STOP they are given back. A key another program holds is named on the
// notice line.
TEST_F(FrontEnd, TeamKeysAreHotKeysDuringARun) {
    HWND other = CreateWindowExA(0, "STATIC", "another program", WS_POPUP, 0, 0, 10, 10, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(other);
    ASSERT_TRUE(RegisterHotKey(other, 7, 0, 'C')); // team 3's key, held elsewhere
    Open(ConfigText("globalkeys=1\n"));
    Click(IDC_START);
    PumpMessages();
    EXPECT_FALSE(RegisterHotKey(other, 8, 0, 'A')) << "team 1's key is not taken";
    // Said on the notice line, not in a box that would take the keys.
    EXPECT_TRUE(boxes.empty());
    const std::string notice = Text(Item(IDC_NOTICE));
    EXPECT_NE(notice.find("so they take no laps in Zentrel: C."), std::string::npos) << notice;
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_NOTICE_CLEAR)));
    // Windows' message for team 2's key: its hot keys come after team 1's two
    // (with and without Shift).
    PostMessageA(dlg->Handle(), WM_HOTKEY, 3, MAKELPARAM(0, 'B'));
    PumpMessages();
    EXPECT_EQ(Count(0), "10");
    EXPECT_EQ(Count(1), "9");
    Click(IDC_START); // STOP
    EXPECT_TRUE(RegisterHotKey(other, 8, 0, 'A')) << "team 1's key was not given back";
    UnregisterHotKey(other, 8);
    UnregisterHotKey(other, 7);
    DestroyWindow(other);
}

// Pointing at a team's row shows what the session tells of the team's input,
// asked for when the tip shows (here: the main window's tips asked for it).
TEST_F(FrontEnd, TeamRowsTellOfTheirInput) {
    Open(ConfigText("gpi2=nowhere\n"));
    struct Find {
        HWND owner, tips = nullptr;
    } find{dlg->Handle()};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM data) -> BOOL {
            auto* f = reinterpret_cast<Find*>(data);
            char name[64] = "";
            GetClassNameA(hwnd, name, sizeof name);
            if (GetWindow(hwnd, GW_OWNER) == f->owner && lstrcmpiA(name, TOOLTIPS_CLASSA) == 0) {
                f->tips = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&find));
    ASSERT_TRUE(find.tips) << "no tips for the team rows";
    const auto tipOf = [&](int id) {
        char text[1024] = "";
        TOOLINFOA tip{};
        tip.cbSize = sizeof tip;
        tip.hwnd = dlg->Handle();
        tip.uId = static_cast<UINT_PTR>(id);
        tip.lpszText = text;
        SendMessageA(find.tips, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&tip));
        return std::string(text);
    };
    EXPECT_EQ(tipOf(IDC_EDIT_FIRST), "No GPI line");
    EXPECT_EQ(tipOf(IDC_PLUS_FIRST + 1).rfind("gpi2=nowhere: can't be opened", 0), 0u)
        << tipOf(IDC_PLUS_FIRST + 1);
}

TEST_F(FrontEnd, GpiEventsCountWithTheGuard) {
    auto line = gpi.AddLine("lane");
    Open(ConfigText("gpi1=lane\nonclose1=1\n"));
    line->second = 3; // the state at START never counts
    Click(IDC_START);
    line->second = 4;
    now += 300;
    dlg->Session().OnTimer(SessionTimer::Poll);
    EXPECT_EQ(Count(0), "9");
    line->second = 5; // within 200 ms of the last: a bounce
    now += 100;
    dlg->Session().OnTimer(SessionTimer::Poll);
    EXPECT_EQ(Count(0), "9");
    // The real timer 101 polls too.
    line->second = 6;
    now += 300;
    EXPECT_TRUE(Eventually([&] { return Count(0) == "8"; }));
}

// A network lap is counted as it arrives, through the message loop: with the
// poll timer killed, the lap still reaches the count.
TEST_F(FrontEnd, NetworkLapsCountWithoutAPoll) {
    SetGpiManagerFactory(nullptr); // the platform's own lines, udp among them
    const uint16_t port = FreeLoopbackPort(SOCK_DGRAM);
    ASSERT_NE(port, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    Open(ConfigText("gpi1=udp:" + std::to_string(port) + "/lane1\n"));
    Click(IDC_START);
    dlg->StopTimer(SessionTimer::Poll);
    Sleep(250); // past the guard of START
    const SOCKET sender = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_EQ(sendto(sender, "lane1", 5, 0, reinterpret_cast<sockaddr*>(&address), sizeof address),
              5);
    closesocket(sender);
    EXPECT_TRUE(Eventually([&] { return Count(0) == "9"; })) << Count(0);
}

TEST_F(FrontEnd, SettingsDialogChangesTheNextRun) {
    gpi.listing = {{0, std::string("lane1")},
                   {0, std::nullopt},
                   {0, std::string("lane2")},
                   {1, std::string("hidden")}};
    Open(ConfigText());
    {
        CSettingsDlg settings(dlg.get());
        settings.m_teamCount = 4;
        settings.m_loopCount = 10;
        ASSERT_TRUE(settings.Create(dlg->Handle()));
        EXPECT_EQ(SendMessageA(settings.Item(IDC_TEAM_COMBO), CB_GETCURSEL, 0, 0), 3);
        EXPECT_EQ(SendMessageA(settings.Item(IDC_TEAM_COMBO), CB_GETCOUNT, 0, 0), 6);
        EXPECT_EQ(Text(settings.Item(IDC_LOOP_EDIT)), "10");
        EXPECT_EQ(Text(settings.Item(IDC_GPI_NAMES)), "lane1\r\n\r\nlane2\r\n");
        EXPECT_EQ(gpi.beginListArgs, std::vector<int32_t>{2});
        // Digits only in the loop box.
        EXPECT_TRUE(GetWindowLongPtrA(settings.Item(IDC_LOOP_EDIT), GWL_STYLE) & ES_NUMBER);
    }
    // Through the "..." button and the dialog's own modal loop: choose 2 teams
    // and 12 laps, then OK.
    g_settingsTeams = 2;
    g_settingsLoops = 12;
    SetTimer(nullptr, 0, 20, &ChooseTeamsAndLaps);
    Click(IDC_SETTINGS);
    EXPECT_EQ(dlg->Session().Config().teamCount, 2);
    EXPECT_EQ(dlg->Session().Config().loopCount, 12);
    EXPECT_TRUE(IsWindowEnabled(dlg->Handle())) << "the owner is enabled again";
    Click(IDC_START);
    EXPECT_TRUE(RowEnabled(1));
    EXPECT_FALSE(RowEnabled(2));
    EXPECT_EQ(Count(1), "12");
}

// Enter on a focused button presses it: START between runs starts a run (it
// does not end the program), STOP ends it.
TEST_F(FrontEnd, EnterPressesTheFocusedButton) {
    Open(ConfigText());
    SetFocus(Item(IDC_START));
    Key(Item(IDC_START), VK_RETURN);
    EXPECT_FALSE(dlg->Ended());
    EXPECT_TRUE(dlg->Session().Run().Running());
    EXPECT_EQ(Text(Item(IDC_START)), "STOP");
    SetFocus(Item(IDC_MINUS_FIRST + 2));
    Key(Item(IDC_MINUS_FIRST + 2), VK_RETURN);
    EXPECT_EQ(Count(2), "9");
    SetFocus(Item(IDC_START));
    Key(Item(IDC_START), VK_RETURN);
    EXPECT_FALSE(dlg->Session().Run().Running());
    EXPECT_FALSE(dlg->Ended());
}

TEST_F(FrontEnd, StartUpFailuresAreShown) {
    // No config.ini.
    Open("");
    ASSERT_TRUE(dlg->Ended());
    EXPECT_TRUE(dlg->Session().StartFailed()); // the exit code is 1
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Zentrel config file");
    EXPECT_EQ(boxes[0].text.rfind("Can't open config file '", 0), 0u) << boxes[0].text;
    EXPECT_EQ(boxes[0].icon, MessageIcon::Error);
    dlg.reset();
    boxes.clear();

    // A GPI line that can't be opened: the program runs and says which.
    Open(ConfigText("gpi2=nowhere\n"));
    ASSERT_FALSE(dlg->Ended());
    EXPECT_FALSE(dlg->Session().StartFailed());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Zentrel GPI lines");
    EXPECT_NE(boxes[0].text.find("gpi2=nowhere"), std::string::npos) << boxes[0].text;

    // A second copy for the same config.ini ends at once.
    boxes.clear();
    CZentrelDlg second(dir.ExecutablePath());
    ASSERT_TRUE(second.Create(nullptr));
    EXPECT_TRUE(second.Ended());
    EXPECT_TRUE(second.Session().StartFailed());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Zentrel");
    EXPECT_EQ(boxes[0].text.rfind("Zentrel is already running with this config file (process " +
                                      std::to_string(GetCurrentProcessId()) + ")",
                                  0),
              0u)
        << boxes[0].text;
}

// A file the program starts with but that has a line it drops: the findings
// come in a box once, and not again for the same findings.
TEST_F(FrontEnd, StartUpFindingsComeOnce) {
    const std::string state = dir.Path() + "\\state";
    const char* before = std::getenv("LOCALAPPDATA");
    const std::string saved = before ? before : "";
    SetEnvironmentVariableA("LOCALAPPDATA", state.c_str());
    _putenv_s("LOCALAPPDATA", state.c_str());
    const std::string config = ConfigText("Loop=3\n");
    for (int start = 0; start < 2; ++start) {
        boxes.clear();
        Open(config);
        ASSERT_FALSE(dlg->Ended());
        ASSERT_EQ(dlg->Session().Notes().Notes().size(), 1u);
        EXPECT_EQ(dlg->Session().Notes().Notes()[0],
                  "line 25 (Loop=3): ignored: keys are case-sensitive, write \"loop=\"");
        if (start == 0) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].caption, "Zentrel config file");
            EXPECT_EQ(boxes[0].icon, MessageIcon::Warning);
            EXPECT_NE(boxes[0].text.find("- line 25 (Loop=3): ignored"), std::string::npos)
                << boxes[0].text;
        } else {
            EXPECT_TRUE(boxes.empty()) << boxes[0].text;
        }
        app.m_keyTarget = nullptr;
        dlg.reset();
        PumpMessages();
    }
    SetEnvironmentVariableA("LOCALAPPDATA", saved.c_str());
    _putenv_s("LOCALAPPDATA", saved.c_str());
}

TEST_F(FrontEnd, JournalKeepsARunThatWasNotEndedAndResumesIt) {
    const std::string config = ConfigText("journal=run.sqlite\n");
    Open(config);
    ASSERT_TRUE(boxes.empty()) << boxes[0].text;
    Click(IDC_START);
    Click(IDC_MINUS_FIRST + 0);
    Click(IDC_MINUS_FIRST + 0);
    Key(dlg->Handle(), 'C');
    PumpMessages(); // the turn ends: what it counted is committed
    {
        RunJournal reader;
        std::string why;
        ASSERT_TRUE(reader.OpenForReading(dir.Path() + "/run.sqlite", &why)) << why;
        const std::optional<int64_t> run = reader.LastRunId();
        ASSERT_TRUE(run);
        const std::vector<JournalEvent> events = reader.Events(*run);
        ASSERT_EQ(events.size(), 3u);
        EXPECT_EQ(events[0].source, "button");
        EXPECT_EQ(events[2].source, "key 67");
        EXPECT_EQ(events[2].count, 9);
    }
    // Windows ends the session during the run; the next start offers it.
    SendMessageA(dlg->Handle(), WM_ENDSESSION, TRUE, 0);
    app.m_keyTarget = nullptr;
    dlg.reset();
    std::vector<ShownMessage> asked;
    SetQuestionHandler([&asked](const ShownMessage& m) {
        asked.push_back(m);
        return true;
    });
    Open(config);
    SetQuestionHandler(nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption, "Zentrel journal");
    EXPECT_NE(asked[0].text.find("Team 1: 8\nTeam 2: 10\nTeam 3: 9"), std::string::npos)
        << asked[0].text;
    EXPECT_TRUE(dlg->Session().Run().Running());
    EXPECT_EQ(Text(Item(IDC_START)), "STOP");
    EXPECT_EQ(Count(0), "8");
    EXPECT_EQ(Count(2), "9");
    int lit = 0;
    for (int i = 0; i < BOARD_WIDTH * BOARD_HEIGHT; ++i)
        lit += (dlg->Board().Picture().Pixels()[i] & 0xFFFFFF) != 0;
    EXPECT_GT(lit, 100) << "the resumed counts are not on the board";
    Click(IDC_START);
}

// What the .rc file gives the program besides its dialogs: the version record,
// the manifest's DPI awareness, the icon and the string table.
// The operator scenarios on the Win32 front end: its controls, keys through
// the message loop, the settings dialog's own modal loop and the boxes.
class Win32Driver : public ScenarioDriver, public FrontEnd {
public:
    Win32Driver() { FrontEnd::SetUp(); }
    ~Win32Driver() override {
        FrontEnd::TearDown();
        SetQuestionHandler(nullptr);
    }
    void TestBody() override {}

    void Open(const std::string& config) override {
        for (int i = 1; i <= 6; ++i)
            gpi.AddLine("line" + std::to_string(i));
        m_config = config;
        FrontEnd::Open(config);
    }

    // A button as the mouse presses it: not while it is disabled; a push
    // button takes the focus as it is pressed.
    void Click(ButtonKind button, int team) override {
        const int id = button == StartButton       ? IDC_START
                       : button == MinusButton     ? IDC_MINUS_FIRST + team
                       : button == PlusButton      ? IDC_PLUS_FIRST + team
                       : button == CountHeldButton ? IDC_COUNT_HELD_FIRST + team
                                                   : IDC_DROP_HELD_FIRST + team;
        if (!IsWindowEnabled(Item(id)) || !IsWindowVisible(Item(id)))
            return;
        SetFocus(Item(id));
        FrontEnd::Click(id);
    }
    // Down and up, to the control that has the focus (a button is pressed by
    // Space as the key comes up).
    void Key(int code) override {
        HWND focus = GetFocus();
        HWND to = focus && (focus == dlg->Handle() || IsChild(dlg->Handle(), focus))
                      ? focus
                      : dlg->Handle();
        FrontEnd::Key(to, static_cast<WPARAM>(code));
        if (IsWindow(to))
            FrontEnd::Key(to, static_cast<WPARAM>(code), WM_KEYUP);
    }
    void SecondCopy() override {
        const size_t before = boxes.size();
        {
            CZentrelDlg copy(dir.ExecutablePath());
            EXPECT_TRUE(copy.Create(nullptr));
            EXPECT_TRUE(copy.Ended());
        }
        PumpMessages();
        // Its box is the one for a copy that found another running.
        for (size_t i = before; i < boxes.size(); ++i)
            m_polite = m_polite && boxes[i].owner == nullptr;
    }
    void Later(int ms) override { now += static_cast<uint32_t>(ms); }
    void Pulse(int team) override {
        now += 300;
        ++gpi.lines["line" + std::to_string(team + 1)]->second;
        dlg->Session().OnTimer(SessionTimer::Poll);
    }
    void EnterOnStart() override {
        SetFocus(Item(IDC_START));
        FrontEnd::Key(Item(IDC_START), VK_RETURN);
    }
    void CloseWindow() override { SendMessageA(dlg->Handle(), WM_CLOSE, 0, 0); }
    void Settings(int teams, int laps) override {
        g_settingsTeams = teams;
        g_settingsLoops = laps;
        SetTimer(nullptr, 0, 20, &ChooseTeamsAndLaps);
        FrontEnd::Click(IDC_SETTINGS);
    }
    void Restart(bool resume) override {
        app.m_keyTarget = nullptr;
        dlg.reset();
        PumpMessages();
        SetQuestionHandler([resume](const ShownMessage&) { return resume; });
        FrontEnd::Open(m_config);
    }
    void Settle() override { PumpMessages(); }

    ScenarioOutcome Observe() override {
        ScenarioOutcome seen;
        seen.ended = dlg->Ended();
        seen.startText = Text(Item(IDC_START));
        seen.running = seen.startText == "STOP";
        for (int i = 0; i < 6; ++i) {
            seen.counts[i] = Count(i);
            seen.rowsEnabled[i] = RowEnabled(i);
            seen.held[i] = IsWindowVisible(Item(IDC_COUNT_HELD_FIRST + i)) &&
                           IsWindowVisible(Item(IDC_DROP_HELD_FIRST + i)) &&
                           !IsWindowVisible(Item(IDC_MINUS_FIRST + i));
        }
        for (const ShownMessage& box : boxes)
            if (!box.question &&
                (box.caption != "Zentrel config file" || box.icon != MessageIcon::Warning))
                seen.boxCaptions.push_back(box.caption);
        seen.notice = !Text(Item(IDC_NOTICE)).empty();
        seen.secondCopyPolite = m_polite;
        return seen;
    }

private:
    std::string m_config;
    bool m_polite = true;
};

class Win32OperatorScenario : public ::testing::TestWithParam<OperatorScenario> {};

TEST_P(Win32OperatorScenario, OnTheWin32FrontEnd) {
    Win32Driver driver;
    PlayScenario(driver, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Win32, Win32OperatorScenario, ::testing::ValuesIn(OperatorScenarios()),
                         [](const ::testing::TestParamInfo<OperatorScenario>& info) {
                             return std::string(info.param.name);
                         });

TEST(Resources, VersionManifestIconAndStrings) {
    char path[MAX_PATH * 4] = "";
    GetModuleFileNameA(nullptr, path, sizeof path);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> data(size);
    ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, data.data()));
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &length));
    EXPECT_EQ(HIWORD(info->dwFileVersionMS), 1);
    EXPECT_EQ(LOWORD(info->dwFileVersionMS), 0);
    EXPECT_EQ(HIWORD(info->dwFileVersionLS), 0);
    EXPECT_EQ(LOWORD(info->dwFileVersionLS), 4);
    // Positions and sizes in config.ini are physical pixels.
    EXPECT_TRUE(IsProcessDPIAware());
    EXPECT_TRUE(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME)));
    char text[64] = "";
    EXPECT_GT(LoadStringA(GetModuleHandleA(nullptr), IDS_ABOUTBOX, text, sizeof text), 0);
    EXPECT_STREQ(text, "&About Zentrel...");
}

} // namespace
