/*
 * Fills AppConfig by hand, passes it to BrokerOf and checks the outcome: a broker with its
 * address, topics, login, TLS and roles, or none with the reason in the problems list. The first
 * test varies the address alone, so its config path need not exist. The second keeps a usable
 * address and varies the rest, reading password files from a temporary folder. Problems and broker
 * are checked separately, since a setting can be complained of while the broker still works.
 */
#include "Broker.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

// mqtt=: where the broker is, read or refused with why (and then no broker).
TEST(Broker, WhereTheBrokerIs) {
    const struct {
        const char* value;
        const char* url; // "" : refused
        const char* why;
    } cases[] = {
        {"broker.local", "mqtt://broker.local:1883", ""},
        {"10.0.0.5:1884", "mqtt://10.0.0.5:1884", ""},
        {"mqtt://10.0.0.5", "mqtt://10.0.0.5:1883", ""},
        {"mqtts://hub.example", "mqtts://hub.example:8883", ""},
        {"mqtts://hub.example:9000/", "mqtts://hub.example:9000", ""},
        {"[::1]:1883", "mqtt://[::1]:1883", ""},
        {"[::1]", "mqtt://[::1]:1883", ""},
        {"::1", "", "in brackets"},
        {"ws://hub", "", "only mqtt:// and mqtts://"},
        {"hub:0", "", "1 to 65535"},
        {"hub:65536", "", "1 to 65535"},
        {"hub:", "", "1 to 65535"},
        {"hub:12a", "", "1 to 65535"},
        {":1883", "", "no host"},
        {"user@hub", "", "no host name has"},
        {"[::1", "", "without its ']'"},
    };
    for (const auto& c : cases) {
        AppConfig config;
        config.mqtt = c.value;
        std::vector<std::string> problems;
        const auto broker = BrokerOf(config, "/nowhere/config.ini", true, &problems);
        if (*c.url) {
            ASSERT_TRUE(broker) << c.value << ": " << (problems.empty() ? "" : problems[0]);
            EXPECT_EQ(broker->Url(), c.url);
            // The message is evaluated only when the check fails, so problems[0] is read only if
            // there is one.
            EXPECT_TRUE(problems.empty()) << problems[0];
            EXPECT_EQ(broker->Topic("state"), "zentrel/state");
        } else {
            EXPECT_FALSE(broker) << c.value;
            ASSERT_EQ(problems.size(), 1u) << c.value;
            EXPECT_NE(problems[0].find(c.why), std::string::npos) << problems[0];
            EXPECT_NE(problems[0].find("the event is not on a broker"), std::string::npos);
        }
    }
    AppConfig none;
    std::vector<std::string> problems;
    // An absent mqtt= also gives no broker, but without a problem: that is what tells "not asked
    // for" from "refused".
    EXPECT_FALSE(BrokerOf(none, "/x/config.ini", true, &problems));
    EXPECT_TRUE(problems.empty());
}

// The topics' prefix, the login (the password from a file beside config.ini,
// never from config.ini itself), TLS only where it is built, and the roles.
TEST(Broker, PrefixLoginTlsAndRoles) {
    TempDir dir;
    const std::string configPath = dir.Write("config.ini", "");
    // Only the first line counts, without its \r\n; the space inside the password stays.
    dir.Write("broker.pw", "s3cret pass\r\nsecond line\n");
    dir.Write("empty.pw", "\n");
    // The config is taken by value, so the default host "hub" stays out of the caller's copy and a
    // case is refused for the setting it varies, not for a missing address.
    auto read = [&](AppConfig config, bool tls, std::vector<std::string>* problems) {
        config.mqtt = config.mqtt.empty() ? "hub" : config.mqtt;
        return BrokerOf(config, configPath, tls, problems);
    };
    {
        AppConfig c;
        c.mqttTopic = "venue-a/track";
        c.mqttUser = "zentrel";
        c.mqttPasswordFile = "broker.pw";
        c.mqttLaps = "1";
        std::vector<std::string> problems;
        const auto b = read(c, true, &problems);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->Topic("events"), "venue-a/track/events");
        EXPECT_EQ(b->user, "zentrel");
        EXPECT_EQ(b->password, "s3cret pass");
        EXPECT_TRUE(b->laps);
        EXPECT_FALSE(b->follow);
        EXPECT_TRUE(problems.empty());
    }
    for (const char* topic : {"a/+/b", "#", "/lead", "trail/", "a//b", "$SYS"}) {
        AppConfig c;
        c.mqttTopic = topic;
        std::vector<std::string> problems;
        EXPECT_FALSE(read(c, true, &problems)) << topic;
    }
    const struct {
        const char* user;
        const char* file;
        const char* why;
    } logins[] = {
        {"", "broker.pw", "without mqtt_user="},
        {"z", "missing.pw", "can't be read"},
        {"z", "empty.pw", "empty"},
    };
    for (const auto& l : logins) {
        AppConfig c;
        c.mqttUser = l.user;
        c.mqttPasswordFile = l.file;
        std::vector<std::string> problems;
        EXPECT_FALSE(read(c, true, &problems)) << l.file;
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find(l.why), std::string::npos) << problems[0];
        // A problem may be shown to people, so it must not quote the password; the first row names
        // the file that holds it.
        EXPECT_EQ(problems[0].find("s3cret"), std::string::npos);
    }
    {
        AppConfig c;
        c.mqtt = "mqtts://hub";
        c.mqttCa = "ca.pem";
        std::vector<std::string> problems;
        EXPECT_FALSE(read(c, false, &problems));
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find("no TLS"), std::string::npos);
        problems.clear();
        const auto b = read(c, true, &problems);
        ASSERT_TRUE(b);
        EXPECT_TRUE(b->tls);
        EXPECT_EQ(b->caFile, dir.Path() + "/ca.pem");
    }
    {
        AppConfig c;
        c.mqttCa = "ca.pem"; // plain mqtt: said, not used
        c.follow = "1";
        c.mqttLaps = "yes";
        std::vector<std::string> problems;
        const auto b = read(c, true, &problems);
        ASSERT_TRUE(b);
        EXPECT_TRUE(b->follow);
        EXPECT_FALSE(b->laps);
        EXPECT_TRUE(b->caFile.empty());
        // One problem is for the CA file on plain mqtt, one for "yes", which is not the "1"
        // accepted above. Neither costs the broker.
        EXPECT_EQ(problems.size(), 2u);
    }
}
