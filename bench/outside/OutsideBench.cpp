// Measures Zentrel from outside, as an operator meets it, on a real X server:
// the zentrel binary beside an ideal program written for the comparison
// (ideal_board: the same windows, only the changed cells put) and a minimal Qt
// program (one 208 x 104 window), in one run on one display. It sees the
// programs only through the X server (window contents, damage events, XTEST
// keys), udp datagrams, the web view's /state.json and /proc, and prints a
// Markdown table of values, references and ratios. On an MQTT broker (Debian's
// mosquitto, started here) it measures how soon a lap reaches 1,000
// subscribers against the broker's own fan-out of a message, and the
// program's CPU per lap with the broker on against off (runs of each in turn,
// beside the same broker and its subscribers).
//
// Usage: zentrel_outside_bench --zentrel BIN --ideal BIN --minimal BIN
//                              --server-pid PID [--laps N] [--keys N] [--starts N]
//                              [--taps N] [--broker-rounds N]
// DISPLAY names the server; its screen must hold 3 x 3 mirrors at scale 4
// below the board (3200 x 1400 or more).
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <mosquitto.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The calling thread's CPU so far.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A broker the benchmark started: it ends with the benchmark, however that ends.
pid_t g_broker = 0;

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "zentrel_outside_bench: %s\n", why.c_str());
    if (g_broker > 0)
        kill(g_broker, SIGTERM);
    std::exit(1);
}

// ---- processes ------------------------------------------------------------

// CPU time of all the process's threads so far, in nanoseconds.
uint64_t CpuNs(pid_t pid) {
    uint64_t total = 0;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* tasks = opendir(dir.c_str());
    if (!tasks)
        return 0;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream in(dir + "/" + entry->d_name + "/schedstat");
        uint64_t ns = 0;
        if (in >> ns)
            total += ns;
    }
    closedir(tasks);
    return total;
}

// Resident memory in KiB.
long RssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::string& dir) {
    const pid_t pid = fork();
    if (pid < 0)
        Fail("fork failed");
    if (pid == 0) {
        if (!dir.empty() && chdir(dir.c_str()) != 0)
            _exit(127);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, 1); // what a program says on its error output is shown
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Ends a program; one that had ended on its own, or did not end on SIGTERM, is
// said (the figures measured with it are in doubt).
void End(pid_t pid) {
    if (pid <= 0)
        return;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
        std::fprintf(stderr, "zentrel_outside_bench: program %d had ended by itself (status %d)\n",
                     static_cast<int>(pid), status);
        return;
    }
    kill(pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::fprintf(stderr, "zentrel_outside_bench: program %d did not end on SIGTERM\n",
                 static_cast<int>(pid));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// ---- network --------------------------------------------------------------

// The lap stations of the config, each counting every team.
constexpr int STATIONS = 16;
std::string StationSecret(int station) {
    return "bench-station-" + std::to_string(station) + "-secret-0123456789";
}

void SendUdp(int port, const std::string& text) {
    static int sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(sock, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

std::string HttpGet(int port, const std::string& path) {
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string body;
    if (connect(sock, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
        const std::string request = "GET " + path + " HTTP/1.0\r\n\r\n";
        if (write(sock, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            ssize_t n;
            while ((n = read(sock, buffer, sizeof buffer)) > 0)
                body.append(buffer, static_cast<size_t>(n));
        }
    }
    close(sock);
    const size_t end = body.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : body.substr(end + 4);
}

// A lap station's tap as its page sends it: POST /api/lap with the station's
// secret and the tap's Idempotency-Key, on a connection of its own. The
// answer's status (0: none).
int StationTap(int port, int station, int team, const std::string& key) {
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(sock, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
        const std::string request = "POST /api/lap?team=" + std::to_string(team) +
                                    " HTTP/1.0\r\nAuthorization: Bearer " + StationSecret(station) +
                                    "\r\nIdempotency-Key: " + key + "\r\nContent-Length: 0\r\n\r\n";
        if (write(sock, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            ssize_t n;
            while ((n = read(sock, buffer, sizeof buffer)) > 0)
                answer.append(buffer, static_cast<size_t>(n));
        }
    }
    close(sock);
    return answer.rfind("HTTP/1.", 0) == 0 && answer.size() > 12 ? std::atoi(answer.c_str() + 9)
                                                                 : 0;
}

// The counts of /state.json ("counts":[a,b,...]); empty when not running.
std::vector<long> StateCounts(int port, bool* running) {
    const std::string state = HttpGet(port, "/state.json");
    *running = state.find("\"running\":true") != std::string::npos;
    std::vector<long> counts;
    const size_t at = state.find("\"counts\":[");
    if (at == std::string::npos)
        return counts;
    std::istringstream in(state.substr(at + 10));
    long value;
    char separator;
    while (in >> value) {
        counts.push_back(value);
        if (!(in >> separator) || separator != ',')
            break;
    }
    return counts;
}

// ---- X --------------------------------------------------------------------

class Display {
public:
    Display() {
        m_c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_c))
            Fail("no X display (DISPLAY)");
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        auto* damage =
            xcb_damage_query_version_reply(m_c, xcb_damage_query_version(m_c, 1, 1), nullptr);
        if (!damage)
            Fail("the X server has no DAMAGE extension");
        std::free(damage);
        m_damageEvent =
            xcb_get_extension_data(m_c, &xcb_damage_id)->first_event + XCB_DAMAGE_NOTIFY;
        auto* test = xcb_test_get_version_reply(m_c, xcb_test_get_version(m_c, 2, 1), nullptr);
        if (!test)
            Fail("the X server has no XTEST extension");
        std::free(test);
        // A root that is not black: a board that is shown is then told by its pixels.
        const uint32_t magenta = 0xFF00FF;
        xcb_change_window_attributes(m_c, m_screen->root, XCB_CW_BACK_PIXEL, &magenta);
        xcb_clear_area(m_c, 0, m_screen->root, 0, 0, 0, 0);
        Sync();
    }
    ~Display() { xcb_disconnect(m_c); }

    void Sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    // True when the area is wholly black on the screen.
    bool AllBlack(int x, int y, int w, int h) {
        auto* image = xcb_get_image_reply(
            m_c,
            xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_screen->root, static_cast<int16_t>(x),
                          static_cast<int16_t>(y), static_cast<uint16_t>(w),
                          static_cast<uint16_t>(h), ~0u),
            nullptr);
        if (!image)
            return false;
        const auto* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image));
        const int n = xcb_get_image_data_length(image) / 4;
        bool black = n == w * h;
        for (int i = 0; black && i < n; ++i)
            black = (pixels[i] & 0xFFFFFF) == 0;
        std::free(image);
        return black;
    }

    std::string Property(xcb_window_t w, xcb_atom_t property) {
        auto* reply = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
        std::string value;
        if (reply) {
            value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                         static_cast<size_t>(xcb_get_property_value_length(reply)));
            std::free(reply);
        }
        return value;
    }

    struct Window {
        xcb_window_t id;
        int x, y, w, h;
    };
    // The mapped top-level windows whose WM_CLASS instance (or, with byName,
    // WM_NAME) is `name`.
    std::vector<Window> Find(const std::string& name, bool byName = false) {
        std::vector<Window> found;
        auto* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_screen->root), nullptr);
        if (!tree)
            return found;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            const std::string value =
                Property(children[i], byName ? XCB_ATOM_WM_NAME : XCB_ATOM_WM_CLASS);
            if (value.c_str() != name)
                continue;
            auto* attributes = xcb_get_window_attributes_reply(
                m_c, xcb_get_window_attributes(m_c, children[i]), nullptr);
            auto* geometry =
                xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, children[i]), nullptr);
            if (attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                found.push_back(
                    {children[i], geometry->x, geometry->y, geometry->width, geometry->height});
            std::free(attributes);
            std::free(geometry);
        }
        std::free(tree);
        return found;
    }

    // Damage of `w` is reported as events from now on.
    void Watch(xcb_window_t w) {
        const xcb_damage_damage_t damage = xcb_generate_id(m_c);
        xcb_damage_create(m_c, damage, w, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        m_watched[damage] = w;
        Sync();
    }
    void Unwatch() {
        for (const auto& [damage, w] : m_watched)
            xcb_damage_destroy(m_c, damage);
        m_watched.clear();
        Sync();
        Drain();
    }

    // Handles every event that arrives before `until`; `onDamage(window, time)`
    // may return true to stop.
    void Events(Clock::time_point until,
                const std::function<bool(xcb_window_t, Clock::time_point)>& onDamage) {
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
                const Clock::time_point now = Clock::now();
                bool stop = false;
                if ((event->response_type & 0x7F) == m_damageEvent) {
                    auto* d = reinterpret_cast<xcb_damage_notify_event_t*>(event);
                    const auto it = m_watched.find(d->damage);
                    if (it != m_watched.end())
                        stop = onDamage(it->second, now);
                }
                std::free(event);
                if (stop)
                    return;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0)
                return;
            pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(left.count()) + 1);
        }
    }
    void Drain() {
        Events(Clock::now(), [](xcb_window_t, Clock::time_point) { return false; });
    }

    xcb_keycode_t KeycodeOf(uint32_t keysym) {
        const xcb_setup_t* setup = xcb_get_setup(m_c);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto* map = xcb_get_keyboard_mapping_reply(
            m_c, xcb_get_keyboard_mapping(m_c, setup->min_keycode, static_cast<uint8_t>(count)),
            nullptr);
        xcb_keycode_t found = 0;
        if (map) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
            for (int k = 0; k < count && !found; ++k)
                if (syms[k * map->keysyms_per_keycode] == keysym)
                    found = static_cast<xcb_keycode_t>(setup->min_keycode + k);
            std::free(map);
        }
        if (!found)
            Fail("no key for keysym " + std::to_string(keysym));
        return found;
    }
    void Focus(xcb_window_t w) {
        xcb_set_input_focus(m_c, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
        Sync();
    }
    // Presses and releases `key` `times` times, as fast as the server takes it.
    void Keys(xcb_keycode_t key, int times) {
        for (int i = 0; i < times; ++i) {
            xcb_test_fake_input(m_c, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(m_c, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        Sync();
    }

private:
    xcb_connection_t* m_c;
    xcb_screen_t* m_screen;
    uint8_t m_damageEvent;
    std::map<xcb_damage_damage_t, xcb_window_t> m_watched;
};

// ---- the programs ---------------------------------------------------------

constexpr int BOARD_W = 208, BOARD_H = 104, MIRROR_SCALE = 4, MIRRORS = 9;
constexpr int UDP_PORT_ZENTREL = 47411, UDP_PORT_IDEAL = 47412, WEB_PORT = 47413,
              BROKER_PORT = 47414;

struct MirrorPlace {
    int x, y;
};
std::vector<MirrorPlace> MirrorPlaces() {
    std::vector<MirrorPlace> places;
    for (int i = 0; i < MIRRORS; ++i)
        places.push_back(
            {(i % 3) * BOARD_W * MIRROR_SCALE, 120 + (i / 3) * BOARD_H * MIRROR_SCALE});
    return places;
}

std::string ZentrelConfig(int laps, bool broker = false) {
    std::ostringstream c;
    c << "x0=0\ny0=0\nteam=4\nloop=" << laps << "\nfont=Liberation Sans\nbold=1\n";
    for (int i = 1; i <= 6; ++i)
        c << "size" << i << "=48\ncolor" << i << "=#FFFF40\n";
    // Team 1 also takes laps on the key "1" (49).
    c << "key1=49\nkey2=0\nkey3=0\nkey4=0\nkey5=0\nkey6=0\n";
    for (int i = 1; i <= 4; ++i)
        c << "gpi" << i << "=udp:" << UDP_PORT_ZENTREL << "/lane" << i << "\nonclose" << i
          << "=1\n";
    const std::vector<MirrorPlace> places = MirrorPlaces();
    for (int i = 0; i < MIRRORS; ++i)
        c << "copyX" << i + 1 << "=" << places[i].x << "\ncopyY" << i + 1 << "=" << places[i].y
          << "\ncopyS" << i + 1 << "=" << MIRROR_SCALE << "\n";
    c << "http=127.0.0.1:" << WEB_PORT << "\n";
    if (broker)
        c << "mqtt=127.0.0.1:" << BROKER_PORT << "\nmqtt_name=bench\n";
    // Lap stations, each counting every team.
    for (int i = 1; i <= STATIONS; ++i)
        c << "station" << i << "=s" << i << ":" << StationSecret(i) << ":1,2,3,4\n";
    return c.str();
}

struct Options {
    std::string zentrel, ideal, minimal;
    pid_t server = 0;
    int laps = 200, keys = 12000, starts = 5, taps = 2000, brokerRounds = 5;
};

struct Program {
    pid_t pid = 0;
    double startMs = 0; // to the board shown
    double startCpuMs = 0;
    long rssKb = 0;
};

// Starts a program and waits for its board to show (black where the root is
// magenta), then lets it settle and reads its memory.
Program StartAndWait(Display& x, const std::vector<std::string>& argv, const std::string& dir) {
    Program p;
    const Clock::time_point t0 = Clock::now();
    p.pid = Spawn(argv, dir);
    const Clock::time_point end = t0 + std::chrono::seconds(30);
    while (!x.AllBlack(0, 0, BOARD_W, BOARD_H)) {
        if (Clock::now() > end || waitpid(p.pid, nullptr, WNOHANG) == p.pid)
            Fail(argv[0] + " showed no board within 30 s");
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    p.startMs = Ms(Clock::now() - t0);
    p.startCpuMs = CpuNs(p.pid) / 1e6;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    p.rssKb = RssKb(p.pid);
    return p;
}

double Median(std::vector<double> v) {
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}
double Percentile(std::vector<double> v, double p) {
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(std::ceil(p * v.size())) - 1)];
}

struct LapResult {
    std::vector<double> board, mirror;   // ms from the datagram to the damage
    std::vector<Clock::time_point> sent; // each lap's datagram
    double cpuMsPerLap = 0, serverMsPerLap = 0;
    int missed = 0;
};

// `laps` udp laps, rotating over the four teams 60 ms apart (each team 240 ms,
// clear of the 200 ms guard): the time to the first damage of the board and of
// the last mirror, and the CPU of the program and of the server per lap.
// `alongside`, when given, runs here right after each datagram.
LapResult UdpLaps(Display& x, const Options& o, pid_t program, int port,
                  const std::function<void()>& alongside = {}) {
    std::vector<Display::Window> boards = x.Find("zentrel-board");
    std::vector<Display::Window> mirrors = x.Find("zentrel-mirror");
    if (boards.size() != 1 || mirrors.size() != MIRRORS)
        Fail("found " + std::to_string(boards.size()) + " board(s) and " +
             std::to_string(mirrors.size()) + " mirror(s)");
    const xcb_window_t board = boards[0].id, mirror = mirrors.back().id;
    x.Watch(board);
    x.Watch(mirror);
    x.Drain();
    LapResult r;
    const uint64_t cpu0 = CpuNs(program), server0 = CpuNs(o.server);
    for (int i = 0; i < o.laps; ++i) {
        const Clock::time_point t0 = Clock::now();
        r.sent.push_back(t0);
        SendUdp(port, "lane" + std::to_string(1 + i % 4));
        if (alongside)
            alongside();
        bool seenBoard = false, seenMirror = false;
        // The first damage of each window after the datagram; true once both came.
        const auto seen = [&](xcb_window_t w, Clock::time_point at) {
            if (w == board && !seenBoard) {
                seenBoard = true;
                r.board.push_back(Ms(at - t0));
            } else if (w == mirror && !seenMirror) {
                seenMirror = true;
                r.mirror.push_back(Ms(at - t0));
            }
            return seenBoard && seenMirror;
        };
        // The rest of the lap's 60 ms is waited out either way.
        x.Events(t0 + std::chrono::milliseconds(60), [&](xcb_window_t w, Clock::time_point at) {
            seen(w, at);
            return false;
        });
        if (!seenBoard || !seenMirror) {
            // Not within the lap's 60 ms: the latency is counted as it comes.
            ++r.missed;
            x.Events(t0 + std::chrono::seconds(2), seen);
        }
    }
    r.cpuMsPerLap = (CpuNs(program) - cpu0) / 1e6 / o.laps;
    r.serverMsPerLap = (CpuNs(o.server) - server0) / 1e6 / o.laps;
    x.Unwatch();
    return r;
}

// `laps` presses of a team key through XTEST into `focus`, 60 ms apart: the
// time from each key-down sent to the first damage of `board`.
std::vector<double> KeyLaps(Display& x, int laps, xcb_keycode_t key, xcb_window_t focus,
                            xcb_window_t board) {
    x.Focus(focus);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    x.Watch(board);
    x.Drain();
    std::vector<double> times;
    for (int i = 0; i < laps; ++i) {
        const Clock::time_point t0 = Clock::now();
        x.Keys(key, 1);
        bool seen = false;
        const auto first = [&](xcb_window_t, Clock::time_point at) {
            if (!seen)
                times.push_back(Ms(at - t0));
            seen = true;
            return true;
        };
        // The rest of the lap's 60 ms is waited out either way.
        x.Events(t0 + std::chrono::milliseconds(60), [&](xcb_window_t w, Clock::time_point at) {
            first(w, at);
            return false;
        });
        if (!seen)
            x.Events(t0 + std::chrono::seconds(2), first);
    }
    x.Unwatch();
    return times;
}

// Share of one core the program uses over `seconds` with nothing happening.
double IdleShare(pid_t pid, int seconds) {
    const uint64_t cpu0 = CpuNs(pid);
    const Clock::time_point t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return (CpuNs(pid) - cpu0) / 1e9 / std::chrono::duration<double>(Clock::now() - t0).count();
}

// The pixels of the windows the program itself keeps (a backing store each):
// the board and the main window. Mirrors are put on the server from one
// shared enlargement and keep none.
long WindowBytes(Display& x) {
    long bytes = 0;
    for (const Display::Window& w : x.Find("zentrel-board"))
        bytes += 4L * w.w * w.h;
    for (const Display::Window& w : x.Find("Zentrel", true))
        bytes += 4L * w.w * w.h;
    return bytes;
}

// ---- the broker -----------------------------------------------------------

constexpr int SUBSCRIBERS = 1000;

// Debian's mosquitto on loopback, for as many clients as the benchmark makes.
pid_t StartBroker(const std::string& work) {
    std::ofstream(work + "/mosquitto.conf")
        << "listener " << BROKER_PORT << " 127.0.0.1\nallow_anonymous true\nlog_dest none\n"
        << "user "
        << (getuid() == 0 ? "root"
                          : std::string(std::getenv("USER") ? std::getenv("USER") : "root"))
        << "\n";
    const pid_t pid = Spawn({"/usr/sbin/mosquitto", "-c", work + "/mosquitto.conf"}, work);
    g_broker = pid;
    for (int i = 0; i < 300; ++i) {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(BROKER_PORT);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool up = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(s);
        if (up && waitpid(pid, nullptr, WNOHANG) == 0)
            return pid;
        if (up)
            Fail("port " + std::to_string(BROKER_PORT) + " is another program's");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Fail("mosquitto did not listen on " + std::to_string(BROKER_PORT));
}

// Many subscribers on one thread of their own: the time each message reaches
// each of them, by what it numbers (a lap event's seq, a reference message's
// number).
class Fanout {
public:
    explicit Fanout(int clients) {
        mosquitto_lib_init();
        for (int i = 0; i < clients; ++i) {
            mosquitto* m = mosquitto_new(("bench-sub-" + std::to_string(i)).c_str(), true, this);
            if (!m || mosquitto_connect(m, "127.0.0.1", BROKER_PORT, 60) != MOSQ_ERR_SUCCESS)
                Fail("subscriber " + std::to_string(i) + " can't connect");
            mosquitto_message_callback_set(
                m, [](mosquitto*, void* self, const mosquitto_message* msg) {
                    static_cast<Fanout*>(self)->Arrived(msg);
                });
            mosquitto_subscribe_callback_set(m, [](mosquitto*, void* self, int, int, const int*) {
                ++static_cast<Fanout*>(self)->m_subscribed;
            });
            mosquitto_subscribe(m, nullptr, "zentrel/events", 0);
            mosquitto_subscribe(m, nullptr, "bench/ref", 0);
            mosquitto_subscribe(m, nullptr, "bench/load", 0);
            m_clients.push_back(m);
        }
        m_thread = std::thread([this] { Run(); });
        for (int i = 0; i < 600 && m_subscribed.load() < 3 * clients; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (m_subscribed.load() < 3 * clients)
            Fail("the subscribers did not all subscribe");
    }
    ~Fanout() {
        m_stop = true;
        m_thread.join();
        for (mosquitto* m : m_clients)
            mosquitto_destroy(m);
    }
    // Waits until every subscriber has `count` messages of `lap` events or
    // reference messages (at most 20 s); then the arrivals.
    std::vector<std::pair<long, Clock::time_point>> Take(bool lap, size_t count) {
        for (int i = 0; i < 400; ++i) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if ((lap ? m_laps : m_refs).size() >= count * m_clients.size())
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::pair<long, Clock::time_point>> got;
        got.swap(lap ? m_laps : m_refs);
        return got;
    }

private:
    void Arrived(const mosquitto_message* msg) {
        const Clock::time_point at = Clock::now();
        const std::string payload(static_cast<const char*>(msg->payload), msg->payloadlen);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (std::strcmp(msg->topic, "bench/ref") == 0) {
            m_refs.emplace_back(std::atol(payload.c_str()), at);
        } else if (payload.find("\"event\":\"lap\"") != std::string::npos) {
            const size_t seq = payload.find("\"seq\":");
            if (seq != std::string::npos)
                m_laps.emplace_back(std::atol(payload.c_str() + seq + 6), at);
        }
    }
    void Run() {
        std::vector<pollfd> fds(m_clients.size());
        Clock::time_point misc = Clock::now();
        while (!m_stop) {
            // Their keepalive: the broker drops a client that says nothing.
            if (Clock::now() - misc > std::chrono::seconds(1)) {
                misc = Clock::now();
                for (mosquitto* m : m_clients)
                    mosquitto_loop_misc(m);
            }
            for (size_t i = 0; i < m_clients.size(); ++i) {
                fds[i].fd = mosquitto_socket(m_clients[i]);
                fds[i].events = POLLIN | (mosquitto_want_write(m_clients[i]) ? POLLOUT : 0);
                fds[i].revents = 0;
            }
            if (poll(fds.data(), fds.size(), 100) <= 0)
                continue;
            for (size_t i = 0; i < m_clients.size(); ++i) {
                if (fds[i].revents & POLLIN)
                    mosquitto_loop_read(m_clients[i], 1);
                if (fds[i].revents & POLLOUT)
                    mosquitto_loop_write(m_clients[i], 1);
            }
        }
    }
    std::vector<mosquitto*> m_clients;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_subscribed{0};
    std::mutex m_mutex;
    std::vector<std::pair<long, Clock::time_point>> m_laps, m_refs;
};

// Each message's time to each subscriber, in ms, from when it was sent
// (`sent[n - 1]` for number n).
std::vector<double> FanoutTimes(const std::vector<std::pair<long, Clock::time_point>>& got,
                                const std::vector<Clock::time_point>& sent) {
    std::vector<double> times;
    for (const auto& [n, at] : got)
        if (n >= 1 && static_cast<size_t>(n) <= sent.size())
            times.push_back(Ms(at - sent[n - 1]));
    return times;
}

std::string Fixed(double v, int digits = 2) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}

// Sends `keys` key-downs (and -ups) of `key` to `focus` at once and waits until
// `watch` has been still for two seconds: the key-downs per second from the
// first sent to the last change of `watch`.
double KeyBurst(Display& x, xcb_keycode_t key, xcb_window_t focus, xcb_window_t watch, int keys) {
    x.Focus(focus);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    x.Watch(watch);
    x.Drain();
    const Clock::time_point t0 = Clock::now();
    Clock::time_point last = t0;
    x.Keys(key, keys);
    for (;;) {
        bool any = false;
        x.Events(Clock::now() + std::chrono::seconds(2), [&](xcb_window_t, Clock::time_point at) {
            last = at;
            any = true;
            return true;
        });
        if (!any)
            break;
    }
    x.Unwatch();
    return keys / std::chrono::duration<double>(last - t0).count();
}

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--zentrel")
            o.zentrel = value;
        else if (key == "--ideal")
            o.ideal = value;
        else if (key == "--minimal")
            o.minimal = value;
        else if (key == "--server-pid")
            o.server = std::atoi(value.c_str());
        else if (key == "--laps")
            o.laps = std::atoi(value.c_str());
        else if (key == "--keys")
            o.keys = std::atoi(value.c_str());
        else if (key == "--starts")
            o.starts = std::atoi(value.c_str());
        else if (key == "--broker-rounds")
            o.brokerRounds = std::max(1, std::atoi(value.c_str()));
        else if (key == "--taps")
            o.taps = std::max(16, std::atoi(value.c_str()));
        else
            Fail("unknown option " + key);
    }
    for (std::string* path : {&o.zentrel, &o.ideal, &o.minimal}) {
        // The programs start in a work folder of their own.
        char* absolute = realpath(path->c_str(), nullptr);
        if (!absolute)
            Fail("no program " + *path);
        *path = absolute;
        std::free(absolute);
    }
    if (o.server <= 0)
        Fail(
            "usage: zentrel_outside_bench --zentrel BIN --ideal BIN --minimal BIN --server-pid PID "
            "[--laps N] [--keys N] [--starts N]");
    return o;
}

} // namespace

int main(int argc, char** argv) {
    const Options o = Parse(argc, argv);
    signal(SIGPIPE, SIG_IGN);
    Display x;

    // A work folder with the program and its config.ini beside it.
    char dirTemplate[] = "/tmp/zentrel-outside-XXXXXX";
    if (!mkdtemp(dirTemplate))
        Fail("no temporary folder");
    const std::string work = dirTemplate;
    const std::string zentrel = work + "/zentrel";
    {
        std::ifstream in(o.zentrel, std::ios::binary);
        std::ofstream out(zentrel, std::ios::binary);
        out << in.rdbuf();
        if (!out)
            Fail("can't copy " + o.zentrel);
    }
    chmod(zentrel.c_str(), 0755);
    // Enough laps to go that neither the udp laps nor the burst reach 0.
    const int laps = std::max(20000, 2 * o.laps + o.keys + o.taps + 1000);
    std::ofstream(work + "/config.ini") << ZentrelConfig(laps);
    setenv("XDG_STATE_HOME", work.c_str(), 1);

    std::vector<std::string> idealArgv = {o.ideal, std::to_string(UDP_PORT_IDEAL),
                                          std::to_string(laps), "0,0,1"};
    for (const MirrorPlace& m : MirrorPlaces())
        idealArgv.push_back(std::to_string(m.x) + "," + std::to_string(m.y) + "," +
                            std::to_string(MIRROR_SCALE));
    const std::vector<std::string> minimalArgv = {o.minimal, "0", "0"};
    const std::vector<std::string> zentrelArgv = {zentrel};

    // Start: the programs in turn, each start waited for and ended.
    std::vector<double> startZ, startM, startI, cpuZ, cpuM, rssZ, rssM;
    long windowBytes = 0;
    for (int round = 0; round < o.starts; ++round) {
        Program m = StartAndWait(x, minimalArgv, work);
        startM.push_back(m.startMs);
        cpuM.push_back(m.startCpuMs);
        rssM.push_back(m.rssKb);
        End(m.pid);
        Program i = StartAndWait(x, idealArgv, work);
        startI.push_back(i.startMs);
        End(i.pid);
        Program z = StartAndWait(x, zentrelArgv, work);
        startZ.push_back(z.startMs);
        cpuZ.push_back(z.startCpuMs);
        rssZ.push_back(z.rssKb);
        windowBytes = WindowBytes(x);
        End(z.pid);
        x.Sync();
    }
    // The minimal program's own window is part of its memory too.
    const double rssBeyondMb = (Median(rssZ) - Median(rssM)) / 1024.0 -
                               (windowBytes - 4.0 * BOARD_W * BOARD_H) / 1048576.0;

    // Idle and laps: the ideal program, then Zentrel with a run going. Team
    // 1's key is "1" in both.
    const xcb_keycode_t one = x.KeycodeOf('1');
    setenv("IDEAL_KEY_LAP", std::to_string(one).c_str(), 1);
    Program ideal = StartAndWait(x, idealArgv, work);
    unsetenv("IDEAL_KEY_LAP");
    const double idleIdeal = IdleShare(ideal.pid, 3);
    const LapResult lapsIdeal = UdpLaps(x, o, ideal.pid, UDP_PORT_IDEAL);
    const xcb_window_t idealBoardWindow = x.Find("zentrel-board").at(0).id;
    const std::vector<double> keyLapsIdeal =
        KeyLaps(x, o.laps, one, idealBoardWindow, idealBoardWindow);
    End(ideal.pid);

    Program minimal = StartAndWait(x, minimalArgv, work);
    const double idleMinimal = IdleShare(minimal.pid, 3);
    End(minimal.pid);

    // Zentrel started, its run begun by Return in the main window (START),
    // and let settle.
    bool running = false;
    const auto startRunning = [&](std::vector<Display::Window>* mainsFound) {
        Program p = StartAndWait(x, zentrelArgv, work);
        *mainsFound = x.Find("Zentrel", true);
        if (mainsFound->size() != 1)
            Fail("no main window");
        x.Focus((*mainsFound)[0].id);
        x.Keys(x.KeycodeOf(0xff0d), 1); // Return: START
        running = false;
        for (int i = 0; i < 100 && !running; ++i) {
            StateCounts(WEB_PORT, &running);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!running)
            Fail("the run did not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return p;
    };
    std::vector<Display::Window> mains;
    Program z = startRunning(&mains);
    const double idleZentrel = IdleShare(z.pid, 3);
    const LapResult lapsZentrel = UdpLaps(x, o, z.pid, UDP_PORT_ZENTREL);
    const std::vector<double> keyLapsZentrel =
        KeyLaps(x, o.laps, one, mains[0].id, x.Find("zentrel-board").at(0).id);

    // Lap stations: 16 tapping together, each its taps one after the other
    // as its page sends them, every tap to be answered 200.
    const std::vector<long> beforeTaps = StateCounts(WEB_PORT, &running);
    const uint64_t tapCpu0 = CpuNs(z.pid), tapServer0 = CpuNs(o.server);
    std::atomic<int> answered{0};
    const Clock::time_point tapsBegan = Clock::now();
    {
        std::vector<std::thread> stations;
        for (int s = 1; s <= STATIONS; ++s)
            stations.emplace_back([&, s] {
                for (int i = 0; i < o.taps / STATIONS; ++i)
                    if (StationTap(WEB_PORT, s, 1 + (s + i) % 4,
                                   "s" + std::to_string(s) + ".bench." + std::to_string(i)) == 200)
                        ++answered;
            });
        for (std::thread& t : stations)
            t.join();
    }
    const double tapsSeconds = std::chrono::duration<double>(Clock::now() - tapsBegan).count();
    const int taps = o.taps / STATIONS * STATIONS;
    const double tapCpuMs = (CpuNs(z.pid) - tapCpu0) / 1e6 / taps;
    const double tapServerMs = (CpuNs(o.server) - tapServer0) / 1e6 / taps;
    const std::vector<long> afterTaps = StateCounts(WEB_PORT, &running);
    long tapsCounted = 0;
    for (size_t i = 0; i < 4 && i < beforeTaps.size() && i < afterTaps.size(); ++i)
        tapsCounted += beforeTaps[i] - afterTaps[i];

    // Key burst: the sender alone (keys to no program), then into Zentrel.
    x.Focus(XCB_NONE);
    Clock::time_point t0 = Clock::now();
    x.Keys(one, o.keys);
    const double senderPerSecond =
        o.keys / std::chrono::duration<double>(Clock::now() - t0).count();

    const std::vector<long> before = StateCounts(WEB_PORT, &running);
    const uint64_t keyCpu0 = CpuNs(z.pid);
    const double keysPerSecond =
        KeyBurst(x, one, mains[0].id, x.Find("zentrel-board").at(0).id, o.keys);
    const double keyCpuMs = (CpuNs(z.pid) - keyCpu0) / 1e6;
    const std::vector<long> after = StateCounts(WEB_PORT, &running);
    const long counted = before.empty() || after.empty() ? -1 : before[0] - after[0];
    End(z.pid);

    // On the broker: 1,000 subscribers; the udp laps again, each lap's time to
    // every subscriber and the program's CPU per lap; then the broker's own
    // fan-out of a message published straight to it, 60 ms apart like the laps.
    // The CPU with the broker on against off: runs of the program with and
    // without it in turn, beside the same broker and subscribers, the first
    // with it (its laps are the ones timed to the subscribers).
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    const pid_t broker = StartBroker(work);
    std::vector<double> brokerLap, brokerRef, cpuOn, cpuOff, brokerOn, brokerOff;
    double bareClientMs = 0;
    {
        Fanout fanout(SUBSCRIBERS);
        // Without the program on the broker, the benchmark's own client puts
        // what a lap puts there (an event at QoS 1 to every subscriber, a
        // retained state) as each datagram goes: the broker and the
        // subscribers are as busy beside the program either way.
        mosquitto* loader = mosquitto_new("bench-load", true, nullptr);
        if (!loader || mosquitto_connect(loader, "127.0.0.1", BROKER_PORT, 60) != MOSQ_ERR_SUCCESS)
            Fail("the broker's load can't connect");
        for (int i = 0; i < 20; ++i)
            mosquitto_loop(loader, 50, 1); // its CONNACK
        const std::string loadEvent(190, 'e'), loadState(530, 's');
        // Its CPU for them is the least a lap on the broker costs a client.
        double loadCpuMs = 0;
        int loads = 0;
        const auto load = [&] {
            const double cpu0 = ThreadCpuMs();
            mosquitto_publish(loader, nullptr, "bench/load", static_cast<int>(loadEvent.size()),
                              loadEvent.data(), 1, false);
            mosquitto_publish(loader, nullptr, "bench/loadstate",
                              static_cast<int>(loadState.size()), loadState.data(), 0, true);
            while (mosquitto_want_write(loader))
                mosquitto_loop_write(loader, 1);
            mosquitto_loop_read(loader, 1); // the acknowledgements so far
            mosquitto_loop_misc(loader);
            loadCpuMs += ThreadCpuMs() - cpu0;
            ++loads;
        };
        const auto lapsOnce = [&](bool onBroker) {
            std::ofstream(work + "/config.ini") << ZentrelConfig(laps, onBroker);
            std::vector<Display::Window> brokerMains;
            Program zb = startRunning(&brokerMains);
            const uint64_t broker0 = CpuNs(broker);
            const LapResult r =
                UdpLaps(x, o, zb.pid, UDP_PORT_ZENTREL, onBroker ? std::function<void()>() : load);
            const double brokerMs = (CpuNs(broker) - broker0) / 1e6 / o.laps;
            (onBroker ? cpuOn : cpuOff).push_back(r.cpuMsPerLap);
            (onBroker ? brokerOn : brokerOff).push_back(brokerMs);
            if (onBroker) {
                const auto arrivals = fanout.Take(true, o.laps);
                if (brokerLap.empty())
                    brokerLap = FanoutTimes(arrivals, r.sent);
            }
            End(zb.pid);
        };
        for (int round = 0; round < o.brokerRounds; ++round) {
            lapsOnce(true);
            lapsOnce(false);
        }
        mosquitto_disconnect(loader);
        mosquitto_destroy(loader);
        bareClientMs = loadCpuMs / std::max(1, loads);
        // The reference: a client of the benchmark's own publishing straight
        // to the broker, its loop run here (nothing between it and the socket).
        mosquitto* pub = mosquitto_new("bench-pub", true, nullptr);
        if (!pub || mosquitto_connect(pub, "127.0.0.1", BROKER_PORT, 60) != MOSQ_ERR_SUCCESS)
            Fail("the reference publisher can't connect");
        for (int i = 0; i < 20; ++i)
            mosquitto_loop(pub, 50, 1); // its CONNACK
        std::vector<Clock::time_point> refSent;
        for (int i = 1; i <= o.laps; ++i) {
            const std::string n = std::to_string(i);
            refSent.push_back(Clock::now());
            if (mosquitto_publish(pub, nullptr, "bench/ref", static_cast<int>(n.size()), n.data(),
                                  0, false) != MOSQ_ERR_SUCCESS)
                Fail("the reference publisher can't publish");
            while (mosquitto_want_write(pub))
                mosquitto_loop_write(pub, 1);
            const Clock::time_point next = refSent.back() + std::chrono::milliseconds(60);
            while (Clock::now() < next)
                mosquitto_loop(pub, 10, 1);
        }
        brokerRef = FanoutTimes(fanout.Take(false, o.laps), refSent);
        mosquitto_disconnect(pub);
        mosquitto_destroy(pub);
    }
    End(broker);

    // The same burst into a minimal Qt window and into the ideal program.
    std::vector<std::string> minimalKeysArgv = minimalArgv;
    minimalKeysArgv.push_back(std::to_string(o.keys));
    Program mk = StartAndWait(x, minimalKeysArgv, work);
    const std::vector<Display::Window> minimalWindows = x.Find("zentrel_minimal_qt");
    if (minimalWindows.empty())
        Fail("no minimal Qt window");
    const double minimalKeysPerSecond =
        KeyBurst(x, one, minimalWindows[0].id, minimalWindows[0].id, o.keys);
    End(mk.pid);
    setenv("IDEAL_KEYS", std::to_string(o.keys).c_str(), 1);
    Program ik = StartAndWait(x, idealArgv, work);
    unsetenv("IDEAL_KEYS");
    const xcb_window_t idealBoard = x.Find("zentrel-board").at(0).id;
    const double idealKeysPerSecond = KeyBurst(x, one, idealBoard, idealBoard, o.keys);
    End(ik.pid);

    auto idealCpu = lapsIdeal.cpuMsPerLap + lapsIdeal.serverMsPerLap;
    auto zentrelCpu = lapsZentrel.cpuMsPerLap + lapsZentrel.serverMsPerLap;
    std::printf("| what | goal | Zentrel | reference | ratio |\n|---|---|---|---|---|\n");
    const auto latencyRow = [](const char* what, const char* goal, const std::vector<double>& z,
                               const std::vector<double>& ideal) {
        std::printf("| %s, median / p99 | %s | %s / %s ms | ideal %s / %s ms | %sx |\n", what, goal,
                    Fixed(Median(z)).c_str(), Fixed(Percentile(z, 0.99)).c_str(),
                    Fixed(Median(ideal)).c_str(), Fixed(Percentile(ideal, 0.99)).c_str(),
                    Fixed(Median(z) / Median(ideal), 1).c_str());
    };
    latencyRow("udp lap to board pixels", "<= 2 / 10 ms", lapsZentrel.board, lapsIdeal.board);
    latencyRow("udp lap to the last mirror's pixels", "-", lapsZentrel.mirror, lapsIdeal.mirror);
    latencyRow("team key (XTEST) to board pixels", "-", keyLapsZentrel, keyLapsIdeal);
    std::printf("| CPU per lap, board + 9 mirrors at S=4 (program + X server) | <= 1.5x | %s + %s "
                "ms | ideal %s + %s ms | %sx |\n",
                Fixed(lapsZentrel.cpuMsPerLap, 3).c_str(),
                Fixed(lapsZentrel.serverMsPerLap, 3).c_str(),
                Fixed(lapsIdeal.cpuMsPerLap, 3).c_str(), Fixed(lapsIdeal.serverMsPerLap, 3).c_str(),
                Fixed(zentrelCpu / idealCpu).c_str());
    std::printf(
        "| key burst of %d, counted | >= 0.75x, all | %.0f/s, %ld counted (%s ms CPU) | "
        "sender alone %.0f/s (ideal %.0f/s, minimal Qt %.0f/s) | %sx (%sx of minimal Qt) |\n",
        o.keys, keysPerSecond, counted, Fixed(keyCpuMs, 0).c_str(), senderPerSecond,
        idealKeysPerSecond, minimalKeysPerSecond, Fixed(keysPerSecond / senderPerSecond).c_str(),
        Fixed(keysPerSecond / minimalKeysPerSecond).c_str());
    std::printf("| %d lap stations tapping together, %d taps: answered, counted; CPU per lap "
                "(program + X server) | all; CPU per lap within the noise of a udp lap's | %d "
                "answered, %ld counted, %.0f taps/s; %s + %s ms | a udp lap %s + %s ms | %sx |\n",
                STATIONS, taps, answered.load(), tapsCounted, taps / tapsSeconds,
                Fixed(tapCpuMs, 3).c_str(), Fixed(tapServerMs, 3).c_str(),
                Fixed(lapsZentrel.cpuMsPerLap, 3).c_str(),
                Fixed(lapsZentrel.serverMsPerLap, 3).c_str(),
                Fixed((tapCpuMs + tapServerMs) / zentrelCpu).c_str());
    std::printf(
        "| a udp lap to %d MQTT subscribers on loopback, median / p99 | - | %s / %s ms (%zu "
        "of %d arrivals) | the broker's own fan-out %s / %s ms | %sx |\n",
        SUBSCRIBERS, Fixed(Median(brokerLap)).c_str(), Fixed(Percentile(brokerLap, 0.99)).c_str(),
        brokerLap.size(), SUBSCRIBERS * o.laps, Fixed(Median(brokerRef)).c_str(),
        Fixed(Percentile(brokerRef, 0.99)).c_str(),
        Fixed(Median(brokerLap) / Median(brokerRef), 1).c_str());
    const auto list = [](const std::vector<double>& v) {
        std::string text;
        for (double d : v)
            text += (text.empty() ? "" : ", ") + Fixed(d, 3);
        return text;
    };
    std::printf("| the program's CPU per lap with the broker on against off (beside the same "
                "broker traffic to %d subscribers; median of %d runs each, in turn) | within "
                "+0.05 ms of off | %s ms (%s; the broker's %s ms) | off %s ms (%s; the broker's "
                "%s ms); a bare libmosquitto client putting the same event and state a lap %s "
                "ms | %+.3f ms (%sx the bare client's) |\n",
                SUBSCRIBERS, o.brokerRounds, Fixed(Median(cpuOn), 3).c_str(), list(cpuOn).c_str(),
                Fixed(Median(brokerOn), 1).c_str(), Fixed(Median(cpuOff), 3).c_str(),
                list(cpuOff).c_str(), Fixed(Median(brokerOff), 1).c_str(),
                Fixed(bareClientMs, 3).c_str(), Median(cpuOn) - Median(cpuOff),
                Fixed((Median(cpuOn) - Median(cpuOff)) / bareClientMs, 1).c_str());
    std::printf("| start to board shown, wall (median of %d) | <= 1.2x | %s ms | minimal Qt %s ms "
                "(ideal %s ms) | %sx |\n",
                o.starts, Fixed(Median(startZ), 1).c_str(), Fixed(Median(startM), 1).c_str(),
                Fixed(Median(startI), 1).c_str(), Fixed(Median(startZ) / Median(startM)).c_str());
    std::printf(
        "| start to board shown, CPU of the program | - | %s ms | minimal Qt %s ms | %sx |\n",
        Fixed(Median(cpuZ), 1).c_str(), Fixed(Median(cpuM), 1).c_str(),
        Fixed(Median(cpuZ) / Median(cpuM)).c_str());
    std::printf("| RSS after start beyond the minimal program and the windows' pixels | <= 4 MB | "
                "%s MB | minimal Qt %s MB, the program's window pixels %s MB | - |\n",
                Fixed(rssBeyondMb, 1).c_str(), Fixed(Median(rssM) / 1024.0, 1).c_str(),
                Fixed(windowBytes / 1048576.0, 1).c_str());
    std::printf("| idle CPU while running (udp lines only) | 0 | %s %% | minimal Qt %s %%, ideal "
                "%s %% | - |\n",
                Fixed(idleZentrel * 100, 3).c_str(), Fixed(idleMinimal * 100, 3).c_str(),
                Fixed(idleIdeal * 100, 3).c_str());
    if (lapsZentrel.missed || lapsIdeal.missed)
        std::printf("\nLaps not on the board within 60 ms: Zentrel %d, ideal %d.\n",
                    lapsZentrel.missed, lapsIdeal.missed);
    if (counted != o.keys)
        std::printf("\nKEYS LOST OR DOUBLED: %d sent, %ld counted.\n", o.keys, counted);
    if (answered != taps || tapsCounted != taps)
        std::printf("\nSTATION TAPS LOST OR DOUBLED: %d sent, %d answered, %ld counted.\n", taps,
                    answered.load(), tapsCounted);
    std::string cleanup = "rm -rf '" + work + "'";
    if (std::system(cleanup.c_str()) != 0)
        return 1;
    return counted == o.keys && answered == taps && tapsCounted == taps ? 0 : 1;
}
