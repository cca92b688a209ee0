// midi_send: a MIDI output port "pads" of the JACK client "zentrel-e2e-sender"
// (RtMidi), sending what stdin asks, a line at a time: "on N", "off N" (note N
// on channel 1, velocity 100 and 0) or "cc N V"; "close" takes the port and
// its client away (a pad unplugged), "open" makes them again. Prints "ready"
// once the port is there (and "ready" again after each "open"); ends at the
// end of stdin.
#include <RtMidi.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

int main() {
    try {
        const auto open = [] {
            auto out = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "zentrel-e2e-sender");
            out->openVirtualPort("pads");
            std::cout << "ready" << std::endl;
            return out;
        };
        std::unique_ptr<RtMidiOut> out = open();
        std::string line;
        while (std::getline(std::cin, line)) {
            std::istringstream words(line);
            std::string what;
            int number = 0, value = 0;
            words >> what >> number >> value;
            if (what == "close") {
                out.reset();
                std::cout << "closed" << std::endl;
                continue;
            }
            if (what == "open") {
                if (!out)
                    out = open();
                continue;
            }
            std::vector<unsigned char> message;
            if (what == "on")
                message = {0x90, static_cast<unsigned char>(number), 100};
            else if (what == "off")
                message = {0x80, static_cast<unsigned char>(number), 0};
            else if (what == "cc")
                message = {0xB0, static_cast<unsigned char>(number),
                           static_cast<unsigned char>(value)};
            if (!message.empty() && out)
                out->sendMessage(&message);
        }
    } catch (const RtMidiError& e) {
        std::cerr << "midi_send: " << e.getMessage() << std::endl;
        return 1;
    }
    return 0;
}
