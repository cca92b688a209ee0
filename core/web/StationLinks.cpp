#include "StationLinks.h"

#ifdef ZENTREL_HAVE_QRENCODE
#include <qrencode.h>
#endif

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cctype>
#include <cstring>

namespace {

// The first address of this PC's name that is not a loopback one.
std::string ThisPcsAddress() {
    char name[256] = "";
    // A name cut to fit may come back unterminated; the byte held back stays NUL.
    if (gethostname(name, sizeof name - 1) != 0)
        return std::string();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0)
        return std::string();
    std::string address;
    for (const addrinfo* a = found; a && address.empty(); a = a->ai_next) {
        char text[64] = "";
        // NI_NUMERICHOST gives the address in digits, without a reverse lookup.
        if (getnameinfo(a->ai_addr, static_cast<socklen_t>(a->ai_addrlen), text, sizeof text,
                        nullptr, 0, NI_NUMERICHOST) == 0 &&
            std::strncmp(text, "127.", 4) != 0)
            address = text;
    }
    freeaddrinfo(found);
    return address;
}

} // namespace

std::string StationLinksBase(const std::string& httpListen, const std::string& host,
                             std::string* note) {
    note->clear();
    if (httpListen.empty()) {
        *note = "there is no http= line: the stations' pages are served by the web view";
        return std::string();
    }
    std::string address = "127.0.0.1", port = httpListen;
    // The last colon splits, so "[::1]:8080" gives "[::1]" and "8080". A lone "8080" has no colon
    // and keeps the loopback address.
    const size_t colon = httpListen.rfind(':');
    if (colon != std::string::npos) {
        address = httpListen.substr(0, colon);
        port = httpListen.substr(colon + 1);
    }
    if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos) {
        *note = "http=" + httpListen + " is not <port> or <address>:<port>";
        return std::string();
    }
    std::string shown = host;
    if (shown.empty()) {
        shown = address;
        // These addresses mean "listen everywhere" and are nothing a phone can connect to, so a
        // real one is looked up. A host given by the caller skips this and the loopback note.
        if (address == "0.0.0.0" || address == "[::]" || address == "::") {
            shown = ThisPcsAddress();
            if (shown.empty()) {
                shown = "127.0.0.1";
                *note = "no address of this PC was found for the links: give the one phones "
                        "reach it by (zentrel --stations <address>)";
            }
        } else if (address.rfind("127.", 0) == 0 || address == "[::1]") {
            *note = "http=" + httpListen +
                    " is reached from this PC only: for phones, write http=0.0.0.0:" + port +
                    " (or this PC's address) in config.ini";
        }
    }
    return "http://" + shown + ":" + port;
}

std::string StationLink(const std::string& base, const std::string& secret) {
    // The secret's characters as a URL fragment may have them; others escaped.
    static const char* const hex = "0123456789ABCDEF";
    std::string fragment;
    for (const unsigned char c : secret) {
        // '%' is not in the list and becomes "%25", so decoding restores the secret. A space,
        // 0x20, gives hex[2] and hex[0]: "%20".
        if (std::isalnum(c) || std::strchr("-._~!$&'()*+,;=:@/?", c))
            fragment += static_cast<char>(c);
        else
            fragment += std::string("%") + hex[c >> 4] + hex[c & 15];
    }
    return base + "/station#k=" + fragment;
}

std::vector<std::string> QrModules(const std::string& text) {
    std::vector<std::string> rows;
#ifdef ZENTREL_HAVE_QRENCODE
    // Version 0 lets the library choose the smallest code that holds the text. It returns null on
    // failure, which ends as no rows.
    QRcode* code = QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M);
    if (!code)
        return rows;
    for (int y = 0; y < code->width; ++y) {
        std::string row;
        // Only the lowest bit of a module byte is its colour; the others carry the encoder's own
        // marks.
        for (int x = 0; x < code->width; ++x)
            row += (code->data[y * code->width + x] & 1) ? '#' : ' ';
        rows.push_back(row);
    }
    QRcode_free(code);
#else
    (void)text;
#endif
    return rows;
}

std::string QrForTerminal(const std::vector<std::string>& modules) {
    if (modules.empty())
        return std::string();
    const int quiet = 4;
    const int size = static_cast<int>(modules.size());
    // Takes coordinates that include the margin and calls everything outside the code light. That
    // draws the quiet zone and also covers y + 1 past the end: 21 modules make 29 rows, so the
    // 15th line has only a top row. The modules must be square, as the row count serves as the
    // width too.
    const auto dark = [&](int x, int y) {
        x -= quiet;
        y -= quiet;
        return x >= 0 && y >= 0 && x < size && y < size && modules[y][x] == '#';
    };
    // Light is a full block, dark a space, as a terminal's dark background
    // shows them: the code dark on light, which every reader takes.
    std::string text;
    for (int y = 0; y < size + 2 * quiet; y += 2) {
        for (int x = 0; x < size + 2 * quiet; ++x) {
            // The glyph paints the light half: a dark top over a light bottom is the lower half
            // block.
            const bool top = dark(x, y), bottom = dark(x, y + 1);
            text += top && bottom ? " " : top ? "\u2584" : bottom ? "\u2580" : "\u2588";
        }
        text += "\n";
    }
    return text;
}
