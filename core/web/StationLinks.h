#pragma once

#include <string>
#include <vector>

// The main window's menu item and the window that show the links.
inline constexpr const char* STATION_LINKS_MENU_TEXT = "Lap stations' links...";
inline constexpr const char* STATION_LINKS_TITLE = "Zentrel lap stations";

// The links that hand a lap station its page: http://<host>:<port>/station#k=<secret>,
// the secret in the fragment (no browser sends it to a server, it stays out of
// logs and Referer headers), and each link as a QR code for a phone to scan.

// The host and port of the links from config.ini's http= ("<port>" or
// "<address>:<port>"): `host` when given (the address phones reach this PC
// by), else http='s own address; for one that listens on every address, this
// PC's first address that is not a loopback one. `note` says what a phone
// can't do with it (a loopback address, a malformed http=); empty when all is
// well. Empty when there is no http=.
std::string StationLinksBase(const std::string& httpListen, const std::string& host,
                             std::string* note);
// The link of a station with `secret` on `base` ("http://host:port").
std::string StationLink(const std::string& base, const std::string& secret);

// The QR code of `text` as rows of modules ('#' dark, ' ' light), without
// the quiet zone; empty when this build has no QR encoder or the text is too
// long for one.
std::vector<std::string> QrModules(const std::string& text);
// The code for a terminal: two rows of modules per line in half blocks, dark
// on light, with the quiet zone of four modules the standard asks for.
std::string QrForTerminal(const std::vector<std::string>& modules);
