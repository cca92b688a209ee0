/*
 * Opens a built-in GPI line by the prefix of its name and lists the lines this machine can offer.
 * OpenLine hands the name to the opener for its prefix, which leaves its reason in m_lastError.
 * BeginList takes a snapshot of the ports and MIDI inputs, and NextLine walks through it.
 */
#include "BuiltinGpiManager.h"
#include "GpiLineNames.h"

#include "MidiGpiSource.h"
#include "UdpGpiSource.h"

BuiltinGpiManager::BuiltinGpiManager()
    : BuiltinGpiManager(CreateSerialPortOs, SystemSerialPorts, MidiInputNames) {}

BuiltinGpiManager::BuiltinGpiManager(SerialPortOsFactory serialOs, PortLister listPorts,
                                     PortLister listMidi)
    : m_serialOs(std::move(serialOs)), m_listPorts(std::move(listPorts)),
      m_listMidi(std::move(listMidi)) {}

std::unique_ptr<IGpiLine> BuiltinGpiManager::OpenLine(const std::string& name) {
    // Cleared first, so the reason for an earlier failure doesn't outlast a later success.
    m_lastError.clear();
    if (HasLinePrefix(name, UDP_LINE_PREFIX))
        return OpenUdpGpiLine(name, &m_lastError);
    if (HasLinePrefix(name, OSC_LINE_PREFIX))
        return OpenOscGpiLine(name, &m_lastError);
    if (HasLinePrefix(name, MIDI_LINE_PREFIX))
        return OpenMidiGpiLine(name, &m_lastError);
    if (HasLinePrefix(name, SERIAL_LINE_PREFIX))
        return OpenSerialGpiLine(name, m_serialOs, &m_lastError);
    m_lastError = "no such line";
    return nullptr;
}

// The kind is ignored. Calling this again asks for the ports anew and restarts the walk.
int32_t BuiltinGpiManager::BeginList(int32_t) {
    m_listing = SerialGpiLineNames(m_listPorts());
    for (const std::string& input : m_listMidi())
        m_listing.push_back(std::string(MIDI_LINE_PREFIX) + input + "/note:60");
    m_next = 0;
    return 0;
}

int32_t BuiltinGpiManager::NextLine(int32_t* index, std::optional<std::string>* name,
                                    int32_t* flags) {
    // The end of the list is 1, with the outputs left as they were.
    if (m_next >= m_listing.size())
        return 1;
    *index = static_cast<int32_t>(m_next);
    *flags = 0;
    *name = m_listing[m_next++];
    return 0;
}
