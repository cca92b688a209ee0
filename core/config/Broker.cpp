/*
 * Turns the broker texts of an AppConfig into checked BrokerSettings. BrokerOf takes the mqtt=
 * address apart first, then checks port, TLS, topic prefix, login, CA file, switches and this PC's
 * name, in that order. The first mistake that makes the broker unusable adds one line to
 * `problems` and ends with no settings; a lesser one adds a line and the work goes on. `problems`
 * is written without a null test, so a caller must pass a real vector. Without an mqtt= value
 * nothing else is looked at.
 */
#include "Broker.h"

#include "ConfigPaths.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

// Counted in bytes and for the prefix alone: BrokerSettings::Topic adds '/' and the leaf after
// this check.
constexpr size_t TOPIC_MAX = 200;

// `key` is passed with its '=', so the message repeats the line as written: "yes" for follow=
// gives "follow=yes: 1 or 0; taken as 0". The comparison is exact, so "1" with a space after it is
// reported too.
bool IsOn(const std::string& value, const char* key, std::vector<std::string>* problems) {
    if (value.empty() || value == "0")
        return false;
    if (value == "1")
        return true;
    problems->push_back(std::string(key) + value + ": 1 or 0; taken as 0");
    return false;
}

// The first line of a password file, without its line end.
bool ReadPassword(const std::string& path, std::string* password, std::string* why) {
    // Binary mode leaves the line end as it is in the file; the search for CR or LF below handles
    // both kinds.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *why = std::strerror(errno);
        return false;
    }
    char buffer[1024];
    const size_t got = std::fread(buffer, 1, sizeof buffer, file);
    // A full buffer does not prove that more follows, so one more byte is tried. The result
    // matters only when the buffer holds no line end: a short first line with a long rest after it
    // is accepted.
    const bool tooLong = got == sizeof buffer && std::fgetc(file) != EOF;
    std::fclose(file);
    std::string text(buffer, got);
    const size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos)
        text.resize(end);
    else if (tooLong) {
        *why = "its first line is longer than 1023 bytes";
        return false;
    }
    if (text.empty()) {
        *why = "its first line is empty";
        return false;
    }
    // Tested after the cut, so only the first line matters. `password` is written only once all
    // the tests have passed.
    if (text.find('\0') != std::string::npos) {
        *why = "it holds a NUL byte";
        return false;
    }
    *password = text;
    return true;
}

// Letters, digits, '.', '-' and '_', 1 to 64 of them: a name that goes into
// a topic and a client id as it is.
bool NameValid(const std::string& name) {
    if (name.empty() || name.size() > 64)
        return false;
    // The unsigned char matters: isalnum is undefined for the negative values a plain char can
    // have for bytes above 127.
    for (const unsigned char c : name)
        if (!std::isalnum(c) && c != '.' && c != '-' && c != '_')
            return false;
    return true;
}

} // namespace

std::string HostNameForBroker() {
    std::string name;
#ifdef _WIN32
    if (const char* computer = std::getenv("COMPUTERNAME"))
        name = computer;
#else
    // Zeroed, and one byte kept back from gethostname: a name cut to fit may come without its NUL,
    // and the last byte then still ends it.
    char host[256] = "";
    if (gethostname(host, sizeof host - 1) == 0)
        name = host;
#endif
    // An empty name fails NameValid as well, so a failed lookup also ends in the fallback.
    return NameValid(name) ? name : "zentrel";
}

std::string BrokerSettings::Url() const {
    const bool v6 = host.find(':') != std::string::npos;
    return std::string(tls ? "mqtts://" : "mqtt://") + (v6 ? "[" + host + "]" : host) + ":" +
           std::to_string(port);
}

std::optional<BrokerSettings> BrokerOf(const AppConfig& config, const std::string& configPath,
                                       bool tlsBuilt, std::vector<std::string>* problems) {
    if (config.mqtt.empty())
        return std::nullopt;
    const std::string line = "mqtt=" + config.mqtt;
    // Each refusal goes through here, so the operator reads the mqtt= line, the reason and the
    // consequence in one text. The returned nullopt becomes the empty result of BrokerOf.
    auto refuse = [&](const std::string& why) {
        problems->push_back(line + ": " + why + ": the event is not on a broker");
        return std::nullopt;
    };
    BrokerSettings broker;
    std::string rest = config.mqtt;
    if (rest.rfind("mqtts://", 0) == 0) {
        broker.tls = true;
        // The default for TLS; a port written in the address replaces it further down.
        broker.port = 8883;
        rest.erase(0, 8);
    } else if (rest.rfind("mqtt://", 0) == 0) {
        rest.erase(0, 7);
    } else if (rest.find("://") != std::string::npos) {
        return refuse("only mqtt:// and mqtts:// brokers");
    }
    if (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    std::string port;
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos)
            return refuse("an IPv6 address without its ']'");
        // For "[::1]:1884" `close` is 4: the host is the 3 characters "::1", and the port starts
        // at index 6, after "]:".
        broker.host = rest.substr(1, close - 1);
        if (close + 1 < rest.size()) {
            if (rest[close + 1] != ':')
                return refuse("the port goes after ':'");
            port = rest.substr(close + 2);
        }
    } else {
        const size_t colon = rest.find(':');
        // With no colon both searches give npos, and with one they give the same place; they
        // differ only when there are two or more.
        if (colon != rest.rfind(':'))
            return refuse("an IPv6 address goes in brackets: mqtt=[::1]:1883");
        broker.host = rest.substr(0, colon);
        if (colon != std::string::npos)
            port = rest.substr(colon + 1);
    }
    if (broker.host.empty())
        return refuse("no host");
    if (broker.host.find_first_of(" \t/@") != std::string::npos)
        return refuse("the host has a character no host name has");
    // "host:" leaves `port` empty just as "host" does; the last character tells them apart, so a
    // colon without a number is refused instead of taking the default. `rest` can't be empty here,
    // as the host is not.
    if (!port.empty() || rest.back() == ':') {
        // The order protects std::stoi: it sees only 1 to 5 digits, at most 99999, so it can
        // neither throw nor overflow.
        if (port.empty() || port.size() > 5 ||
            port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) < 1 ||
            std::stoi(port) > 65535)
            return refuse("the port is a number from 1 to 65535");
        broker.port = std::stoi(port);
    }
    if (broker.tls && !tlsBuilt)
        return refuse("this build has no TLS (mqtts://); use mqtt:// on a network of the event's "
                      "own, or the Linux program");
    if (!config.mqttTopic.empty()) {
        const std::string& t = config.mqttTopic;
        // '+' and '#' are wildcards in MQTT subscriptions and may not stand in a topic that is
        // published to; topics starting with '$' are kept for the broker itself. front() and
        // back() rely on the test for an empty topic above.
        if (t.size() > TOPIC_MAX || t.find_first_of("+#") != std::string::npos ||
            t.find('\0') != std::string::npos || t.front() == '/' || t.back() == '/' ||
            t.find("//") != std::string::npos || t.front() == '$')
            return refuse("mqtt_topic=" + t +
                          ": a prefix of at most 200 characters without '+', '#', a leading '$', "
                          "or an empty level");
        broker.topic = t;
    }
    broker.user = config.mqttUser;
    if (!config.mqttPasswordFile.empty()) {
        // Tested before the file is opened, so a missing user is reported even when the file can't
        // be read either.
        if (broker.user.empty())
            return refuse("mqtt_password_file= without mqtt_user=");
        const std::string path = PathBesideConfig(config.mqttPasswordFile, configPath);
        std::string why;
        if (!ReadPassword(path, &broker.password, &why))
            return refuse("the password file " + path + " can't be read (" + why + ")");
    }
    // A CA file without TLS is only reported: the connection settings are complete without it, and
    // the broker is still returned.
    if (!config.mqttCa.empty()) {
        if (!broker.tls)
            problems->push_back("mqtt_ca=" + config.mqttCa +
                                ": only an mqtts:// broker uses a CA file; it is not used");
        else
            broker.caFile = PathBesideConfig(config.mqttCa, configPath);
    }
    broker.laps = IsOn(config.mqttLaps, "mqtt_laps=", problems);
    broker.follow = IsOn(config.follow, "follow=", problems);
    broker.name = config.mqttName.empty() ? HostNameForBroker() : config.mqttName;
    // The name from HostNameForBroker passes this test by construction, so only a written
    // mqtt_name= can be refused here.
    if (!NameValid(broker.name))
        return refuse("mqtt_name=" + config.mqttName +
                      ": 1 to 64 letters, digits, '.', '-' and '_'");
    return broker;
}
