// Benchmarks of what a lap and a start cost, each case beside a reference
// measured in the same run, printed as a table of goal, value, reference and
// ratio after Google Benchmark's own report:
//   - the enlargement of the picture at scales 1..16 against memset of the same
//     bytes;
//   - drawing the counts for 1..6 teams against filling the picture;
//   - a whole lap (board and 9 mirrors at scale 4 and 8, every window painted)
//     against memset of all the windows' bytes;
//   - a burst of 10,000 team key-downs through the real main window against the
//     same key-downs to a plain window;
//   - start to the board's first paint, and peak memory, of the program against
//     a minimal Qt program showing one frameless window (each in a process of
//     its own, on the display the benchmark runs on);
//   - the web view's /state.json while 20 clients download the lap log of a
//     100,000-event run and read none of it, against no downloads, and the
//     memory those downloads hold.
#include "BoardPicture.h"
#include "qt/board/CCopyWnd.h"
#include "qt/board/CPaintWnd.h"
#include "qt/app/CZentrelApp.h"
#include "qt/app/CZentrelDlg.h"
#include "DisplayEnvironment.h"
#include "GpiPlatform.h"
#include "qt/ui/MessageBox.h"
#include "RunJournal.h"
#include "ZentrelSession.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

std::string g_self;    // this program, for the child processes
std::string g_workDir; // a config.ini for the program's own runs

const std::array<Colour, 6> kColours{0x4040FF, 0x40FF40, 0xFF8040, 0x40FFFF, 0xFF40FF, 0xFFFF40};
const std::array<int32_t, 6> kSizes{96, 80, 56, 48, 44, 44};

std::string ConfigText(const std::string& extra) {
    std::string text = "x0=0\ny0=0\nteam=6\nloop=1000000\nfont=Liberation Sans\nbold=1\n";
    for (int i = 1; i <= 6; ++i) {
        const std::string n = std::to_string(i);
        text += "size" + n + "=" + std::to_string(kSizes[i - 1]) + "\ncolor" + n + "=#FF8040\nkey" +
                n + "=" + std::to_string(64 + i) + "\n";
    }
    return text + extra;
}

void WriteConfig(const std::string& extra) {
    std::ofstream(g_workDir + "/config.ini") << ConfigText(extra);
}

// --- Enlargement ----------------------------------------------------------

void BM_Enlarge(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    BoardPicture picture;
    char error[1024];
    picture.InitBoard("Liberation Sans", true, kSizes, kColours, error);
    picture.DrawCounts(6, {99, 98, 97, 96, 95, 94});
    QImage out(BOARD_WIDTH * scale, BOARD_HEIGHT * scale, QImage::Format_RGB32);
    for (auto _ : state) {
        EnlargeInto(picture.Image(), scale, out.rect(), out.bits(), out.bytesPerLine());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * out.sizeInBytes());
}
BENCHMARK(BM_Enlarge)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(8)->Arg(16);

void BM_Memset(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    std::vector<uchar> out(size_t(BOARD_WIDTH) * scale * BOARD_HEIGHT * scale * 4);
    uchar value = 0;
    for (auto _ : state) {
        std::memset(out.data(), ++value, out.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(out.size()));
}
BENCHMARK(BM_Memset)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(8)->Arg(16);

// --- Drawing the counts ---------------------------------------------------

void BM_DrawCounts(benchmark::State& state) {
    BoardPicture picture;
    char error[1024];
    picture.InitBoard("Liberation Sans", true, kSizes, kColours, error);
    std::array<int32_t, 6> counts{99, 98, 97, 96, 95, 94};
    const int teams = static_cast<int>(state.range(0));
    for (auto _ : state) {
        picture.DrawCounts(teams, counts);
        counts[0] = counts[0] == 10 ? 99 : counts[0] - 1;
        benchmark::DoNotOptimize(picture.Image().constBits());
    }
}
BENCHMARK(BM_DrawCounts)->DenseRange(1, 6);

void BM_FillPicture(benchmark::State& state) {
    QImage image(BOARD_WIDTH, BOARD_HEIGHT, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::black);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_FillPicture);

// --- A whole lap ----------------------------------------------------------

// Board and nine mirrors of one scale, on the screen, all painted per lap.
struct Windows {
    CPaintWnd board;
    std::array<CCopyWnd, CONFIG_MIRRORS> mirrors;
    explicit Windows(int scale) {
        char error[1024];
        board.InitBoard("Liberation Sans", true, kSizes, kColours, error);
        board.setGeometry(0, 0, BOARD_WIDTH, BOARD_HEIGHT);
        board.show();
        for (int i = 0; i < CONFIG_MIRRORS; ++i) {
            mirrors[i].setGeometry(40 * i, 120 + 40 * i, BOARD_WIDTH * scale, BOARD_HEIGHT * scale);
            mirrors[i].SetSource(&board);
            board.SetMirror(i, &mirrors[i]);
            mirrors[i].show();
        }
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
    }
    int64_t VisibleBytes() const {
        int64_t bytes = int64_t(BOARD_WIDTH) * BOARD_HEIGHT * 4;
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        for (const CCopyWnd& m : mirrors)
            bytes +=
                int64_t((m.geometry() & screen).width()) * (m.geometry() & screen).height() * 4;
        return bytes;
    }
};

// Lets a board's change be painted by every window: a repaint that waits for
// its interval (laps closer together than that are painted together) is
// waited for without spinning, so each lap of a benchmark is painted.
void PaintNow(const CPaintWnd& board) {
    QApplication::processEvents();
    while (board.RepaintDue())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::processEvents();
}

void BM_Lap(benchmark::State& state) {
    Windows windows(static_cast<int>(state.range(0)));
    std::array<int32_t, 6> counts{99, 98, 97, 96, 95, 94};
    for (auto _ : state) {
        counts[1] = counts[1] == 10 ? 99 : counts[1] - 1;
        windows.board.DrawCounts(6, counts);
        PaintNow(windows.board); // every window paints
    }
    state.SetBytesProcessed(state.iterations() * windows.VisibleBytes());
}
BENCHMARK(BM_Lap)->Arg(4)->Arg(8)->MeasureProcessCPUTime();

// A flashing bell lap's step: team 2's cell alternates between two colours, its
// number the same; against BM_Lap (team 2's number changes) in the same run.
void BM_FlashStep(benchmark::State& state) {
    Windows windows(static_cast<int>(state.range(0)));
    BoardFace face{6, {99, 1, 97, 96, 95, 94}, kColours};
    const Colour own = kColours[1], bell = 0x0000FFFF;
    for (auto _ : state) {
        face.colours[1] = face.colours[1] == own ? bell : own;
        windows.board.DrawFace(face);
        PaintNow(windows.board); // every window paints
    }
    state.SetBytesProcessed(state.iterations() * windows.VisibleBytes());
}
BENCHMARK(BM_FlashStep)->Arg(4)->Arg(8)->MeasureProcessCPUTime();

void BM_LapMemset(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    Windows windows(scale);
    std::vector<uchar> out(static_cast<size_t>(windows.VisibleBytes()));
    uchar value = 0;
    for (auto _ : state) {
        std::memset(out.data(), ++value, out.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LapMemset)->Arg(4)->Arg(8)->MeasureProcessCPUTime();

// A lap with one mirror at scale 78 (16224 x 8112, the largest allowed) at the
// screen's corner, against the same lap with the board alone: the mirror costs
// what lies on the screen, not its size.
void HugeMirrorLap(benchmark::State& state, bool withMirror) {
    CPaintWnd board;
    CCopyWnd mirror;
    char error[1024];
    board.InitBoard("Liberation Sans", true, kSizes, kColours, error);
    board.setGeometry(0, 0, BOARD_WIDTH, BOARD_HEIGHT);
    board.show();
    if (withMirror) {
        mirror.setGeometry(0, 0, BOARD_WIDTH * 78, BOARD_HEIGHT * 78);
        mirror.SetSource(&board);
        board.SetMirror(0, &mirror);
        mirror.show();
    }
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    // Team 1's cell, top left: enlarged, it covers the whole screen.
    std::array<int32_t, 6> counts{99, 98, 97, 96, 95, 94};
    for (auto _ : state) {
        counts[0] = counts[0] == 10 ? 99 : counts[0] - 1;
        board.DrawCounts(6, counts);
        PaintNow(board);
    }
    board.SetMirror(0, nullptr);
}
void BM_LapHugeMirror(benchmark::State& state) {
    HugeMirrorLap(state, true);
}
void BM_LapBoardAlone(benchmark::State& state) {
    HugeMirrorLap(state, false);
}
BENCHMARK(BM_LapHugeMirror)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LapBoardAlone)->Unit(benchmark::kMicrosecond);

// --- Team keys ------------------------------------------------------------

constexpr int kKeyBurst = 10000;

// Key-downs and key-ups posted to the window at once, as the window system hands
// over a burst of input in one go, or (batch 1) each in an event-loop turn of
// its own, with a paint after every key.
void SendKeys(QWindow* window, int count, int batch) {
    for (int sent = 0; sent < count;) {
        for (int i = 0; i < batch && sent < count; ++i, ++sent) {
            QCoreApplication::postEvent(
                window, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
            QCoreApplication::postEvent(
                window, new QKeyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a"));
        }
        QApplication::processEvents();
    }
}

// Arguments: the batch, and 1 for a run with the journal on (a fresh one).
void BM_KeyBurst(benchmark::State& state) {
    const int batch = static_cast<int>(state.range(0));
    const bool journal = state.range(1) != 0;
    std::filesystem::remove_all(g_workDir + "/bench.sqlite");
    for (const char* extra : {"-wal", "-shm"})
        std::filesystem::remove(g_workDir + "/bench.sqlite" + extra);
    WriteConfig(journal ? "journal=bench.sqlite\n" : "");
    SetMessageBoxHandler([](const MessageBoxRequest&) {});
    auto* app = static_cast<CZentrelApp*>(QCoreApplication::instance());
    CZentrelDlg dialog(g_workDir + "/zentrel");
    dialog.OnInitDialog();
    app->m_keyTarget = &dialog;
    dialog.show();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    dialog.Session().ToggleRun();
    int32_t expected = dialog.Session().Run().Counter(0);
    for (auto _ : state) {
        SendKeys(dialog.windowHandle(), kKeyBurst, batch);
        state.PauseTiming();
        expected -= kKeyBurst;
        if (dialog.Session().Run().Counter(0) != expected)
            state.SkipWithError("a key-down was lost or counted twice");
        if (expected < kKeyBurst + 1) {
            dialog.Session().ToggleRun();
            dialog.Session().ToggleRun();
            expected = dialog.Session().Run().Counter(0);
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kKeyBurst);
    if (journal && !dialog.Session().Journal().Error().empty())
        state.SkipWithError(dialog.Session().Journal().Error().c_str());
    app->m_keyTarget = nullptr;
    dialog.Session().ToggleRun();
}
BENCHMARK(BM_KeyBurst)
    ->Args({1, 0})
    ->Args({kKeyBurst, 0})
    ->Args({1, 1})
    ->Args({kKeyBurst, 1})
    ->Unit(benchmark::kMillisecond);

void BM_KeyBurstPlainWindow(benchmark::State& state) {
    const int batch = static_cast<int>(state.range(0));
    QWidget window;
    window.resize(200, 100);
    window.show();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    for (auto _ : state)
        SendKeys(window.windowHandle(), kKeyBurst, batch);
    state.SetItemsProcessed(state.iterations() * kKeyBurst);
}
BENCHMARK(BM_KeyBurstPlainWindow)->Arg(1)->Arg(kKeyBurst)->Unit(benchmark::kMillisecond);

// --- Start and memory, in processes of their own --------------------------

struct ChildResult {
    double ms = 0;
    long peakKb = 0;
    long windowKb = 0;
};

// Runs this program as `mode` and waits for its line "painted <peak KiB>".
ChildResult RunChild(const char* mode) {
    int out[2];
    if (pipe(out) != 0)
        std::abort();
    const auto begin = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        execl(g_self.c_str(), g_self.c_str(), mode, g_workDir.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    char line[128] = "";
    ssize_t got = 0, n;
    while (got < static_cast<ssize_t>(sizeof line) - 1 &&
           (n = read(out[0], line + got, sizeof line - 1 - got)) > 0) {
        got += n;
        if (std::memchr(line, '\n', got))
            break;
    }
    ChildResult result;
    result.ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (std::sscanf(line, "painted %ld %ld", &result.peakKb, &result.windowKb) != 2)
        result.ms = -1;
    return result;
}

void ChildBenchmark(benchmark::State& state, const char* mode) {
    std::vector<double> peaks;
    long windowKb = 0;
    for (auto _ : state) {
        const ChildResult r = RunChild(mode);
        if (r.ms < 0) {
            state.SkipWithError("the child did not paint");
            return;
        }
        state.SetIterationTime(r.ms / 1000.0);
        peaks.push_back(double(r.peakKb));
        windowKb = r.windowKb;
    }
    state.counters["window_kb"] = double(windowKb);
    std::sort(peaks.begin(), peaks.end());
    state.counters["peak_kb"] = peaks.empty() ? 0 : peaks[peaks.size() / 2];
}
void BM_StartToBoardPaint(benchmark::State& state) {
    WriteConfig("copyX1=300\ncopyY1=200\ncopyS1=4\n");
    ChildBenchmark(state, "--child-program");
}
void BM_StartMinimalWindow(benchmark::State& state) {
    ChildBenchmark(state, "--child-minimal");
}
// Idle while running: the share of a core (in millionths) over 5 seconds.
void BM_IdleWhileRunning(benchmark::State& state) {
    WriteConfig("gpi1=udp:47400/lane1\ngpi2=udp:47400/lane2\ncopyX1=300\ncopyY1=200\ncopyS1=4\n");
    for (auto _ : state) {
        const ChildResult r = RunChild("--child-idle");
        const ChildResult reference = RunChild("--child-idle-minimal");
        state.SetIterationTime(r.ms / 1000.0);
        state.counters["core_ppm"] = double(r.peakKb);
        state.counters["reference_ppm"] = double(reference.peakKb);
    }
}
BENCHMARK(BM_IdleWhileRunning)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToBoardPaint)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartMinimalWindow)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

// Peak resident memory of this process image (VmHWM: unlike the rusage figure it
// does not carry over the parent's peak through fork and exec).
long PeakKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// The pixels of the program's windows on show: what their backing stores need.
long WindowKb() {
    long bytes = 0;
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            bytes += long(w->width()) * w->height() * 4;
    return bytes / 1024;
}

// Reports and ends the process at the first paint of a window of `kind`.
template <class Kind> struct FirstPaint : QObject {
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && dynamic_cast<Kind*>(watched)) {
            // After this paint, not before: the pixels are in the window.
            QTimer::singleShot(0, [] {
                std::printf("painted %ld %ld\n", PeakKb(), WindowKb());
                std::fflush(stdout);
                _exit(0);
            });
        }
        return false;
    }
};

struct MinimalWindow : QWidget {
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }
};

int ChildProgram(int argc, char** argv, const std::string& dir) {
    PrepareDisplayEnvironment();
    CZentrelApp app(argc, argv);
    FirstPaint<CPaintWnd> watch;
    app.installEventFilter(&watch);
    GpiPlatformStartup();
    CZentrelDlg dialog(dir + "/zentrel");
    app.m_keyTarget = &dialog;
    dialog.DoModal();
    return 1; // never painted
}

double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// From 2 s on (when start-up and START are over), the processor time over 5 s
// as a share of one core in millionths, reported as "painted <share> 0".
void ReportIdleShareLater() {
    QTimer::singleShot(2000, [] {
        const double start = CpuMs();
        QTimer::singleShot(5000, [start] {
            std::printf("painted %ld 0\n", std::lround((CpuMs() - start) / 5000.0 * 1e6));
            std::fflush(stdout);
            _exit(0);
        });
    });
}

// The program running (START) with nothing happening.
int ChildIdle(int argc, char** argv, const std::string& dir) {
    PrepareDisplayEnvironment();
    CZentrelApp app(argc, argv);
    GpiPlatformStartup();
    CZentrelDlg dialog(dir + "/zentrel");
    app.m_keyTarget = &dialog;
    QTimer::singleShot(1000, [&] { dialog.Session().ToggleRun(); });
    ReportIdleShareLater();
    dialog.DoModal();
    return 1;
}

// The reference: a minimal Qt program whose only work is a 100 ms timer, the
// poll period the program keeps while running.
int ChildIdleMinimal(int argc, char** argv) {
    PrepareDisplayEnvironment();
    QApplication app(argc, argv);
    MinimalWindow window;
    window.setGeometry(0, 0, BOARD_WIDTH, BOARD_HEIGHT);
    window.show();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.start(100);
    QObject::connect(&tick, &QTimer::timeout, [] {});
    ReportIdleShareLater();
    return app.exec();
}

int ChildMinimal(int argc, char** argv) {
    PrepareDisplayEnvironment();
    QApplication app(argc, argv);
    FirstPaint<MinimalWindow> watch;
    app.installEventFilter(&watch);
    MinimalWindow window;
    window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setGeometry(0, 0, BOARD_WIDTH, BOARD_HEIGHT);
    window.show();
    return app.exec();
}

// --- The web view under lap-log downloads ------------------------------------

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// A journal whose last run has 100,000 events, made once.
const std::string& LongJournal() {
    static const std::string path = [] {
        const std::string p = g_workDir + "/long.sqlite";
        RunJournal journal;
        std::string why;
        journal.Open(p, &why);
        journal.BeginRun(1765800000000, 6, 100000,
                         {100000, 100000, 100000, 100000, 100000, 100000});
        for (int i = 0; i < 100000; ++i) {
            journal.Record({i, 1765800000000 + i, i % 6, -1, 99999 - i / 6, "gpi udp:7400/lane1"});
            if (i % 1000 == 999)
                journal.Commit();
        }
        journal.Commit();
        return p;
    }();
    return path;
}

int Connect(uint16_t port, int receiveBuffer = 0) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0)
        setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return s;
}

// One GET /state.json over a fresh connection, read to its end.
bool GetState(uint16_t port) {
    const int s = Connect(port);
    const char request[] = "GET /state.json HTTP/1.0\r\n\r\n";
    bool ok = send(s, request, sizeof request - 1, MSG_NOSIGNAL) == long(sizeof request - 1);
    char buffer[4096];
    std::string reply;
    for (long n; ok && (n = recv(s, buffer, sizeof buffer, 0)) > 0;)
        reply.append(buffer, size_t(n));
    close(s);
    return ok && reply.rfind("HTTP/1.0 200", 0) == 0;
}

void BM_StateWhileLapDownloads(benchmark::State& state) {
    const int downloads = int(state.range(0));
    BoardWebView web;
    web.SetLapsSource(LapLogOfLastRun(LongJournal()));
    std::string error;
    for (uint16_t port = 47000; port < 47100 && !web.Port(); ++port)
        web.Listen(std::to_string(port), &error);
    if (!web.Port()) {
        state.SkipWithError("no port to listen on");
        return;
    }
    const std::vector<uint32_t> picture(BOARD_WIDTH * BOARD_HEIGHT, 0xFF000000u);
    web.Publish(picture.data(), nullptr, BoardState{true, 6, 100000, {}, {}});
    GetState(web.Port());
    const long before = ResidentKb();
    // Clients that ask for the lap log, take its first bytes and no more.
    std::vector<int> stalled;
    for (int i = 0; i < downloads; ++i) {
        const int s = Connect(web.Port(), 4096);
        const char get[] = "GET /laps.csv HTTP/1.1\r\nHost: x\r\n\r\n";
        send(s, get, sizeof get - 1, MSG_NOSIGNAL);
        char first[12];
        recv(s, first, sizeof first, MSG_WAITALL);
        stalled.push_back(s);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // their buffers fill
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!GetState(web.Port()))
            state.SkipWithError("/state.json was not answered");
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["held_kb"] = double(ResidentKb() - before);
    for (int s : stalled)
        close(s);
}
BENCHMARK(BM_StateWhileLapDownloads)
    ->Arg(0)
    ->Arg(20)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

// --- The table --------------------------------------------------------------

struct Collector : benchmark::ConsoleReporter {
    std::map<std::string, Run> runs;
    void ReportRuns(const std::vector<Run>& report) override {
        for (const Run& run : report)
            runs[run.benchmark_name()] = run;
        ConsoleReporter::ReportRuns(report);
    }
    const Run* Find(const std::string& name) const {
        auto it = runs.find(name);
        return it == runs.end() ? nullptr : &it->second;
    }
};

double Ns(const benchmark::BenchmarkReporter::Run& run) {
    return run.GetAdjustedRealTime() * (run.time_unit == benchmark::kMillisecond   ? 1e6
                                        : run.time_unit == benchmark::kMicrosecond ? 1e3
                                                                                   : 1.0);
}
double CpuNs(const benchmark::BenchmarkReporter::Run& run) {
    return run.GetAdjustedCPUTime() * (run.time_unit == benchmark::kMillisecond   ? 1e6
                                       : run.time_unit == benchmark::kMicrosecond ? 1e3
                                                                                  : 1.0);
}

void PrintTable(const Collector& c) {
    std::printf("\n%-34s %-20s %14s %14s %8s\n", "case", "goal", "value", "reference", "ratio");
    auto row = [](const std::string& what, const char* goal, double value, double reference,
                  const char* unit) {
        char v[32], r[32];
        std::snprintf(v, sizeof v, "%.3g %s", value, unit);
        std::snprintf(r, sizeof r, "%.3g %s", reference, unit);
        std::printf("%-34s %-20s %14s %14s %7.2fx\n", what.c_str(), goal, v, r,
                    reference > 0 ? value / reference : 0.0);
    };
    for (int s : {1, 2, 3, 4, 8, 16}) {
        const auto* e = c.Find("BM_Enlarge/" + std::to_string(s));
        const auto* m = c.Find("BM_Memset/" + std::to_string(s));
        if (e && m)
            row("enlargement, scale " + std::to_string(s), "<= 1.5x memset", Ns(*e) / 1e3,
                Ns(*m) / 1e3, "us");
    }
    const auto* fill = c.Find("BM_FillPicture");
    for (int t = 1; t <= 6; ++t)
        if (const auto* d = c.Find("BM_DrawCounts/" + std::to_string(t)); d && fill)
            row("draw counts, " + std::to_string(t) + " teams", "(part of a lap)", Ns(*d) / 1e3,
                Ns(*fill) / 1e3, "us");
    for (int s : {4, 8}) {
        const auto* lap = c.Find("BM_Lap/" + std::to_string(s) + "/process_time");
        const auto* ref = c.Find("BM_LapMemset/" + std::to_string(s) + "/process_time");
        if (lap && ref)
            row("lap, board + 9 mirrors x" + std::to_string(s) + " (CPU)", "<= 0.5 ms",
                CpuNs(*lap) / 1e6, CpuNs(*ref) / 1e6, "ms");
    }
    for (int s : {4, 8}) {
        const auto* flash = c.Find("BM_FlashStep/" + std::to_string(s) + "/process_time");
        const auto* lap = c.Find("BM_Lap/" + std::to_string(s) + "/process_time");
        if (flash && lap)
            row("bell-lap flash step, x" + std::to_string(s) + " (CPU)", "<= 1x a lap",
                CpuNs(*flash) / 1e6, CpuNs(*lap) / 1e6, "ms");
    }
    if (const auto* huge = c.Find("BM_LapHugeMirror"), *alone = c.Find("BM_LapBoardAlone");
        huge && alone)
        row("lap with a x78 mirror on screen", "< 16.7 ms more", Ns(*huge) / 1e6, Ns(*alone) / 1e6,
            "ms");
    for (const auto& [batch, what] :
         {std::pair<std::string, const char*>{"1", "keys/s, each in its own turn"},
          {std::to_string(kKeyBurst), "keys/s, one burst"}}) {
        const auto* keys = c.Find("BM_KeyBurst/" + batch + "/0");
        const auto* plain = c.Find("BM_KeyBurstPlainWindow/" + batch);
        if (keys && plain)
            row(what, ">= 40,000", kKeyBurst / (Ns(*keys) / 1e9), kKeyBurst / (Ns(*plain) / 1e9),
                "/s");
    }
    // The journal against the same build without it.
    for (const auto& [batch, what, goal] :
         {std::tuple<std::string, const char*, const char*>{"1", "keys/s, own turn, journal on",
                                                            ">= 0.75x off"},
          {std::to_string(kKeyBurst), "keys/s, one burst, journal on", ">= 0.95x off"}}) {
        const auto* on = c.Find("BM_KeyBurst/" + batch + "/1");
        const auto* off = c.Find("BM_KeyBurst/" + batch + "/0");
        if (on && off)
            row(what, goal, kKeyBurst / (Ns(*on) / 1e9), kKeyBurst / (Ns(*off) / 1e9), "/s");
        if (on && off && batch == "1") {
            char extra[48];
            std::snprintf(extra, sizeof extra, "<= +0.1 ms (+%.3f)",
                          (CpuNs(*on) - CpuNs(*off)) / kKeyBurst / 1e6);
            row("CPU of a lap, journal on", extra, CpuNs(*on) / kKeyBurst / 1e6,
                CpuNs(*off) / kKeyBurst / 1e6, "ms");
        }
    }
    const auto* start = c.Find("BM_StartToBoardPaint/iterations:15/manual_time");
    const auto* minimal = c.Find("BM_StartMinimalWindow/iterations:15/manual_time");
    if (start && minimal) {
        row("start to board painted", "<= 1.3x minimal", Ns(*start) / 1e6, Ns(*minimal) / 1e6,
            "ms");
        // Beyond the minimal program and the pixels of the windows themselves.
        const double a = start->counters.at("peak_kb"), b = minimal->counters.at("peak_kb");
        const double pixels = start->counters.at("window_kb") - minimal->counters.at("window_kb");
        char goal[40];
        std::snprintf(goal, sizeof goal, "<= +6 MB (+%.1f)", (a - b - pixels) / 1024);
        row("peak memory less windows' pixels", goal, (a - pixels) / 1024, b / 1024, "MB");
    }
    const auto* busy = c.Find("BM_StateWhileLapDownloads/20/iterations:200/manual_time");
    const auto* calm = c.Find("BM_StateWhileLapDownloads/0/iterations:200/manual_time");
    if (busy && calm && busy->counters.count("held_kb") && calm->counters.count("held_kb")) {
        row("/state.json, 20 lap downloads stalled", "< 100 ms", Ns(*busy) / 1e6, Ns(*calm) / 1e6,
            "ms");
        char goal[40];
        std::snprintf(goal, sizeof goal, "<= +8 MB (+%.1f)",
                      (busy->counters.at("held_kb") - calm->counters.at("held_kb")) / 1024);
        row("memory held by 20 stalled downloads", goal, busy->counters.at("held_kb") / 1024,
            calm->counters.at("held_kb") / 1024, "MB");
    }
    if (const auto* idle = c.Find("BM_IdleWhileRunning/iterations:1/manual_time"))
        row("idle while running, % of a core", "<= 0.1 %", idle->counters.at("core_ppm") / 1e4,
            idle->counters.at("reference_ppm") / 1e4, "%");
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--child-program") == 0)
        return ChildProgram(argc, argv, argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--child-minimal") == 0)
        return ChildMinimal(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--child-idle") == 0)
        return ChildIdle(argc, argv, argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--child-idle-minimal") == 0)
        return ChildIdleMinimal(argc, argv);

    g_self = argv[0];
    char dir[] = "/tmp/zentrel-bench-XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    g_workDir = dir;
    WriteConfig("");
    // The in-process cases draw offscreen on a 1920 x 1080 screen; the start cases
    // use the display the benchmark runs on, if there is one.
    const std::string screen = g_workDir + "/screen.json";
    std::ofstream(screen)
        << R"({"windowFrameMargins":false,"screens":[{"name":"S1","x":0,"y":0,)"
        << R"("width":1920,"height":1080,"logicalDpi":96,"logicalBpi":96,"dpr":1}]})";
    const QByteArray display = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + screen.c_str());
    PrepareDisplayEnvironment(); // as the program does, leaving the platform set above
    CZentrelApp app(argc, argv);
    if (display.isEmpty())
        qunsetenv("QT_QPA_PLATFORM");
    else
        qputenv("QT_QPA_PLATFORM", display);
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    PrintTable(collector);
    std::remove((g_workDir + "/config.ini").c_str());
    std::remove(screen.c_str());
    rmdir(dir);
    return 0;
}
