#include "CueNotifier.h"
#include "Finish.h"
#include "FinishCues.h"
#include "LineReading.h"
#include "RunJournal.h"
#include "RunResults.h"
#include "SoundPlayer.h"
#include "TestFiles.h"
#include "TestSockets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

const std::array<Colour, 6> kTeamColours{0x0000FF, 0x00FF00, 0xFF0000,
                                         0x00FFFF, 0xFF00FF, 0x808080};

// A mono 16-bit WAV file of `frames` samples at 8000 Hz.
std::string Wav(int frames) {
    const auto le32 = [](uint32_t v) {
        return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    };
    const auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    std::string data;
    for (int i = 0; i < frames; ++i)
        data += le16(static_cast<uint16_t>((i % 16) * 1000));
    return "RIFF" + le32(36 + static_cast<uint32_t>(data.size())) + "WAVEfmt " + le32(16) +
           le16(1) + le16(1) + le32(8000) + le32(16000) + le16(2) + le16(16) + "data" +
           le32(static_cast<uint32_t>(data.size())) + data;
}

} // namespace

// What config.ini's lines make of the last lap and the finish, and each value
// that can't be used refused with its reason while the rest still works.
TEST(FinishCues, ConfigValuesAndTheirRefusals) {
    TempDir dir;
    dir.Write("bell.wav", Wav(100));
    dir.Write("noise.txt", "not a sound at all");
    const std::string config = dir.Path() + "/config.ini";
    struct Case {
        const char* name;
        std::function<void(AppConfig&)> set;
        std::function<void(const FinishCues&)> check;
        const char* refused; // the start of the one problem, or ""
    };
    const std::vector<Case> cases = {
        {"nothing asked", [](AppConfig&) {},
         [](const FinishCues& c) {
             EXPECT_EQ(c.lastLap, 0);
             EXPECT_FALSE(c.places);
             EXPECT_EQ(c.CueLap(), 1);
             EXPECT_TRUE(c.notify.empty());
         },
         ""},
        {"bell lap, colour and flash",
         [](AppConfig& a) {
             a.lastLap = 2;
             a.lastLapColour = "#1a2B3c ";
             a.lastLapFlash = true;
         },
         [](const FinishCues& c) {
             EXPECT_EQ(c.lastLap, 2);
             EXPECT_EQ(c.lastLapColour, 0x3C2B1Au);
             EXPECT_TRUE(c.Flashes());
         },
         ""},
        {"colour without #", [](AppConfig& a) { a.lastLapColour = "FFFF00"; },
         [](const FinishCues& c) {
             EXPECT_EQ(c.lastLapColour, FinishCues::DEFAULT_LAST_LAP_COLOUR);
         },
         "lastlapcolor=FFFF00: a colour is written #RRGGBB"},
        {"finish colour too short", [](AppConfig& a) { a.finishColour = "#12345"; },
         [](const FinishCues& c) { EXPECT_EQ(c.finishColour, FinishCues::DEFAULT_FINISH_COLOUR); },
         "finishcolor=#12345: a colour is written #RRGGBB"},
        {"bell lap beyond the laps", [](AppConfig& a) { a.lastLap = 11; },
         [](const FinishCues& c) { EXPECT_EQ(c.lastLap, 0); },
         "lastlap=11: it is beyond the 10 laps of loop="},
        {"bell lap below 1", [](AppConfig& a) { a.lastLap = -2; },
         [](const FinishCues& c) { EXPECT_EQ(c.lastLap, 0); }, "lastlap=-2: the laps to go"},
        {"places", [](AppConfig& a) { a.finish = "place"; },
         [](const FinishCues& c) { EXPECT_TRUE(c.places); }, ""},
        {"an unknown finish", [](AppConfig& a) { a.finish = "first"; },
         [](const FinishCues& c) { EXPECT_FALSE(c.places); }, "finish=first: it is finish=place"},
        {"a sound beside config.ini", [](AppConfig& a) { a.finishSound = "bell.wav"; },
         [&](const FinishCues& c) { EXPECT_EQ(c.finishSound, dir.Path() + "/bell.wav"); }, ""},
        {"a missing sound", [](AppConfig& a) { a.lastLapSound = "gone.wav"; },
         [](const FinishCues& c) { EXPECT_TRUE(c.lastLapSound.empty()); },
         "lastlapsound=gone.wav: can't be played ("},
        {"not a sound", [](AppConfig& a) { a.finishSound = "noise.txt"; },
         [](const FinishCues& c) { EXPECT_TRUE(c.finishSound.empty()); },
         "finishsound=noise.txt: can't be played (it is not a WAV file)"},
        {"notify", [](AppConfig& a) { a.notify = "osc:192.0.2.7:9000"; },
         [](const FinishCues& c) { EXPECT_EQ(c.notify, "osc:192.0.2.7:9000"); }, ""},
        {"notify without a port", [](AppConfig& a) { a.notify = "udp:lights"; },
         [](const FinishCues& c) { EXPECT_TRUE(c.notify.empty()); },
         "notify=udp:lights: it is notify=udp:<host>:<port>"},
        {"notify by tcp", [](AppConfig& a) { a.notify = "tcp:lights:80"; },
         [](const FinishCues& c) { EXPECT_TRUE(c.notify.empty()); }, "notify=tcp:lights:80"},
        {"a flash without a bell lap", [](AppConfig& a) { a.lastLapFlash = true; },
         [](const FinishCues& c) { EXPECT_FALSE(c.Flashes()); }, "lastlapflash=1: there is no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppConfig app;
        app.loopCount = 10;
        c.set(app);
        std::vector<std::string> problems;
        const FinishCues cues = CuesOf(app, config, &problems);
        c.check(cues);
        if (*c.refused == '\0') {
            EXPECT_TRUE(problems.empty()) << problems.front();
        } else {
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_EQ(problems[0].rfind(c.refused, 0), 0u) << problems[0];
        }
    }
}

// Without any of the keys the face is today's board: the counts in the
// teams' colours, whatever the counts.
TEST(FinishCues, WithoutTheKeysTheFaceIsTheCountsInTheTeamsColours) {
    const FinishCues none;
    const std::vector<std::array<int32_t, 6>> counts = {
        {10, 10, 10, 10, 10, 10}, {1, 2, 0, 1, 0, 3}, {0, 0, 0, 0, 0, 0}, {-1, 1, 999, 0, 1, 1}};
    for (const auto& c : counts)
        for (int teams = 1; teams <= 6; ++teams)
            EXPECT_EQ(FaceOf(none, kTeamColours, teams, c, {1, 2, 3, 4, 5, 6}, false),
                      (BoardFace{teams, c, kTeamColours}));
}

TEST(FinishCues, BellLapFlashAndPlacesOnTheFace) {
    FinishCues cues;
    cues.lastLap = 2;
    cues.lastLapColour = 0x00FFFF;
    cues.flash = true;
    cues.places = true;
    cues.finishColour = 0x00FF00;
    const std::array<int32_t, 6> counts{3, 2, 1, 0, 0, 0};
    const std::array<int, 6> places{0, 0, 0, 2, 0, 1}; // team 5 is at 0 with no place: loop=0
    const BoardFace lit = FaceOf(cues, kTeamColours, 6, counts, places, true);
    EXPECT_EQ(lit.numbers, (std::array<int32_t, 6>{3, 2, 1, 2, 0, 1}));
    EXPECT_EQ(lit.colours,
              (std::array<Colour, 6>{0x0000FF, 0x00FFFF, 0x00FFFF, 0x00FF00, 0xFF00FF, 0x00FF00}));
    const BoardFace dark = FaceOf(cues, kTeamColours, 6, counts, places, false);
    EXPECT_EQ(dark.numbers, lit.numbers);
    EXPECT_EQ(dark.colours[1], kTeamColours[1]) << "a dark flash shows the team's own colour";
    EXPECT_EQ(dark.colours[2], kTeamColours[2]);
    EXPECT_EQ(dark.colours[3], 0x00FF00u) << "places do not flash";
    cues.places = false;
    EXPECT_EQ(FaceOf(cues, kTeamColours, 6, counts, places, true).numbers, counts);
}

TEST(RunResults, ElapsedTimeByTheTickWhereItCanBeTrusted) {
    struct Case {
        const char* name;
        Moment from, to;
        int64_t expected;
    };
    const std::vector<Case> cases = {
        {"same clock", {1000u, 50000}, {62345u, 111346}, 61345},
        {"the tick wraps", {0xFFFFFF00u, 50000}, {0x00000100u, 50512}, 512},
        {"the wall clock was set back", {1000u, 50000}, {3000u, 40000}, 2000},
        {"the wall clock was set forward", {1000u, 50000}, {3000u, 90000}, 40000},
        {"another boot", {900000u, 50000}, {1000u, 250000}, 200000},
        {"a start read back from the journal", {std::nullopt, 50000}, {777u, 51234}, 1234},
        {"the wall clock went back without a tick", {std::nullopt, 50000}, {777u, 49000}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ElapsedMs(c.from, c.to), c.expected) << c.name;
}

// A scripted run: times from the moments, places by who got to 0 first, and a
// lap given back that takes a place back.
TEST(RunResults, LapTimesPlacesAndAPlaceTakenBack) {
    RunResults results;
    const int64_t wall = 1700000000000;
    results.Begin(3, {10000u, wall});
    const auto at = [&](uint32_t ms) { return Moment{10000u + ms, wall + ms}; };
    results.Lap(0, at(60000), 2);
    results.Lap(1, at(61000), 2);
    results.Lap(0, at(118000), 1);
    results.Lap(1, at(125000), 1);
    results.Lap(1, at(180500), 0); // team 2 first
    results.Lap(0, at(181000), 0); // team 1 second
    EXPECT_EQ(results.Places(), (std::array<int, 6>{2, 1, 0, 0, 0, 0}));
    const TeamResult first = results.Team(1);
    EXPECT_EQ(first.laps, 3);
    EXPECT_EQ(first.lastMs, 55500);
    EXPECT_EQ(first.bestMs, 55500);
    EXPECT_EQ(first.averageMs, 60167); // 180500 / 3, rounded
    EXPECT_EQ(first.place, 1);
    EXPECT_EQ(first.totalMs, 180500);
    EXPECT_EQ(results.Team(2).laps, 0);
    EXPECT_EQ(results.Team(2).bestMs, -1);

    // The first finisher's last lap was a mistake: its place goes, the second
    // moves up, and its lap times are what they were before that lap.
    results.GiveBack(1, 1);
    EXPECT_EQ(results.Places(), (std::array<int, 6>{1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(results.Team(1).laps, 2);
    EXPECT_EQ(results.Team(1).lastMs, 64000);
    EXPECT_EQ(results.Team(1).totalMs, -1);
    results.Lap(1, at(190000), 0); // and finishes again, now second
    EXPECT_EQ(results.Place(1), 2);
    EXPECT_EQ(results.Team(1).lastMs, 65000);
    EXPECT_EQ(results.Team(1).totalMs, 190000);

    EXPECT_EQ(results.AsCsv(), "place,team,laps,last,best,average,total\n"
                               "1,1,3,63.000,58.000,60.333,181.000\n"
                               "2,2,3,65.000,61.000,63.333,190.000\n"
                               ",3,0,,,,\n");
    EXPECT_EQ(
        results.AsJson().rfind(
            "[{\"team\":1,\"place\":1,\"laps\":3,\"last\":63000,\"best\":58000,\"average\":60333,"
            "\"total\":181000}",
            0),
        0u);
    EXPECT_NE(results.AsJson().find("{\"team\":3,\"place\":null,\"laps\":0,\"last\":null"),
              std::string::npos);
}

// The journal keeps what the results need: a run read back gives the same
// results as the one counted, and a run resumed goes on from them.
TEST(RunResults, TheJournalGivesTheSameResults) {
    TempDir dir;
    RunJournal journal;
    std::string error;
    ASSERT_TRUE(journal.Open(dir.Path() + "/journal.db", &error)) << error;
    const int64_t wall = 1700000000000;
    ASSERT_TRUE(journal.BeginRun(wall, 2, 2, {2, 2}));
    RunResults live;
    live.Begin(2, {std::nullopt, wall});
    const auto event = [&](int team, int change, int32_t count, uint32_t ms) {
        const Moment at{5000u + ms, wall + ms};
        journal.Record(JournalEvent{at.tick.value(), at.wallMs, team, change, count, "button"});
        if (change < 0)
            live.Lap(team, at, count);
        else
            live.GiveBack(team, count);
    };
    event(0, -1, 1, 30000);
    event(1, -1, 1, 31000);
    event(1, -1, 0, 59000);
    event(1, +1, 1, 60000);
    event(0, -1, 0, 61000);
    ASSERT_TRUE(journal.Commit());
    const std::optional<int64_t> id = journal.LastRunId();
    ASSERT_TRUE(id);
    RunResults replayed;
    replayed.Replay(*journal.Run(*id), journal.Events(*id));
    EXPECT_EQ(replayed.AsCsv(), live.AsCsv());
    EXPECT_EQ(replayed.Place(0), 1);
    // Resumed: the next lap is timed from the last one in the journal.
    replayed.Lap(1, {5000u + 92000, wall + 92000}, 0);
    EXPECT_EQ(replayed.Team(1).lastMs, 61000);
    EXPECT_EQ(replayed.Place(1), 2);
}

namespace {
// A udp socket on the loopback that notify= sends to.
class CueReceiver {
public:
    CueReceiver() : m_socket(socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_bound = bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        socklen_t length = sizeof address;
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = std::to_string(ntohs(address.sin_port));
    }
    ~CueReceiver() { CloseSocket(m_socket); }
    bool Bound() const { return m_bound; }
    const std::string& Port() const { return m_port; }
    // The next datagram within `ms`, or "(nothing)".
    std::string Next(int ms = 5000) {
        pollfd wait{m_socket, POLLIN, 0};
        if (poll(&wait, 1, ms) != 1)
            return "(nothing)";
        char data[512];
        const auto got = recv(m_socket, data, sizeof data, 0);
        return std::string(data, got > 0 ? static_cast<size_t>(got) : 0);
    }

private:
    decltype(socket(AF_INET, SOCK_DGRAM, 0)) m_socket;
    bool m_bound = false;
    std::string m_port;
};
} // namespace

// Each cue is one datagram to notify=: text over udp, an OSC message over osc.
TEST(CueNotifier, SendsEachCueAsOneDatagram) {
    CueReceiver receiver;
    ASSERT_TRUE(receiver.Bound());
    const std::string port = receiver.Port();
    const auto receive = [&] { return receiver.Next(); };
    CueNotifier udp;
    std::string why;
    ASSERT_TRUE(udp.Open("udp:127.0.0.1:" + port, &why)) << why;
    udp.LastLap(3);
    udp.Finish(3, 1);
    EXPECT_EQ(receive(), "lastlap 3");
    EXPECT_EQ(receive(), "finish 3 1");
    EXPECT_TRUE(udp.TakeFailure().empty());

    // OSC is part of every build.
    std::string osc_why;
    CueNotifier osc;
    ASSERT_TRUE(osc.Open("osc:127.0.0.1:" + port, &osc_why)) << osc_why;
    osc.Finish(2, 4);
    // "/zentrel/finish" padded to 16 bytes, ",ii" to 4, two big-endian int32.
    EXPECT_EQ(receive(), std::string("/zentrel/finish\0,ii\0\0\0\0\x02\0\0\0\x04", 28));
    osc.LastLap(6);
    EXPECT_EQ(receive(), std::string("/zentrel/lastlap\0\0\0\0,i\0\0\0\0\0\x06", 28));

    CueNotifier nowhere;
    EXPECT_FALSE(nowhere.Open("udp:no-such-host.invalid:9000", &why));
    EXPECT_NE(why.find("can't be found"), std::string::npos) << why;
    EXPECT_FALSE(nowhere.IsOpen());
    nowhere.LastLap(1); // harmless
}

namespace {
// A name server that answers only when the test says so, and whether it has.
struct HeldLookup {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false, found = false;
    std::atomic<int> asked{0}, answered{0};

    CueNotifier::Resolver Resolver(std::shared_ptr<HeldLookup> self) {
        return [self](const std::string&, const std::string& port, CueNotifier::Address* to,
                      std::string* why) {
            ++self->asked;
            std::unique_lock<std::mutex> lock(self->mutex);
            // Bounded, so a notifier that waited for it fails its test
            // instead of hanging the suite.
            self->changed.wait_for(lock, std::chrono::seconds(60), [&] { return self->released; });
            const bool ok = self->found && CueNotifier::SystemResolver("127.0.0.1", port, to, why);
            if (!self->found)
                *why = "the host \"cues.example\" can't be found (no answer)";
            ++self->answered;
            return ok;
        };
    }
    void Answer(bool withAddress) {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        found = withAddress;
        changed.notify_all();
    }
};
} // namespace

// notify= with a host name: the start does not wait for the name server, the
// cues of the meantime go out in order once the address is known, and a host
// that can't be found is told once, through the wake.
TEST(CueNotifier, AHostNameIsLookedUpWithoutHoldingUpTheStart) {
    CueReceiver receiver;
    ASSERT_TRUE(receiver.Bound());
    const std::string target = "udp:cues.example:" + receiver.Port();
    std::atomic<int> wakes{0};
    const auto wake = [&] { ++wakes; };

    for (const bool found : {true, false}) {
        SCOPED_TRACE(found ? "found" : "not found");
        auto lookup = std::make_shared<HeldLookup>();
        CueNotifier notifier(lookup->Resolver(lookup));
        std::string why;
        ASSERT_TRUE(notifier.Open(target, &why, CueNotifier::Lookup::InBackground, wake)) << why;
        EXPECT_EQ(lookup->answered, 0) << "the start waited for the lookup";
        EXPECT_TRUE(notifier.IsOpen());
        notifier.LastLap(3);
        notifier.Finish(3, 1);
        EXPECT_TRUE(notifier.TakeFailure().empty());
        lookup->Answer(found);
        if (found) {
            EXPECT_EQ(receiver.Next(), "lastlap 3");
            EXPECT_EQ(receiver.Next(), "finish 3 1");
            notifier.LastLap(4);
            EXPECT_EQ(receiver.Next(), "lastlap 4");
            EXPECT_EQ(wakes, 0);
            EXPECT_TRUE(notifier.TakeFailure().empty());
        } else {
            ASSERT_TRUE(Eventually([&] { return wakes == 1; }));
            EXPECT_EQ(notifier.TakeFailure(), "notify=" + target +
                                                  ": the host \"cues.example\" can't be found "
                                                  "(no answer): nothing is sent");
            EXPECT_TRUE(notifier.TakeFailure().empty()) << "told twice";
            EXPECT_FALSE(notifier.IsOpen());
            notifier.LastLap(5); // harmless, and told no more
            EXPECT_TRUE(notifier.TakeFailure().empty());
            EXPECT_EQ(receiver.Next(300), "(nothing)");
        }
        EXPECT_EQ(lookup->asked, 1);
    }

    // An address written as numbers is used at once, even in the background.
    auto never = std::make_shared<HeldLookup>();
    CueNotifier direct(never->Resolver(never));
    std::string why;
    ASSERT_TRUE(direct.Open("osc:127.0.0.1:" + receiver.Port(), &why,
                            CueNotifier::Lookup::InBackground, wake))
        << why;
    direct.LastLap(2);
    EXPECT_EQ(receiver.Next(), std::string("/zentrel/lastlap\0\0\0\0,i\0\0\0\0\0\x02", 28));
    EXPECT_EQ(never->asked, 0);
}

// The program ends while the name server still says nothing: the lookup that
// answers afterwards wakes no one (the session it would wake is gone).
TEST(CueNotifier, ALookupThatOutlivesItsNotifierWakesNoOne) {
    auto lookup = std::make_shared<HeldLookup>();
    std::atomic<int> wakes{0};
    {
        CueNotifier notifier(lookup->Resolver(lookup));
        std::string why;
        ASSERT_TRUE(notifier.Open("osc:cues.example:9000", &why, CueNotifier::Lookup::InBackground,
                                  [&] { ++wakes; }));
        notifier.Finish(1, 1);
        ASSERT_TRUE(Eventually([&] { return lookup->asked == 1; }));
    }
    lookup->Answer(false);
    ASSERT_TRUE(Eventually([&] { return lookup->answered == 1; }));
    EXPECT_EQ(wakes, 0);
}

// A run through the finish as the session tells it: the bell-lap cue once,
// the finish with the team's place, nothing for the laps between; the flash
// runs only while a team is in its bell lap, and ends lit.
TEST(Finish, CuesFlashAndFaceOfARun) {
    CueReceiver receiver;
    ASSERT_TRUE(receiver.Bound());
    const auto received = [&] {
        std::vector<std::string> datagrams;
        for (std::string d = receiver.Next(); d != "(nothing)"; d = receiver.Next(300))
            datagrams.push_back(d);
        return datagrams;
    };

    AppConfig config;
    config.lastLap = 2;
    config.lastLapFlash = true;
    config.finish = "place";
    config.notify = "udp:127.0.0.1:" + receiver.Port();
    config.teamColours = kTeamColours;
    Finish finish;
    std::vector<std::string> problems;
    finish.Prepare(config, "/nowhere/config.ini", nullptr, &problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(finish.Sounds(), nullptr) << "no sound asked for: no player";

    std::array<int32_t, 6> counts{3, 3, 3, 0, 0, 0};
    finish.Begin(3, Moment{1000u, 1000});
    EXPECT_FALSE(finish.FlashWanted(3, counts));
    // Team 3 laps to 2 (the bell lap), 1 and 0; team 1 once.
    const std::vector<std::pair<int, int32_t>> laps = {{2, 2}, {0, 2}, {2, 1}, {2, 0}};
    uint32_t tick = 1000;
    for (const auto& [team, after] : laps) {
        tick += 60000;
        counts[team] = after;
        finish.Lap(team, Moment{tick, tick}, after);
        finish.Cue(team, after);
    }
    EXPECT_EQ(received(), (std::vector<std::string>{"lastlap 3", "lastlap 1", "finish 3 1"}));
    EXPECT_TRUE(finish.TakeFailures().empty());
    EXPECT_EQ(finish.Results().Place(2), 1);

    // Team 1 is in its bell lap: the flash runs, its dark beat shows the
    // team's own colour, and the finished team keeps its place's colour.
    EXPECT_TRUE(finish.FlashWanted(3, counts));
    EXPECT_FALSE(finish.FlashWanted(0, counts)) << "no team of the run in its bell lap";
    const BoardFace lit = finish.Face(kTeamColours, 3, counts);
    EXPECT_EQ(lit.numbers[2], 1) << "a finished team shows its place";
    finish.Flash();
    const BoardFace dark = finish.Face(kTeamColours, 3, counts);
    EXPECT_NE(lit.colours[0], kTeamColours[0]);
    EXPECT_EQ(dark.colours[0], kTeamColours[0]);
    EXPECT_EQ(dark.colours[2], lit.colours[2]);
    EXPECT_TRUE(finish.LightFlash()) << "dark: the board must be drawn";
    EXPECT_EQ(finish.Face(kTeamColours, 3, counts), lit);
    EXPECT_FALSE(finish.LightFlash()) << "lit already: nothing to draw";
}

#ifndef _WIN32
namespace {
// ALSA's default output as files in `dir` (through the file plugin, into
// nothing): each play makes a file of its own (played.raw, played.raw.0001,
// ...), so what was played can be counted there.
std::string UseFileForSound(const TempDir& dir, bool broken = false) {
    const std::string out = dir.Path() + "/played.raw";
    const std::string conf = broken
                                 ? "pcm.!default { type hw card 97 }\n"
                                 : "pcm.!default { type file slave { pcm { type null } } file \"" +
                                       out + "\" format \"raw\" truncate false }\n";
    setenv("ALSA_CONFIG_PATH", dir.Write("asound.conf", conf).c_str(), 1);
    return out;
}

// The sizes of the plays' files.
std::vector<long> Played(const TempDir& dir) {
    std::vector<long> sizes;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        if (entry.path().filename().string().rfind("played.raw", 0) == 0)
            sizes.push_back(static_cast<long>(entry.file_size()));
    return sizes;
}
} // namespace
#endif

// Each play goes to the output once and whole, on the player's thread.
TEST(SoundPlayer, EachPlayGoesToTheOutputOnce) {
#ifdef _WIN32
    // Windows plays through its own sound device; a machine without one (Wine
    // on a build machine) tells that once, and nothing waits.
    TempDir dir;
    SoundPlayer player;
    std::string why;
    ASSERT_TRUE(player.Set(SoundPlayer::Finish, dir.Write("bell.wav", Wav(800)), &why)) << why;
    EXPECT_FALSE(player.Set(SoundPlayer::LastLap, dir.Write("noise.wav", "RIFF"), &why));
    for (int i = 0; i < 3; ++i)
        player.Play(SoundPlayer::Finish);
    player.WaitIdle();
    const std::string failure = player.TakeFailure();
    if (player.Played() == 3) {
        EXPECT_TRUE(failure.empty()) << failure;
    } else {
        EXPECT_EQ(player.Played(), 0);
        EXPECT_NE(failure.find("Windows could not play it"), std::string::npos) << failure;
        EXPECT_EQ(failure.find('\n'), std::string::npos) << "told more than once: " << failure;
    }
    std::printf("sound output here: %s\n", player.Played() == 3 ? "played" : failure.c_str());
#else
    TempDir dir;
    UseFileForSound(dir);
    SoundPlayer player;
    std::string why;
    ASSERT_TRUE(player.Set(SoundPlayer::Finish, dir.Write("bell.wav", Wav(800)), &why)) << why;
    EXPECT_FALSE(player.Has(SoundPlayer::LastLap));
    player.Play(SoundPlayer::LastLap); // none set: nothing
    for (int i = 0; i < 3; ++i)
        player.Play(SoundPlayer::Finish);
    player.WaitIdle();
    EXPECT_EQ(player.Played(), 3);
    EXPECT_EQ(Played(dir), (std::vector<long>{800 * 2, 800 * 2, 800 * 2}));
    EXPECT_TRUE(player.TakeFailure().empty());
    EXPECT_FALSE(player.Set(SoundPlayer::LastLap, dir.Path() + "/none.wav", &why));
    EXPECT_FALSE(why.empty());
#endif
}

// An output that can't play is told once for each sound, not at every play.
TEST(SoundPlayer, AnOutputThatCantPlayIsToldOnce) {
#ifdef _WIN32
    GTEST_SKIP() << "on Windows the test above meets a machine without a sound device";
#else
    TempDir dir;
    UseFileForSound(dir, true);
    std::atomic<int> woken{0};
    SoundPlayer player([&] { ++woken; });
    std::string why;
    ASSERT_TRUE(player.Set(SoundPlayer::LastLap, dir.Write("bell.wav", Wav(80)), &why)) << why;
    player.Play(SoundPlayer::LastLap);
    player.Play(SoundPlayer::LastLap);
    player.WaitIdle();
    EXPECT_EQ(player.Played(), 0);
    const std::string failure = player.TakeFailure();
    EXPECT_EQ(failure.rfind("The sound " + dir.Path() + "/bell.wav can't be played: ", 0), 0u)
        << failure;
    EXPECT_EQ(woken, 1);
    player.Play(SoundPlayer::LastLap);
    player.WaitIdle();
    EXPECT_TRUE(player.TakeFailure().empty());
#endif
}
