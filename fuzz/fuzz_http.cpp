// Any bytes as HTTP requests on one connection: the server answers or refuses
// and closes once the client has ended its side, and it goes on serving.
#include "WebFuzzClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = FuzzConnect();
    FuzzSend(fd, data, size);
    shutdown(fd, SHUT_WR);
    const std::string answer = FuzzDrain(fd);
    close(fd);
    if (!answer.empty() && answer.rfind("HTTP/1.", 0) != 0) {
        std::fprintf(stderr, "not an HTTP answer: %.80s\n", answer.c_str());
        std::abort(); // whatever is answered is HTTP
    }
    return 0;
}
