#pragma once

#include "Teams.h"

#include <array>
#include <cstdint>
#include <string>

constexpr int CONFIG_MIRRORS = 9;
constexpr int FONT_FACE_BYTES = 512;
constexpr int HTTP_LISTEN_BYTES = 128;
constexpr int JOURNAL_PATH_BYTES = 1024;
// A config line is at most 1023 bytes: the secret always fits.
constexpr int CONTROL_SECRET_BYTES = 1024;
// Lap stations (station1= .. station16=): marshals' devices with secrets of
// their own.
constexpr int STATIONS_MAX = 16;

// Colour as 0x00BBGGRR: red in the low byte.
using Colour = uint32_t;

// Everything config.ini says about the event, the screens and the inputs.
struct AppConfig {
    int32_t boardLeft = 0;
    int32_t boardTop = 0;
    int32_t teamCount = 0;
    int32_t loopCount = 0;
    std::array<int32_t, TEAM_COUNT_MAX> fontSizes{};
    std::array<Colour, TEAM_COUNT_MAX> teamColours{};
    // Face name as 8-bit text in the ANSI code page, always terminated.
    std::array<char, FONT_FACE_BYTES> fontFace{};
    bool bold = false;
    std::array<int32_t, CONFIG_MIRRORS> mirrorX;
    std::array<int32_t, CONFIG_MIRRORS> mirrorY;
    std::array<int32_t, CONFIG_MIRRORS> mirrorScale;
    std::array<int32_t, TEAM_COUNT_MAX> teamKeys{};
    std::array<bool, TEAM_COUNT_MAX> onclose;
    // Where the read-only web view of the board listens ("8080" or
    // "<address>:<port>"); empty: no web view. Always terminated.
    std::array<char, HTTP_LISTEN_BYTES> httpListen{};
    // The run journal: a file, "default" (the user's state folder), or empty:
    // no journal, nothing written. Always terminated.
    std::array<char, JOURNAL_PATH_BYTES> journal{};
    // The remote control's secret (control=); empty: no remote control.
    // Always terminated.
    std::array<char, CONTROL_SECRET_BYTES> controlSecret{};
    // The lap stations as written: "<name>:<secret>:<teams>" (StationsOf reads
    // them); empty: none.
    std::array<std::string, STATIONS_MAX> stations;
    // Doubtful laps (minlap=<seconds>, minlap1= .. minlap6= for a team of its
    // own) as written, read by MinLapsOf; empty: none.
    std::string minLap;
    std::array<std::string, TEAM_COUNT_MAX> minLapTeam;
    // STOP may come by remote control (control_stop=1).
    bool controlStop = false;
    // The team keys count during a run while another program has the focus
    // too (globalkeys=1).
    bool globalKeys = false;
    // The last lap and the finish, each off unless config.ini asks; the texts
    // as written, read by CuesOf.
    int32_t lastLap = 0;       // lastlap=: laps to go at which the bell-lap cue starts
    std::string lastLapColour; // lastlapcolor=#RRGGBB
    bool lastLapFlash = false; // lastlapflash=1
    std::string finish;        // finish=place or finish=zero
    std::string finishColour;  // finishcolor=#RRGGBB
    std::string lastLapSound;  // lastlapsound=<file.wav>
    std::string finishSound;   // finishsound=<file.wav>
    std::string notify;        // notify=udp:<host>:<port> or osc:<host>:<port>
    // The event on an MQTT broker, as written; read by BrokerOf. Empty: none.
    std::string mqtt;             // mqtt=<host>[:<port>] or mqtts://<host>[:<port>]
    std::string mqttTopic;        // mqtt_topic=<prefix> (default zentrel)
    std::string mqttUser;         // mqtt_user=<name>
    std::string mqttPasswordFile; // mqtt_password_file=<file>, beside config.ini
    std::string mqttCa;           // mqtt_ca=<file>: the CA that signed an mqtts:// broker's key
    std::string mqttLaps;         // mqtt_laps=1: laps from <prefix>/laps count
    std::string follow;           // follow=1: this PC follows the broker's owner
    std::string mqttName;         // mqtt_name=: this PC's name there (default: its host name)

    AppConfig() {
        mirrorX.fill(-1);
        mirrorY.fill(-1);
        mirrorScale.fill(1);
        onclose.fill(true);
    }
};
