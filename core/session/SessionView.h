#pragma once

#include "AppConfig.h"
#include "BoardOutput.h"
#include "BoardRaster.h"
#include "RunState.h"
#include "MessageIcon.h"
#include "MirrorPlan.h"
#include "NoticeList.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The timers a session runs on its window's event loop. Each front end keeps
// one platform timer per value, so a new timer is a new value here and its
// handling in ZentrelSession::OnTimer.
enum class SessionTimer {
    Poll,        // repeating: the GPI lines are read
    JournalSync, // the journal's committed events go to the disk (the session stops it)
    Flash,       // repeating: a flashing bell lap changes colour
    Watch,       // repeating during a run: the lines are looked at for quiet ones
    Count        // not a timer: how many there are
};
constexpr int SESSION_TIMER_COUNT = static_cast<int>(SessionTimer::Count);

// What a session needs of a front end, in four roles (each front end's main
// window plays all of them). The session decides; the front end only shows
// and passes the operator's input on. What fails says why in a
// `std::string* why` or `error`, never in a box of its own.

// The operator's window: the main window's controls, boxes and dialogs.
class OperatorWindow {
public:
    virtual ~OperatorWindow() = default;

    virtual void ShowCount(int team, int32_t count) = 0;
    // A team's count, - and + together.
    virtual void EnableRow(int team, bool enabled) = 0;
    // A doubtful lap is held on the team's row: its - gives way to "count it"
    // and "drop it" (ZentrelSession::DecideHeldLap) until none is held.
    virtual void ShowHeldLap(int team, bool held) = 0;
    // START/STOP shows `startText`; settings can be opened only between runs.
    virtual void ShowRunState(bool running, const std::string& startText) = 0;
    virtual void ShowTitle(const std::string& title) = 0;
    // The notice line of the main window (see NoticeLine); its list (a tip
    // when the pointer rests on it) comes from the session's NoticesText.
    virtual void ShowNotice(const NoticeLine& line) = 0;
    // The main window goes where the board and mirrors do not hide it, or is
    // kept above them where the screens leave no room.
    virtual void PlaceClearOfBoards() = 0;

    // Boxes and dialogs, modal, owned by the main window.
    virtual void ShowBox(const std::string& text, const std::string& caption, MessageIcon icon) = 0;
    // A box of a copy that found another copy running: clear of every board
    // and mirror on the screens (the other copy's too), and it leaves the
    // keyboard focus where it was, or gives it back when it is closed.
    virtual void ShowBoxBesideOthers(const std::string& text, const std::string& caption,
                                     MessageIcon icon) = 0;
    // Yes (the default) or No.
    virtual bool Ask(const std::string& question, const std::string& caption) = 0;
    // The settings dialog, filled with `teams` and `loops`; true when the
    // operator took new values.
    virtual bool EditSettings(int32_t* teams, int32_t* loops) = 0;
    // A key code asked for by a window (the settings dialog): shown there.
    virtual void ShowKeyCode(const std::string& text, const std::string& caption) = 0;
    // The main window ends (its modal loop returns).
    virtual void EndWindow() = 0;
};

// The board screens: the windows that show the session's BoardOutput.
class BoardWindows {
public:
    virtual ~BoardWindows() = default;

    // The board and mirror windows, made once the main window is up, showing
    // `board` and repainting what it says changed (they are its BoardScreens
    // until the board is closed). False with `error` filled when they can't
    // be made.
    virtual bool CreateBoardWindows(const AppConfig& config, const std::vector<MirrorPlan>& mirrors,
                                    BoardOutput& board, std::string* error) = 0;
    // The platform's painter of the board's numbers in `face` (the config's
    // text, in the system's encoding); null with `error` filled when there is
    // none.
    virtual std::unique_ptr<BoardTextPainter> BoardText(const std::string& face, bool bold,
                                                        std::string* error) = 0;
};

// The event loop of the user interface's thread.
class EventLoop {
public:
    virtual ~EventLoop() = default;

    // `task` runs on this thread once the events already queued are handled,
    // and before the next repaint.
    virtual void RunLater(std::function<void()> task) = 0;
    // Any thread: the session's LinesArrived runs soon on this thread (a
    // network line's event or a remote control request arrived). Many calls
    // may come as one. False when the wake could not be queued (then nothing
    // runs for this call).
    virtual bool WakeForLines() = 0;
    // One platform timer per SessionTimer value, calling the session's
    // OnTimer. False with `why` filled when the platform gave no timer.
    virtual bool StartTimer(SessionTimer timer, unsigned milliseconds, std::string* why) = 0;
    virtual void StopTimer(SessionTimer timer) = 0;
};

// The desktop the program runs on.
class Desktop {
public:
    virtual ~Desktop() = default;

    // Team keys that count while another program has the focus (globalkeys=1):
    // taken from the desktop for a run, their key-downs passed on as the
    // window's own. The names of the keys another program holds already (they
    // count only while this program has the focus).
    virtual std::vector<std::string> GrabTeamKeys(const std::vector<int32_t>& codes) = 0;
    virtual void ReleaseTeamKeys() = 0;
    // The folder for the lock that keeps one program per config file (see
    // InstanceLock).
    virtual std::string InstanceLockFolder() = 0;
    // The screens: one rectangle per monitor in desktop pixels (negative left
    // of or above the first).
    virtual std::vector<PixelRect> Screens() = 0;
};

// All four, as a front end's main window is.
class SessionView : public OperatorWindow, public BoardWindows, public EventLoop, public Desktop {};
