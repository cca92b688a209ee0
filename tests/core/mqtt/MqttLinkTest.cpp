/*
 * Runs MqttLink against a broker started for each test and checks order, reconnecting, login,
 * wills, the hello, TLS and high descriptor numbers. A Client wraps one link: the link's callback
 * wakes WaitFor, which moves what arrived into the client's list and then asks the test's
 * condition again. Tests therefore see new messages only through WaitFor or WaitForState, not by
 * looking at Got() alone. A subscriber with a clean session is connected before anything is
 * published to it, unless the test is about what the broker retains.
 */
#include "MqttLink.h"

#include "TestBroker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Only the address is set; the login and TLS tests change the other settings, and the TLS test the
// port too, on the options made from this.
BrokerSettings On(const TestBroker& broker) {
    BrokerSettings settings;
    settings.host = "127.0.0.1";
    settings.port = broker.Port();
    return settings;
}

// A link and what it was told: its wakes counted, its messages gathered.
class Client {
public:
    explicit Client(MqttLink::Options options) : m_link([this] { Woken(); }) {
        std::string why;
        m_started = m_link.Start(options, &why);
        // An EXPECT, since gtest's ASSERT macros can't be used in a constructor. Start succeeds
        // even when no broker answers, so a failure here means the options themselves were
        // refused.
        EXPECT_TRUE(m_started) << why;
    }
    MqttLink& Link() { return m_link; }
    // Waits (at most `limit`) until `done` holds of what arrived so far.
    template <typename Done> bool WaitFor(Done done, std::chrono::seconds limit = 30s) {
        // Held while `done` runs and let go only during the wait, so `done` may read Got() but
        // must not call WaitFor on the same client: the mutex is not recursive.
        std::unique_lock<std::mutex> lock(m_mutex);
        // Fixed once, so that frequent wakes can't push the end further away.
        const auto by = std::chrono::steady_clock::now() + limit;
        for (;;) {
            for (MqttLink::Message& m : m_link.TakeReceived())
                m_got.push_back(std::move(m));
            // Asked before the time is checked: even a limit of 0 takes in what has arrived and
            // looks once.
            if (done())
                return true;
            // Acknowledgements wake nobody: looked at every 20 ms as well.
            const auto now = std::chrono::steady_clock::now();
            if (now >= by)
                return false;
            // The shorter of the two waits counts: with 5 ms left it sleeps 5 ms, not 20. A wake
            // without cause only costs another look.
            m_woken.wait_until(lock, std::min(by, now + 20ms));
        }
    }
    // Looks at the state of the moment, so one that came and went between two looks is missed.
    // Messages are gathered meanwhile as well.
    bool WaitForState(MqttLink::State state, std::chrono::seconds limit = 30s) {
        return WaitFor([&] { return m_link.CurrentStatus().state == state; }, limit);
    }
    std::vector<MqttLink::Message>& Got() { return m_got; }

private:
    // Takes the mutex before notifying, so that a wake can't fall between a `done` that said no
    // and the wait that follows it.
    void Woken() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_woken.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_woken;
    std::vector<MqttLink::Message> m_got;
    // Declared after the mutex, the condition and the list: members are destroyed in reverse
    // order, so the link goes while what its callback uses still exists.
    MqttLink m_link;
    bool m_started = false;
};

// With `persistent` the broker keeps the session under this client id and queues QoS 1 messages
// while the subscriber is disconnected. The filter takes in every topic below t/, including what a
// client publishes there itself.
MqttLink::Options Subscribing(const TestBroker& broker, const std::string& id,
                              bool persistent = false) {
    MqttLink::Options o;
    o.broker = On(broker);
    o.clientId = id;
    o.cleanSession = !persistent;
    o.subscriptions = {"t/#"};
    return o;
}

MqttLink::Options Publishing(const TestBroker& broker, const std::string& id,
                             bool lazyReads = false) {
    MqttLink::Options o;
    o.broker = On(broker);
    o.clientId = id;
    o.lazyReads = lazyReads;
    return o;
}

// QoS 1 and not retained: one who subscribes later doesn't get it, unlike the state messages.
MqttLink::Message Event(int n) {
    return MqttLink::Message{"t/events", std::to_string(n), 1, false};
}

// The numbers of the events that arrived, in their order.
std::vector<int> Numbers(const std::vector<MqttLink::Message>& got) {
    std::vector<int> numbers;
    for (const MqttLink::Message& m : got)
        if (m.topic == "t/events")
            numbers.push_back(std::stoi(m.payload));
    return numbers;
}

// Every number from 0 to count - 1 arrived, first in order; a number seen
// again (a QoS 1 delivery repeated after a broker came back) is one seen
// before, never one ahead of its turn.
void ExpectEachInOrder(const std::vector<int>& numbers, int count, int* repeats) {
    // The next number not seen yet. With count 4, the numbers 0 1 2 1 2 3 give two repeats and end
    // at 4; 0 2 fails at the 2, as 1 was due.
    int next = 0;
    *repeats = 0;
    for (int n : numbers) {
        if (n == next)
            ++next;
        else if (n < next)
            ++*repeats;
        else
            ADD_FAILURE() << n << " came before " << next;
    }
    // Catches a missing tail, which the loop can't notice: 0 1 2 with count 4 ends at 3.
    EXPECT_EQ(next, count);
}

// With the broker's answers read at once, and with the next message or a
// little later (lazyReads).
class MqttLinkPublishing : public testing::TestWithParam<bool> {};

} // namespace

INSTANTIATE_TEST_SUITE_P(MqttLink, MqttLinkPublishing, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             // These names replace the plain index in the names of the tests.
                             return info.param ? "AnswersReadLater" : "AnswersReadAtOnce";
                         });

TEST_P(MqttLinkPublishing, MessagesArriveOnceInOrderAndTheStateIsTheNewest) {
    TestBroker broker;
    ASSERT_TRUE(broker.Start());
    Client subscriber(Subscribing(broker, "sub"));
    ASSERT_TRUE(subscriber.WaitForState(MqttLink::State::Connected));
    Client publisher(Publishing(broker, "pub", GetParam()));
    ASSERT_TRUE(publisher.WaitForState(MqttLink::State::Connected));
    for (int i = 0; i < 2000; ++i) {
        publisher.Link().Publish(Event(i));
        // A state goes out among the events at 0, 100 and so on to 1900; Numbers() leaves them out
        // by their topic.
        if (i % 100 == 0)
            publisher.Link().PublishLatest({"t/state", "state " + std::to_string(i), 1, true});
    }
    publisher.Link().PublishLatest({"t/state", "state last", 1, true});
    // At least 2000, not exactly: a repeated event would end the wait too, and the comparison
    // below then shows it.
    ASSERT_TRUE(subscriber.WaitFor([&] { return Numbers(subscriber.Got()).size() >= 2000; }));
    std::vector<int> expected(2000);
    for (int i = 0; i < 2000; ++i)
        expected[i] = i;
    // Stricter than ExpectEachInOrder: the broker stays up here, so not even a repeat is accepted.
    EXPECT_EQ(Numbers(subscriber.Got()), expected);
    EXPECT_TRUE(publisher.WaitFor([&] { return publisher.Link().CurrentStatus().waiting == 0; }));
    // One who comes later finds the newest state kept.
    Client late(Subscribing(broker, "late"));
    ASSERT_TRUE(late.WaitFor([&] {
        for (const auto& m : late.Got())
            if (m.topic == "t/state")
                return true;
        return false;
    }));
    for (const auto& m : late.Got())
        if (m.topic == "t/state") {
            EXPECT_EQ(m.payload, "state last");
            // A broker sets the retain flag on what it had kept for a new subscription, which
            // tells it from a live message.
            EXPECT_TRUE(m.retain);
        }
}

TEST_P(MqttLinkPublishing, WhatWaitsWhileTheBrokerIsAwayArrivesInOrderOnceItIsBack) {
    TestBroker broker;
    ASSERT_TRUE(broker.Start());
    // A kept session, since the publisher may be back before the subscriber: the broker then has
    // to hold events for it.
    Client subscriber(Subscribing(broker, "sub-kept", true));
    ASSERT_TRUE(subscriber.WaitForState(MqttLink::State::Connected));
    Client publisher(Publishing(broker, "pub", GetParam()));
    ASSERT_TRUE(publisher.WaitForState(MqttLink::State::Connected));
    // Runs on through the three parts: 0 to 299 before the stop, 300 to 599 while the broker is
    // away, 600 to 899 after its return.
    int n = 0;
    for (; n < 300; ++n)
        publisher.Link().Publish(Event(n));
    broker.Stop();
    ASSERT_TRUE(publisher.WaitForState(MqttLink::State::Away));
    EXPECT_FALSE(publisher.Link().CurrentStatus().why.empty());
    // Publishing never waits for a broker that is away.
    const auto before = std::chrono::steady_clock::now();
    for (; n < 600; ++n)
        publisher.Link().Publish(Event(n));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    EXPECT_GT(publisher.Link().CurrentStatus().waiting, 0u);
    ASSERT_TRUE(broker.Start());
    ASSERT_TRUE(publisher.WaitForState(MqttLink::State::Connected));
    for (; n < 900; ++n)
        publisher.Link().Publish(Event(n));
    // Waits for the last number and not for 900 messages: repeats count as messages too, so 900
    // could be reached with some still to come.
    ASSERT_TRUE(subscriber.WaitFor([&] {
        const auto numbers = Numbers(subscriber.Got());
        return !numbers.empty() && numbers.back() == 899;
    }));
    int repeats = 0;
    ExpectEachInOrder(Numbers(subscriber.Got()), 900, &repeats);
    EXPECT_EQ(publisher.Link().CurrentStatus().dropped, 0u);
    // Printed and not checked: how many repeat depends on which acknowledgements were still out
    // when the broker stopped.
    std::printf("repeated after the broker came back: %d of 900\n", repeats);
}

TEST(MqttLink, AStartWithoutTheBrokerWaitsForIt) {
    TestBroker broker; // not started yet
    Client publisher(Publishing(broker, "pub"));
    ASSERT_TRUE(publisher.WaitForState(MqttLink::State::Away));
    EXPECT_NE(publisher.Link().CurrentStatus().why.find("refused"), std::string::npos)
        << publisher.Link().CurrentStatus().why;
    for (int i = 0; i < 10; ++i)
        publisher.Link().Publish(Event(i));
    publisher.Link().PublishLatest({"t/state", "kept", 1, true});
    ASSERT_TRUE(broker.Start());
    ASSERT_TRUE(publisher.WaitForState(MqttLink::State::Connected));
    // Everything must have gone out before the subscriber comes, or a late event could reach it
    // ahead of the state.
    ASSERT_TRUE(publisher.WaitFor([&] { return publisher.Link().CurrentStatus().waiting == 0; }));
    Client subscriber(Subscribing(broker, "sub"));
    ASSERT_TRUE(subscriber.WaitFor([&] { return !subscriber.Got().empty(); }));
    // The ten events were not retained, so the state is the first thing a newcomer gets.
    EXPECT_EQ(subscriber.Got()[0].payload, "kept");
}

TEST(MqttLink, TheBrokersLoginIsChecked) {
    // Never started: it lends its folder, because the real broker needs the password file's path
    // when it is constructed.
    TestBroker probe;
    // mosquitto_passwd writes the broker's password file.
    const std::string file = probe.Write("passwords", "");
    ASSERT_EQ(
        std::system(("mosquitto_passwd -b '" + file + "' zentrel 'right one' 2>/dev/null").c_str()),
        0);
    TestBroker broker("password_file " + file + "\nallow_anonymous false\n");
    ASSERT_TRUE(broker.Start());
    MqttLink::Options wrong = Publishing(broker, "wrong");
    wrong.broker.user = "zentrel";
    wrong.broker.password = "wrong one";
    Client refused(wrong);
    ASSERT_TRUE(refused.WaitForState(MqttLink::State::Away));
    EXPECT_NE(refused.Link().CurrentStatus().why.find("not authorised"), std::string::npos)
        << refused.Link().CurrentStatus().why;
    MqttLink::Options right = wrong;
    // An id of its own: a broker drops the older connection when a second one comes with the same
    // id. Otherwise only the password differs from the refused client.
    right.clientId = "right";
    right.broker.password = "right one";
    Client taken(right);
    EXPECT_TRUE(taken.WaitForState(MqttLink::State::Connected));
}

// A program that vanishes leaves its last will (the one of its connection
// now, after Become); one that stops says its goodbye instead.
TEST(MqttLink, AVanishedClientsWillAndAStoppedOnesGoodbye) {
    TestBroker broker;
    ASSERT_TRUE(broker.Start());
    MqttLink::Options owner = Publishing(broker, "owner");
    owner.will = MqttLink::Message{"t/owner", "gone 1", 1, true};
    Client watcher(Subscribing(broker, "watcher"));
    // The last word on the topic wins, so each step below waits for the newest one.
    auto ownerWord = [&] {
        std::string word;
        for (const auto& m : watcher.Got())
            if (m.topic == "t/owner")
                word = m.payload;
        return word;
    };
    const pid_t child = fork();
    // The child must not leave this branch, or it would run the rest of the tests a second time.
    // Its client is never destroyed, so no destructor can end the connection properly.
    if (child == 0) {
        // Killed as it is, connected: no goodbye.
        auto* vanishing = new Client(owner);
        vanishing->WaitForState(MqttLink::State::Connected);
        // MQTT hands over a will when connecting, so a new will takes a new connection. If the old
        // one were still in force, the watcher would read "gone 1" after the kill.
        vanishing->Link().Become(MqttLink::Message{"t/owner", "gone 2", 1, true}, {"t/laps"});
        vanishing->Link().Publish({"t/owner", "here 2", 1, true});
        for (;;)
            pause();
    }
    // The kill waits for this word, so that the child is known to have got past Become.
    ASSERT_TRUE(watcher.WaitFor([&] { return ownerWord() == "here 2"; })) << ownerWord();
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(watcher.WaitFor([&] { return ownerWord() == "gone 2"; })) << ownerWord();

    {
        // Its will is "gone 1" again: a stop that merely cut the connection would show that
        // instead of "ended".
        Client stopping(owner);
        ASSERT_TRUE(stopping.WaitForState(MqttLink::State::Connected));
        stopping.Link().Publish({"t/owner", "here", 1, true});
        ASSERT_TRUE(watcher.WaitFor([&] { return ownerWord() == "here"; }));
        stopping.Link().Stop(MqttLink::Message{"t/owner", "ended", 1, true}, 5000);
    }
    ASSERT_TRUE(watcher.WaitFor([&] { return ownerWord() == "ended"; })) << ownerWord();
    // No will after a goodbye.
    EXPECT_FALSE(watcher.WaitFor([&] { return ownerWord() != "ended"; }, 2s));
}

// The hello comes back after what the broker kept for the subscriptions: a
// PC knows who owns the event before it says anything itself.
TEST(MqttLink, TheHelloComesAfterWhatTheBrokerKept) {
    TestBroker broker;
    ASSERT_TRUE(broker.Start());
    Client writer(Publishing(broker, "writer"));
    writer.Link().Publish({"t/owner", "kept word", 1, true});
    // The word has to be at the broker before the first reader subscribes, or there would be
    // nothing kept to come ahead of the hello.
    ASSERT_TRUE(writer.WaitFor([&] { return writer.Link().CurrentStatus().waiting == 0; }));
    for (int i = 0; i < 5; ++i) {
        MqttLink::Options o = Subscribing(broker, "reader" + std::to_string(i));
        o.helloTopic = "t/hello/reader" + std::to_string(i);
        Client reader(o);
        // Given to the link before the hello can be answered; it has to wait there until Release.
        // The reader subscribes to t/#, so it sees its own message once it goes out.
        reader.Link().Publish({"t/said", "after the hello", 1, false});
        ASSERT_TRUE(reader.WaitFor(
            [&] { return !reader.Got().empty() && reader.Got().back().topic == o.helloTopic; }));
        ASSERT_GE(reader.Got().size(), 2u);
        EXPECT_EQ(reader.Got()[0].payload, "kept word");
        // Nothing that waited went before the hello was answered.
        const std::string hello = reader.Got().back().payload;
        auto said = [&] {
            for (const auto& m : reader.Got())
                if (m.topic == "t/said")
                    return true;
            return false;
        };
        // The first reader listens for a whole second; the others look just once, which keeps the
        // test short.
        EXPECT_FALSE(reader.WaitFor(said, std::chrono::seconds(i == 0 ? 1 : 0)));
        // A release with a payload other than this hello's comes first; the right one must still
        // work after it.
        reader.Link().Release("an earlier connection's");
        reader.Link().Release(hello);
        EXPECT_TRUE(reader.WaitFor(said));
    }
}

// mqtts://: the broker's key is checked against the CA file given; one signed
// by another CA is refused, and nothing is said in the clear.
TEST(MqttLink, ATlsBrokerIsTrustedOnlyWithItsCa) {
    ASSERT_TRUE(MqttLink::TlsBuilt());
    // Lends a folder and a port number, both needed for the configuration of the broker below.
    TestBroker files;
    const std::string f = files.Folder();
    // A CA of the test's own, a key for 127.0.0.1 signed by it, and another CA.
    const std::string make =
        "cd '" + f +
        "' && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=test-ca "
        "-keyout ca.key -out ca.pem && "
        "openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout server.key "
        "-out server.csr && printf 'subjectAltName=IP:127.0.0.1\\n' > san.ext && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
        "-extfile san.ext -out server.pem && "
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=other-ca "
        "-keyout other.key -out other.pem";
    ASSERT_EQ(std::system((make + " >/dev/null 2>&1").c_str()), 0);
    const int tlsPort = files.Port(); // free: `files` never starts
    TestBroker broker("listener " + std::to_string(tlsPort) + " 127.0.0.1\ncafile " + f +
                      "/ca.pem\ncertfile " + f + "/server.pem\nkeyfile " + f + "/server.key\n");
    ASSERT_TRUE(broker.Start());
    MqttLink::Options o = Publishing(broker, "tls");
    o.broker.port = tlsPort;
    o.broker.tls = true;
    o.broker.caFile = f + "/ca.pem";
    Client trusted(o);
    EXPECT_TRUE(trusted.WaitForState(MqttLink::State::Connected));
    o.clientId = "untrusted";
    // Besides the id only the CA changes, so going Away comes from the certificate check and not
    // from the address.
    o.broker.caFile = f + "/other.pem";
    Client untrusted(o);
    ASSERT_TRUE(untrusted.WaitForState(MqttLink::State::Away));
    EXPECT_NE(untrusted.Link().CurrentStatus().why.find("TLS"), std::string::npos)
        << untrusted.Link().CurrentStatus().why;
    o.broker.caFile = f + "/missing.pem";
    // A bare link, because Client expects Start to succeed. A wrong CA shows only while
    // connecting, but a file that can't be read makes Start itself fail and name it.
    MqttLink unmade([] {});
    std::string why;
    EXPECT_FALSE(unmade.Start(o, &why));
    EXPECT_NE(why.find("missing.pem"), std::string::npos) << why;
}

// A program with many files open (or a parent's descriptors left open) has
// its sockets numbered past FD_SETSIZE: the link still waits on them.
TEST(MqttLink, SocketsNumberedPastFdSetSizeWork) {
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    const rlimit before = files;
    // The soft limit can be raised only up to the hard one without privileges, so a lower hard
    // limit leaves nothing to test.
    if (files.rlim_max != RLIM_INFINITY && files.rlim_max < FD_SETSIZE + 64)
        GTEST_SKIP() << "at most " << files.rlim_max << " open files here";
    files.rlim_cur = FD_SETSIZE + 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
    std::vector<int> taken;
    // A new descriptor gets the lowest free number. With FD_SETSIZE at 1024 everything below 1032
    // is filled, so the sockets opened next are numbered above what select's fd_set can hold,
    // within the limit of 1088.
    for (int fd = open("/dev/null", O_RDONLY); fd >= 0 && fd < FD_SETSIZE + 8;
         fd = open("/dev/null", O_RDONLY))
        taken.push_back(fd);
    TestBroker broker;
    ASSERT_TRUE(broker.Start());
    {
        // In a block of their own, so that both links are gone before the descriptors are closed
        // and the limit is put back.
        Client subscriber(Subscribing(broker, "sub"));
        Client publisher(Publishing(broker, "pub"));
        ASSERT_TRUE(subscriber.WaitForState(MqttLink::State::Connected));
        ASSERT_TRUE(publisher.WaitForState(MqttLink::State::Connected));
        publisher.Link().Publish(Event(7));
        EXPECT_TRUE(subscriber.WaitFor([&] { return !Numbers(subscriber.Got()).empty(); }));
    }
    for (int fd : taken)
        close(fd);
    // The limit belongs to the whole process, so later tests would run with the changed one.
    setrlimit(RLIMIT_NOFILE, &before);
}
