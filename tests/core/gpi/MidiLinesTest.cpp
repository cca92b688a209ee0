// MIDI lines: what each message means, line names and their errors, and real
// MIDI through a JACK server with the dummy driver (no sound hardware needed,
// as on CI) from a sender of the test's own made with RtMidi.
#include "MidiGpiSource.h"
#include "LineReading.h"
#include "TimedGpiLine.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <RtMidi.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Events = std::vector<std::pair<std::string, GpiEvent>>;

Events Of(std::vector<unsigned char> message) {
    Events events;
    MidiEvents(message.data(), message.size(),
               [&](const std::string& key, GpiEvent e) { events.emplace_back(key, e); });
    return events;
}

TEST(MidiEvents, NotesAndControllersCloseAndOpen) {
    const struct {
        const char* what;
        std::vector<unsigned char> message;
        Events expected;
    } cases[] = {
        {"note on",
         {0x90, 60, 100},
         {{"note:60", GpiEvent::Close}, {"note:60/ch:1", GpiEvent::Close}}},
        {"note off",
         {0x80, 60, 64},
         {{"note:60", GpiEvent::Open}, {"note:60/ch:1", GpiEvent::Open}}},
        {"note on, velocity 0",
         {0x9F, 36, 0},
         {{"note:36", GpiEvent::Open}, {"note:36/ch:16", GpiEvent::Open}}},
        {"controller 64 at 64",
         {0xB1, 64, 64},
         {{"cc:64", GpiEvent::Close}, {"cc:64/ch:2", GpiEvent::Close}}},
        {"controller 64 at 63",
         {0xB1, 64, 63},
         {{"cc:64", GpiEvent::Open}, {"cc:64/ch:2", GpiEvent::Open}}},
        {"a program change", {0xC0, 5}, {}},
        {"pitch bend", {0xE0, 0, 64}, {}},
        {"cut short", {0x90, 60}, {}},
        {"a clock tick", {0xF8}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Of(c.message), c.expected) << c.what;
}

TEST(MidiLineSpec, NamesAndTheirErrors) {
    const struct {
        const char* spec;
        std::string port, key, error; // error: a part of the reason, when refused
    } cases[] = {
        {"midi:nanoPAD2/note:36", "nanoPAD2", "note:36", ""},
        {"midi:Foot Switch/cc:64", "Foot Switch", "cc:64", ""},
        {"midi:USB MIDI/note:0/ch:10", "USB MIDI", "note:0/ch:10", ""},
        {"midi:USB MIDI/ch:10/note:127", "USB MIDI", "note:127/ch:10", ""},
        {"midi:a/b/cc:1", "a/b", "cc:1", ""},
        {"midi:pad/note:128", "", "", "a note is 0 to 127, not \"128\""},
        {"midi:pad/cc:-1", "", "", "a controller is 0 to 127"},
        {"midi:pad/note:36/ch:17", "", "", "a channel is ch:1 to ch:16, not \"ch:17\""},
        {"midi:pad/note:36/ch:0", "", "", "a channel is ch:1 to ch:16"},
        {"midi:pad/pc:3", "", "", "not midi:<port>/note:<0-127> or midi:<port>/cc:<0-127>"},
        {"midi:pad", "", "", "not midi:<port>/note:"},
        {"midi:/note:36", "", "", "no MIDI input named"},
        {"midi:pad/note:x", "", "", "a note is 0 to 127"},
    };
    for (const auto& c : cases) {
        MidiLineSpec spec;
        std::string why;
        const bool ok = ParseMidiLineSpec(c.spec, &spec, &why);
        EXPECT_EQ(ok, c.error.empty()) << c.spec << ": " << why;
        if (ok) {
            EXPECT_EQ(spec.port, c.port) << c.spec;
            EXPECT_EQ(spec.Key(), c.key) << c.spec;
        } else {
            EXPECT_NE(why.find(c.error), std::string::npos) << c.spec << ": " << why;
        }
    }
}

// The name an input is found again by when it is plugged in again: without
// the number its system gave it this time.
TEST(MidiInputBaseName, WithoutTheNumberOfThisPlugging) {
    const struct {
        const char* name;
        MidiNaming naming;
        const char* base;
    } cases[] = {
        {"nanoPAD2:nanoPAD2 MIDI 1 24:0", MidiNaming::ClientAndPort, "nanoPAD2:nanoPAD2 MIDI 1"},
        {"Midi Through:Midi Through Port-0 14:0", MidiNaming::ClientAndPort,
         "Midi Through:Midi Through Port-0"},
        {"pads 24:x", MidiNaming::ClientAndPort, "pads 24:x"},
        {"pads 2", MidiNaming::ClientAndPort, "pads 2"},
        {"nanoPAD2 1", MidiNaming::DeviceIndex, "nanoPAD2"},
        {"USB MIDI 10", MidiNaming::DeviceIndex, "USB MIDI"},
        {"USB MIDI", MidiNaming::DeviceIndex, "USB MIDI"},
        {"zentrel-test-sender:pads 2", MidiNaming::Plain, "zentrel-test-sender:pads 2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MidiInputBaseName(c.name, c.naming), c.base) << c.name;
}

// Which input an open or lost port takes in the system's list as it is now.
TEST(MidiInputNamed, AnInputIsFoundAgainByItsNameAndNotTakenForAnother) {
    using N = MidiNaming;
    const struct {
        const char* what;
        std::vector<std::string> names;
        std::string current, base;
        MidiNaming naming;
        std::set<std::string> held;
        int index;
        std::string renamed;
    } cases[] = {
        {"open and still there",
         {"Midi Through:Port-0 14:0", "pad:pad MIDI 1 24:0"},
         "pad:pad MIDI 1 24:0",
         "pad:pad MIDI 1",
         N::ClientAndPort,
         {"pad:pad MIDI 1 24:0"},
         1,
         ""},
        {"open, gone (ALSA: plugged in again under a new client is another subscription)",
         {"pad:pad MIDI 1 28:0"},
         "pad:pad MIDI 1 24:0",
         "pad:pad MIDI 1",
         N::ClientAndPort,
         {"pad:pad MIDI 1 24:0"},
         -1,
         ""},
        {"lost, back under a new client",
         {"Midi Through:Port-0 14:0", "pad:pad MIDI 1 28:0"},
         "",
         "pad:pad MIDI 1",
         N::ClientAndPort,
         {},
         1,
         ""},
        {"lost; the same name is another device that never went",
         {"pad:pad MIDI 1 28:0"},
         "",
         "pad:pad MIDI 1",
         N::ClientAndPort,
         {"pad:pad MIDI 1 28:0"},
         -1,
         ""},
        {"lost; of two of that name, the one no port holds",
         {"pad 0", "pad 1"},
         "",
         "pad",
         N::DeviceIndex,
         {"pad 0"},
         1,
         ""},
        {"open on Windows, renumbered when an input before it went",
         {"USB MIDI 0"},
         "USB MIDI 1",
         "USB MIDI",
         N::DeviceIndex,
         {"USB MIDI 1"},
         0,
         "USB MIDI 0"},
        {"open on Windows and still there under its number",
         {"pad 0", "USB MIDI 1"},
         "USB MIDI 1",
         "USB MIDI",
         N::DeviceIndex,
         {"USB MIDI 1"},
         1,
         ""},
        {"JACK: a port is its own name",
         {"sender:pads 2"},
         "",
         "sender:pads",
         N::Plain,
         {},
         -1,
         ""},
        {"nothing there", {}, "", "pad", N::DeviceIndex, {}, -1, ""},
    };
    for (const auto& c : cases) {
        std::string renamed = "stale";
        EXPECT_EQ(MidiInputNamed(c.names, c.current, c.base, c.naming, c.held, &renamed), c.index)
            << c.what;
        EXPECT_EQ(renamed, c.renamed) << c.what;
    }
}

#ifndef _WIN32
// A JACK server of the tests' own (the dummy driver) and a MIDI sender on it.
// Its name belongs to the build folder the tests run in: JACK keeps a table of
// at most eight server names on the machine, and a name used again takes its
// old place, so repeated runs never fill it (the suite's JACK tests take turns).
std::string ServerName() {
    char folder[4096] = "";
    if (!getcwd(folder, sizeof folder))
        return "zentrel-tests";
    char name[64];
    std::snprintf(name, sizeof name, "zentrel-tests-%08zx",
                  std::hash<std::string>()(folder) & 0xFFFFFFFFu);
    return name;
}

class JackMidi : public ::testing::Test {
protected:
    pid_t server = 0;
    std::unique_ptr<RtMidiOut> sender;

    void SetUp() override {
        const std::string name = ServerName();
        setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        const char* argv[] = {"jackd", "--no-realtime", "-d",   "dummy", "-r", "48000",
                              "-p",    "256",           nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        const int spawned =
            posix_spawnp(&server, "jackd", &quiet, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&quiet);
        ASSERT_EQ(spawned, 0)
            << "jackd can't be started (scripts/setup --for-tests installs jackd2)";
        // The sender can be made once the server is up.
        ASSERT_TRUE(Eventually(
            [&] {
                try {
                    sender = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "zentrel-test-sender");
                    sender->openVirtualPort("pads");
                    return true;
                } catch (const RtMidiError&) {
                    sender.reset();
                    return false;
                }
            },
            30))
            << "the JACK server did not come up";
    }
    void TearDown() override {
        sender.reset();
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
    }
    void Send(std::vector<unsigned char> message) { sender->sendMessage(&message); }
};

TEST_F(JackMidi, NotesAndAPedalFromASenderCount) {
    std::string why;
    auto pad = OpenMidiGpiLine("midi:zentrel-test-sender/note:36", &why);
    ASSERT_TRUE(pad) << why;
    auto pedal = OpenMidiGpiLine("midi:ZENTREL-TEST-SENDER:pads/cc:64/ch:1", &why);
    ASSERT_TRUE(pedal) << why;
    auto* timed = dynamic_cast<ITimedGpiLine*>(pad.get());
    ASSERT_TRUE(timed);
    timed->Arm(SystemTickCount() - 1000, true);
    // JACK connects the input to the sender; the first message once it has.
    ASSERT_TRUE(Eventually([&] {
        Send({0x90, 36, 100});
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return Read(*pad)[1] > 0;
    })) << "no note arrived";
    const int32_t closings = Read(*pad)[1];
    Send({0x80, 36, 0});  // note off: an opening
    Send({0x90, 36, 0});  // velocity 0: an opening
    Send({0x90, 37, 90}); // another note: not this line
    EXPECT_TRUE(Eventually([&] {
        return Read(*pad) == std::array<int32_t, 3>{2, closings, 0};
    })) << Read(*pad)[0]
        << " " << Read(*pad)[1];
    std::vector<uint32_t> passed;
    timed->TakePassed(&passed);
    EXPECT_EQ(passed.size(), 1u); // the first press; the rest came within the guard

    Send({0xB0, 64, 127}); // pressed
    Send({0xB0, 64, 100}); // still pressed: no event
    Send({0xB1, 64, 0});   // channel 2: not this line
    Send({0xB0, 64, 10});  // released
    EXPECT_TRUE(Eventually([&] {
        return Read(*pedal) == std::array<int32_t, 3>{1, 1, 0};
    })) << Read(*pedal)[0]
        << " " << Read(*pedal)[1];
}

// The sender goes away during a run (a pad unplugged, its program ended): the
// line is lost, and once an input of the same name is there again, it is
// opened again and counts on.
TEST_F(JackMidi, AnInputThatGoesAwayIsLostAndCountsAgainWhenItIsBack) {
    std::string why;
    auto pad = OpenMidiGpiLine("midi:zentrel-test-sender:pads/note:36", &why);
    ASSERT_TRUE(pad) << why;
    const auto closingsAfterANote = [&](int32_t before) {
        return Eventually([&] {
            Send({0x90, 36, 100});
            Send({0x80, 36, 0});
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return Read(*pad)[1] > before;
        });
    };
    ASSERT_TRUE(closingsAfterANote(0)) << "no note arrived";
    EXPECT_FALSE(pad->Lost());

    sender.reset();
    EXPECT_TRUE(Eventually([&] { return pad->Lost(); })) << "not lost though the input went";
    const int32_t before = Read(*pad)[1];

    // JACK renames a client whose name it has not let go of yet: made again
    // until the input has its old name.
    const auto named = [] {
        RtMidiIn inputs(RtMidi::UNIX_JACK, "zentrel-test-lister");
        for (unsigned i = 0, n = inputs.getPortCount(); i < n; ++i)
            if (inputs.getPortName(i) == "zentrel-test-sender:pads")
                return true;
        return false;
    };
    ASSERT_TRUE(Eventually([&] {
        try {
            sender = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "zentrel-test-sender");
            sender->openVirtualPort("pads");
            if (named())
                return true;
        } catch (const RtMidiError&) {
        }
        sender.reset();
        return false;
    }));
    EXPECT_TRUE(Eventually([&] { return !pad->Lost(); })) << "still lost though it is back";
    EXPECT_TRUE(closingsAfterANote(before)) << "no note counted once it was back";
}

TEST_F(JackMidi, AnInputThatIsNotThereIsNamed) {
    std::string why;
    EXPECT_FALSE(OpenMidiGpiLine("midi:no such pad/note:36", &why));
    EXPECT_NE(why.find("no MIDI input named like \"no such pad\" (inputs here:"), std::string::npos)
        << why;
    EXPECT_NE(why.find("zentrel-test-sender:pads"), std::string::npos) << why;
    bool listed = false;
    for (const std::string& name : MidiInputNames())
        listed |= name.find("zentrel-test-sender:pads") != std::string::npos;
    EXPECT_TRUE(listed);
}

#else
// The Windows build opens MIDI lines through Windows multimedia; without a MIDI
// input (as under Wine here) a line says so.
TEST(WindowsMidi, LinesOpenThroughWindowsMultimedia) {
    std::string why;
    EXPECT_FALSE(OpenMidiGpiLine("midi:no such pad/note:36", &why));
    EXPECT_TRUE(why == "no MIDI input on this machine" ||
                why.rfind("no MIDI input named like \"no such pad\"", 0) == 0)
        << why;
}
#endif

} // namespace
