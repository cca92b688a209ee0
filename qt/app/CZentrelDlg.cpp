#include "CZentrelDlg.h"

#include "BoardLayout.h"
#include "BoardWindowName.h"
#include "qt/app/CAboutDlg.h"
#include "qt/settings/CSettingsDlg.h"
#include "qt/app/LockFolder.h"
#include "qt/ui/MessageBox.h"
#include "QtBoardText.h"
#include "Resources.h"
#include "ScreenFit.h"
#include "StationLinks.h"
#include "SystemMenu.h"
#include "TopmostWindows.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QImage>
#include <QPainter>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolTip>
#include <QMenu>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <utility>

namespace {
// X11 window coordinates are 16-bit: a larger position would wrap back onto the
// screen. Kept inside them, a window meant to be far off every screen stays there.
int WindowCoordinate(int32_t value) {
    return std::clamp<int32_t>(value, -32768, 32767);
}

std::string ProgramPath(std::string given) {
    if (given.empty())
        given = QCoreApplication::applicationFilePath().toLocal8Bit().toStdString();
    return given;
}

QString Local(const std::string& text) {
    return QString::fromLocal8Bit(text.c_str());
}
} // namespace

CZentrelDlg::CZentrelDlg(std::string executablePath)
    : m_icon(ApplicationIcon()), m_session(*this, ProgramPath(std::move(executablePath))) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    for (int i = 0; i < SESSION_TIMER_COUNT; ++i) {
        const SessionTimer timer = static_cast<SessionTimer>(i);
        m_timers[i].setTimerType(Qt::PreciseTimer);
        connect(&m_timers[i], &QTimer::timeout, this, [this, timer] { m_session.OnTimer(timer); });
    }
}

// The controls are laid out when first needed, once the board is on the screen:
// laying them out loads the fonts.
const ControlMap& CZentrelDlg::Controls() const {
    if (!m_controlsBuilt) {
        m_controlsBuilt = true;
        const_cast<CZentrelDlg*>(this)->BuildControls();
    }
    return m_controls;
}

bool CZentrelDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const QVariant team = watched->property("zentrelTeam");
        if (team.isValid()) {
            const auto* help = static_cast<QHelpEvent*>(event);
            QToolTip::showText(help->globalPos(), Local(m_session.TeamLineText(team.toInt())),
                               qobject_cast<QWidget*>(watched));
            return true;
        }
        // The notice line's tip lists the run's notices.
        if (watched == Controls().Control(IDC_NOTICE)) {
            const std::string list = m_session.NoticesText();
            const auto* help = static_cast<QHelpEvent*>(event);
            if (list.empty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), Local(list), qobject_cast<QWidget*>(watched));
            return true;
        }
    }
    return TemplateDialog::eventFilter(watched, event);
}

void CZentrelDlg::BuildControls() {
    m_controls = BuildDialog(this, MainDialogTemplate());
    for (int i = 0; i < 6; ++i) {
        connect(m_controls.As<QPushButton>(IDC_MINUS_FIRST + i), &QPushButton::clicked, this,
                [this, i] { m_session.TakeLap(i); });
        connect(m_controls.As<QPushButton>(IDC_PLUS_FIRST + i), &QPushButton::clicked, this,
                [this, i] { m_session.GiveLapBack(i); });
        // A held lap's decision: clicked, never focused, so that the team
        // keys stay with the window.
        for (const bool count : {true, false}) {
            auto* decide = m_controls.As<QPushButton>(
                (count ? IDC_COUNT_HELD_FIRST : IDC_DROP_HELD_FIRST) + i);
            decide->setFocusPolicy(Qt::NoFocus);
            connect(decide, &QPushButton::clicked, this,
                    [this, i, count] { m_session.DecideHeldLap(i, count); });
        }
        // Pointing at a team's row tells of its input, as it is at that moment.
        for (int id : {IDC_EDIT_FIRST + i, IDC_MINUS_FIRST + i, IDC_PLUS_FIRST + i}) {
            m_controls.Control(id)->setProperty("zentrelTeam", i);
            m_controls.Control(id)->installEventFilter(this);
        }
    }
    connect(m_controls.As<QPushButton>(IDC_START), &QPushButton::clicked, this,
            [this] { m_session.ToggleRun(); });
    connect(m_controls.As<QPushButton>(IDC_SETTINGS), &QPushButton::clicked, this,
            [this] { m_session.OpenSettings(); });
    auto* notice = m_controls.As<QLabel>(IDC_NOTICE);
    notice->setTextFormat(Qt::PlainText);
    notice->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    notice->setAutoFillBackground(true);
    notice->installEventFilter(this);
    auto* clear = m_controls.As<QPushButton>(IDC_NOTICE_CLEAR);
    // Clicked, never focused: the team keys stay with the window.
    clear->setFocusPolicy(Qt::NoFocus);
    clear->setEnabled(false);
    connect(clear, &QPushButton::clicked, this, [this] { m_session.ClearNotices(); });
}

CZentrelDlg::~CZentrelDlg() {
    for (QTimer& timer : m_timers)
        timer.stop();
    m_session.Shutdown();
    // The windows go after the session that owns what they show.
    m_board.ReleaseBoard();
    KeepActiveWindowAbove(false);
    // Child controls next; the mirrors and then the board go with the members.
    const QObjectList kids = children();
    for (QObject* child : kids)
        if (child->isWidgetType())
            delete child;
    UnregisterTopmost(&m_board);
    for (CCopyWnd& mirror : m_mirrors)
        UnregisterTopmost(&mirror);
}

int CZentrelDlg::DoModal() {
    OnInitDialog();
    if (m_ended)
        return Rejected;
    Controls();
    return exec();
}

bool CZentrelDlg::OnInitDialog() {
    m_firstPaintDone = false;
    if (!m_session.Start())
        return false;
    const QString about = LoadStringResource(IDS_ABOUTBOX);
    if (!about.isEmpty())
        AddSystemMenuItem(this, about, IDM_ABOUTBOX);
    if (!SystemMenuIsContextMenu())
        AddSystemMenuItem(this, QString::fromLatin1(STATION_LINKS_MENU_TEXT), IDM_STATIONS);
    setWindowIcon(m_icon);
    return true;
}

void CZentrelDlg::EndWindow() {
    m_ended = true;
    if (isVisible())
        QDialog::done(Rejected);
}

// A logout, a shutdown or kill: the run is kept open in the journal, on the
// disk, for the next start to offer.
void CZentrelDlg::OnTerminate() {
    m_session.SaveForExit();
    EndWindow();
    QCoreApplication::exit(0);
}

void CZentrelDlg::accept() {
    if (m_session.MayClose())
        QDialog::accept();
}

void CZentrelDlg::reject() {
    if (m_session.MayClose())
        QDialog::reject();
}

void CZentrelDlg::contextMenuEvent(QContextMenuEvent* event) {
    const QString text = LoadStringResource(IDS_ABOUTBOX);
    if (!SystemMenuIsContextMenu() || text.isEmpty()) {
        QDialog::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    // About stays the menu's first item, as it always was.
    menu.addAction(text, this, [this] { OnSysCommand(IDM_ABOUTBOX); });
    menu.addAction(QString::fromLatin1(STATION_LINKS_MENU_TEXT), this,
                   [this] { ShowStationLinks(); });
    menu.exec(event->globalPos());
}

bool CZentrelDlg::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    int command = 0;
    if (TakeSystemMenuCommand(eventType, message, &command) &&
        ((command & 0xFFF0) == IDM_ABOUTBOX || (command & 0xFFF0) == IDM_STATIONS)) {
        if ((command & 0xFFF0) == IDM_STATIONS)
            ShowStationLinks();
        else
            OnSysCommand(command);
        *result = 0;
        return true;
    }
    // Every other window menu command gets the platform's default handling.
    return QDialog::nativeEvent(eventType, message, result);
}

void CZentrelDlg::OnSysCommand(int command) {
    if ((command & 0xFFF0) != IDM_ABOUTBOX)
        return;
    CAboutDlg about(this);
    about.exec();
    activateWindow();
}

void CZentrelDlg::ShowStationLinks() {
    if (m_stationLinks) {
        m_stationLinks->show();
        m_stationLinks->raise();
        return;
    }
    // A window of its own beside the main window, shown without taking the
    // focus: during a run the team keys must stay where they count.
    auto* window =
        new QWidget(this, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setWindowTitle(QString::fromLatin1(STATION_LINKS_TITLE));
    window->setObjectName("zentrel-station-links");
    window->setStyleSheet("background: white; color: black;");
    auto* grid = new QGridLayout(window);
    std::string note;
    const std::vector<ZentrelSession::StationLinkShown> links = m_session.StationLinks(&note);
    int row = 0;
    if (!note.empty()) {
        auto* told = new QLabel(QString::fromStdString(note), window);
        told->setWordWrap(true);
        grid->addWidget(told, row++, 0, 1, std::max<int>(1, static_cast<int>(links.size())));
    }
    const int MODULE_PX = 5, QUIET = 4;
    for (size_t i = 0; i < links.size(); ++i) {
        const ZentrelSession::StationLinkShown& link = links[i];
        const int column = static_cast<int>(i % 4), base = row + static_cast<int>(i / 4) * 3;
        grid->addWidget(new QLabel(QString::fromStdString(link.title), window), base, column);
        auto* code = new QLabel(window);
        code->setObjectName(QString("zentrel-station-code-%1").arg(i + 1));
        const int size = static_cast<int>(link.modules.size());
        if (size > 0) {
            QImage image((size + 2 * QUIET) * MODULE_PX, (size + 2 * QUIET) * MODULE_PX,
                         QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    if (link.modules[y][x] == '#')
                        painter.fillRect((x + QUIET) * MODULE_PX, (y + QUIET) * MODULE_PX,
                                         MODULE_PX, MODULE_PX, Qt::black);
            painter.end();
            code->setPixmap(QPixmap::fromImage(image));
        }
        grid->addWidget(code, base + 1, column);
        auto* text = new QLabel(QString::fromStdString(link.link), window);
        text->setObjectName(QString("zentrel-station-link-%1").arg(i + 1));
        text->setTextFormat(Qt::PlainText);
        grid->addWidget(text, base + 2, column);
    }
    m_stationLinks = window;
    window->show();
}

void CZentrelDlg::paintEvent(QPaintEvent* event) {
    if (!m_firstPaintDone) {
        m_firstPaintDone = true;
        // Not inside the paint itself: the session may show a modal box.
        QTimer::singleShot(0, this, [this] { m_session.WindowShown(); });
    }
    QDialog::paintEvent(event);
}

bool CZentrelDlg::HandleKeyDown(int32_t code) {
    return m_session.KeyDown(code, !m_keyCodeRequest.isNull());
}

void CZentrelDlg::RequestKeyCode(QWidget* window) {
    m_keyCodeRequest = window;
}

void CZentrelDlg::CancelKeyCode(QWidget* window) {
    if (m_keyCodeRequest == window)
        m_keyCodeRequest = nullptr;
}

void CZentrelDlg::ShowKeyCode(const std::string& text, const std::string& caption) {
    QWidget* window = m_keyCodeRequest;
    m_keyCodeRequest = nullptr;
    if (window) {
        window->activateWindow();
        window->setFocus();
    }
    ShowMessageBox(window, Local(text), Local(caption));
}

// A count's text is laid out once per turn of the event loop: the first change
// of a turn shows at once, the rest of a burst (keys come many to a turn) at
// the turn's end.
void CZentrelDlg::ShowCount(int team, int32_t count) {
    m_countsDue[team] = count;
    if (m_countsPosted)
        return;
    // Like the board: a count after a quiet moment is shown at once, the ones
    // that follow it closely together once the interval is over.
    const qint64 since =
        m_countsShown.isValid() ? m_countsShown.elapsed() : CPaintWnd::REPAINT_INTERVAL_MS;
    if (since >= CPaintWnd::REPAINT_INTERVAL_MS) {
        ShowDueCounts();
        return;
    }
    m_countsPosted = true;
    QTimer::singleShot(static_cast<int>(CPaintWnd::REPAINT_INTERVAL_MS - since), Qt::PreciseTimer,
                       this, [this] {
                           m_countsPosted = false;
                           ShowDueCounts();
                       });
}

void CZentrelDlg::ShowDueCounts() {
    for (int team = 0; team < 6; ++team)
        if (const std::optional<int32_t> due = std::exchange(m_countsDue[team], std::nullopt))
            Controls().As<QLineEdit>(IDC_EDIT_FIRST + team)->setText(QString::number(*due));
    m_countsShown.start();
}

std::vector<std::string> CZentrelDlg::GrabTeamKeys(const std::vector<int32_t>& codes) {
    if (!m_backgroundKeys)
        m_backgroundKeys = std::make_unique<BackgroundKeys>(
            [this](int32_t code) { m_session.KeyDown(code, false); });
    return m_backgroundKeys->Grab(codes);
}

void CZentrelDlg::ReleaseTeamKeys() {
    if (m_backgroundKeys)
        m_backgroundKeys->Release();
}

void CZentrelDlg::EnableRow(int team, bool enabled) {
    for (int id : {IDC_EDIT_FIRST + team, IDC_MINUS_FIRST + team, IDC_PLUS_FIRST + team})
        Controls().Control(id)->setEnabled(enabled);
}

void CZentrelDlg::ShowHeldLap(int team, bool held) {
    Controls().Control(IDC_MINUS_FIRST + team)->setVisible(!held);
    Controls().Control(IDC_COUNT_HELD_FIRST + team)->setVisible(held);
    Controls().Control(IDC_DROP_HELD_FIRST + team)->setVisible(held);
}

void CZentrelDlg::ShowRunState(bool running, const std::string& startText) {
    auto* start = Controls().As<QPushButton>(IDC_START);
    start->setText(Local(startText));
    Controls().Control(IDC_SETTINGS)->setEnabled(!running);
    // During a run START/STOP takes no keyboard focus (a click on it still
    // ends the run): Enter or Space must never end a run by accident.
    start->setFocusPolicy(running ? Qt::NoFocus : Qt::StrongFocus);
    if (running && start->hasFocus())
        start->clearFocus();
    // After the run the keyboard that had nowhere to go is START's again (not
    // the window's OK, which would end the program).
    const QWidget* focus = QApplication::focusWidget();
    if (!running && isActiveWindow() && (!focus || focus == this || !focus->isEnabled()))
        start->setFocus(Qt::OtherFocusReason);
}

void CZentrelDlg::ShowNotice(const NoticeLine& notice) {
    auto* line = Controls().As<QLabel>(IDC_NOTICE);
    line->setText(
        line->fontMetrics().elidedText(Local(notice.Text()), Qt::ElideRight, line->width() - 4));
    QPalette palette = this->palette();
    if (!notice.Empty()) {
        const auto rgb = [](Colour c) {
            return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        };
        palette.setColor(QPalette::Window, rgb(notice.Background()));
        palette.setColor(QPalette::WindowText, rgb(notice.Foreground()));
    }
    line->setPalette(palette);
    line->setAutoFillBackground(!notice.Empty());
    Controls().Control(IDC_NOTICE_CLEAR)->setEnabled(!notice.Empty());
}

void CZentrelDlg::ShowTitle(const std::string& title) {
    setWindowTitle(Local(title));
}

bool CZentrelDlg::CreateBoardWindows(const AppConfig& config,
                                     const std::vector<MirrorPlan>& mirrors, BoardOutput& board,
                                     std::string*) {
    m_board.setGeometry(WindowCoordinate(config.boardLeft), WindowCoordinate(config.boardTop),
                        BOARD_WIDTH, BOARD_HEIGHT);
    RegisterTopmost(&m_board);
    m_board.SetOutput(&board);
    NameBoardWindow(&m_board, "zentrel-board");
    m_board.show();
    std::vector<QRect> screens;
    for (const PixelRect& screen : Screens())
        screens.emplace_back(screen.x, screen.y, screen.width, screen.height);
    for (const MirrorPlan& plan : mirrors) {
        CCopyWnd& mirror = m_mirrors[plan.index];
        const QRect whole(WindowCoordinate(plan.x), WindowCoordinate(plan.y),
                          static_cast<int>(plan.width), static_cast<int>(plan.height));
        const QRect window = plan.width > 0 ? MirrorWindowRect(whole, screens) : whole;
        mirror.setGeometry(window);
        mirror.SetEnlargement(static_cast<int>(plan.width / BOARD_WIDTH),
                              window.topLeft() - whole.topLeft());
        mirror.SetSource(&m_board);
        RegisterTopmost(&mirror);
        // An empty mirror is kept and registered, but there is nothing to map.
        if (plan.width > 0 && plan.height > 0) {
            NameBoardWindow(&mirror, "zentrel-mirror");
            mirror.show();
        }
        m_board.SetMirror(plan.index, &mirror);
    }
    // On the screen now, before the main window's controls are laid out.
    ShowBoardWindowsNow();
    return true;
}

std::unique_ptr<BoardTextPainter> CZentrelDlg::BoardText(const std::string& face, bool bold,
                                                         std::string*) {
    return std::make_unique<QtBoardText>(Local(face), bold);
}

// The board and mirror windows stay on top: the main window (and so the dialogs
// and boxes it opens over itself) goes where they do not hide it. Where the
// screens leave no room, whichever window of the program has the focus is kept
// above them instead.
void CZentrelDlg::PlaceClearOfBoards() {
    std::vector<QRect> avoid, screens;
    if (m_board.isVisible())
        avoid.push_back(m_board.frameGeometry());
    for (CCopyWnd& mirror : m_mirrors)
        if (mirror.isVisible() && !mirror.size().isEmpty())
            avoid.push_back(mirror.frameGeometry());
    for (const QScreen* screen : QGuiApplication::screens())
        screens.push_back(screen->availableGeometry());
    const std::optional<QPoint> place = ClearPlace(frameGeometry(), avoid, screens);
    KeepActiveWindowAbove(!place);
    if (!place) {
        raise();
        return;
    }
    if (*place != frameGeometry().topLeft())
        move(*place);
}

void CZentrelDlg::ShowBox(const std::string& text, const std::string& caption, MessageIcon icon) {
    ShowMessageBox(this, Local(text), Local(caption), icon);
}

void CZentrelDlg::ShowBoxBesideOthers(const std::string& text, const std::string& caption,
                                      MessageIcon icon) {
    ShowMessageBoxBesideOthers(Local(text), Local(caption), icon, BoardWindowsOnDisplay());
}

bool CZentrelDlg::Ask(const std::string& question, const std::string& caption) {
    return AskQuestion(this, Local(question), Local(caption));
}

bool CZentrelDlg::EditSettings(int32_t* teams, int32_t* loops) {
    CSettingsDlg settings(this, this);
    settings.m_teamCount = *teams;
    settings.m_loopCount = *loops;
    const bool taken = settings.DoModal() == Accepted;
    if (taken) {
        *teams = settings.m_teamCount;
        *loops = settings.m_loopCount;
    }
    CancelKeyCode(&settings);
    activateWindow();
    return taken;
}

void CZentrelDlg::RunLater(std::function<void()> task) {
    QTimer::singleShot(0, this, std::move(task));
}

bool CZentrelDlg::WakeForLines() {
    return QMetaObject::invokeMethod(
        this, [this] { m_session.LinesArrived(); }, Qt::QueuedConnection);
}

bool CZentrelDlg::StartTimer(SessionTimer timer, unsigned milliseconds, std::string* why) {
    QTimer& t = m_timers[static_cast<size_t>(timer)];
    t.start(static_cast<int>(milliseconds));
    if (!t.isActive())
        *why = "the system gave no timer";
    return t.isActive();
}

void CZentrelDlg::StopTimer(SessionTimer timer) {
    m_timers[static_cast<size_t>(timer)].stop();
}

std::string CZentrelDlg::InstanceLockFolder() {
    return ::InstanceLockFolder();
}

std::vector<PixelRect> CZentrelDlg::Screens() {
    std::vector<PixelRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect r = screen->geometry();
        screens.push_back({r.x(), r.y(), r.width(), r.height()});
    }
    return screens;
}
