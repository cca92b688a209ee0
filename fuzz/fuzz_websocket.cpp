// Any bytes as WebSocket frames from a live client: the server drops or keeps
// the client but never breaks, and the client gets the board first.
#include "WebFuzzClient.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = FuzzConnect();
    const char* upgrade =
        "GET /live HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    FuzzSend(fd, upgrade, std::strlen(upgrade));
    FuzzSend(fd, data, size);
    shutdown(fd, SHUT_WR);
    const std::string answer = FuzzDrain(fd);
    close(fd);
    if (answer.rfind("HTTP/1.1 101", 0) != 0 && answer.rfind("HTTP/1.1 503", 0) != 0) {
        std::fprintf(stderr, "no upgrade: %.80s\n", answer.c_str());
        std::abort();
    }
    return 0;
}
