// midi_send: a MIDI output port "pads" of the JACK client "zentrel-e2e-sender"
// (RtMidi), sending what stdin asks, a line at a time: "on N", "off N" (note N
// on channel 1, velocity 100 and 0) or "cc N V". Prints "ready" once the port
// is there; ends at the end of stdin.
#include <RtMidi.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

int main() {
    try {
        RtMidiOut out(RtMidi::UNIX_JACK, "zentrel-e2e-sender");
        out.openVirtualPort("pads");
        std::cout << "ready" << std::endl;
        std::string line;
        while (std::getline(std::cin, line)) {
            std::istringstream words(line);
            std::string what;
            int number = 0, value = 0;
            words >> what >> number >> value;
            std::vector<unsigned char> message;
            if (what == "on")
                message = {0x90, static_cast<unsigned char>(number), 100};
            else if (what == "off")
                message = {0x80, static_cast<unsigned char>(number), 0};
            else if (what == "cc")
                message = {0xB0, static_cast<unsigned char>(number),
                           static_cast<unsigned char>(value)};
            if (!message.empty())
                out.sendMessage(&message);
        }
    } catch (const RtMidiError& e) {
        std::cerr << "midi_send: " << e.getMessage() << std::endl;
        return 1;
    }
    return 0;
}
