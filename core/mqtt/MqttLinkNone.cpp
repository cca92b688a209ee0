// A build without a broker client: mqtt= says so and nothing is connected.
#include "MqttLink.h"

// Empty, but it has to be defined: the header only declares it, and make_shared in the constructor
// needs the complete type.
struct MqttLink::Shared {};

bool MqttLink::Built() {
    return false;
}

bool MqttLink::TlsBuilt() {
    return false;
}

MqttLink::MqttLink(std::function<void()>) : m_shared(std::make_shared<Shared>()) {}

MqttLink::~MqttLink() = default;

// `why` is written without a check, so it must not be null. On false, BrokerFeed::Start drops the
// link instead of keeping it.
bool MqttLink::Start(const Options&, std::string* why) {
    *why = "this build has no MQTT client";
    return false;
}

void MqttLink::Publish(Message, bool) {}

void MqttLink::Flush() {}

void MqttLink::PublishLatest(Message) {}

void MqttLink::Release(const std::string&) {}

size_t MqttLink::Discard() {
    return 0;
}

void MqttLink::Become(std::optional<Message>, std::vector<std::string>) {}

MqttLink::Status MqttLink::CurrentStatus() const {
    // Away, as the default Connecting would promise an attempt; nothing waits because Publish
    // keeps nothing.
    return Status{State::Away, "this build has no MQTT client", 0, 0};
}

std::vector<MqttLink::Message> MqttLink::TakeReceived() {
    return {};
}

void MqttLink::Stop(std::optional<Message>, unsigned) {}
