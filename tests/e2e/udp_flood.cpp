// udp_flood PORT RATE SECONDS FLOOD_LINE PULSE_LINE PULSE_MS [osc]: sends closing
// events of FLOOD_LINE to 127.0.0.1:PORT at RATE datagrams a second for SECONDS,
// and in between a pulse of PULSE_LINE every PULSE_MS milliseconds (the first
// after PULSE_MS / 2). With "osc" the lines are OSC addresses and the events OSC
// messages (made by liblo): true for a closing, no argument for a pulse. Prints
// what it sent.
#include <arpa/inet.h>
#include <lo/lo.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    const bool osc = argc == 8 && std::string(argv[7]) == "osc";
    if (argc != 7 && !osc) {
        std::fprintf(stderr, "usage: %s PORT RATE SECONDS FLOOD_LINE PULSE_LINE PULSE_MS [osc]\n",
                     argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const long rate = std::atol(argv[2]);
    const double seconds = std::atof(argv[3]);
    // An OSC message to `address`, true or without argument.
    const auto oscMessage = [](const char* address, bool closing) {
        lo_message m = lo_message_new();
        if (closing)
            lo_message_add_true(m);
        size_t size = 0;
        void* bytes = lo_message_serialise(m, address, nullptr, &size);
        std::string wire(static_cast<const char*>(bytes), size);
        std::free(bytes);
        lo_message_free(m);
        return wire;
    };
    const std::string flood = osc ? oscMessage(argv[4], true) : std::string(argv[4]) + " close";
    const std::string pulse = osc ? oscMessage(argv[5], false) : std::string(argv[5]);
    const auto pulseEvery = std::chrono::milliseconds(std::atoi(argv[6]));

    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto send = [&](const std::string& text) {
        sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    };

    using Clock = std::chrono::steady_clock;
    const auto begin = Clock::now();
    const auto end =
        begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    auto nextPulse = begin + pulseEvery / 2;
    long floods = 0, pulses = 0; // sent
    long scheduled = 0;          // flood events due so far, sent or skipped
    for (auto now = begin; now < end; now = Clock::now()) {
        if (now >= nextPulse) {
            send(pulse);
            ++pulses;
            // A late pulse moves the next one on: pulses stay PULSE_MS apart.
            nextPulse = std::max(nextPulse, now) + pulseEvery;
        }
        const long due =
            static_cast<long>(std::chrono::duration<double>(now - begin).count() * rate);
        // A sender held up by a loaded machine skips ahead (at most 10 ms of
        // events at once) rather than delaying the next pulse.
        scheduled = std::max(scheduled, due - rate / 100);
        for (; scheduled < due; ++scheduled, ++floods)
            send(flood);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    close(fd);
    std::printf("%ld %ld\n", floods, pulses);
    return 0;
}
