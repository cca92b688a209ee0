#pragma once

#include "AppConfig.h"

#include <optional>
#include <string>
#include <vector>

// The event on an MQTT broker (mqtt=): where the broker is, the topics' prefix,
// the login, and what this PC does there (owner or follower, laps taken from
// the broker or not).
struct BrokerSettings {
    std::string host;
    int port = 1883;
    bool tls = false;   // mqtts://
    std::string caFile; // mqtt_ca=, beside config.ini; empty: the system's CAs
    std::string topic = "zentrel";
    std::string user;
    std::string password; // read from mqtt_password_file=, never from config.ini
    bool laps = false;    // mqtt_laps=1
    bool follow = false;  // follow=1
    std::string name;     // this PC's (mqtt_name=, else its host name)

    // "mqtt://host:1883", "mqtts://[::1]:8883": what the operator is shown.
    std::string Url() const;
    std::string Topic(const char* leaf) const { return topic + "/" + leaf; }
};

// This PC's host name as a name on the broker ("zentrel" when it has none that
// would do).
std::string HostNameForBroker();

// The broker config.ini names, or none (no mqtt= line, or one that can't be
// used: `problems` says why). `configPath` locates the password and CA files;
// `tlsBuilt`: this build can speak TLS.
std::optional<BrokerSettings> BrokerOf(const AppConfig& config, const std::string& configPath,
                                       bool tlsBuilt, std::vector<std::string>* problems);
