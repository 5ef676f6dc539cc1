/*
 * Fills pooled event records in place and empties them again for reuse.
 */
#include "net/NetDataEvent.h"
#include "net/NetStatusEvent.h"

namespace Game::Events {

NetDataEvent& NetDataEvent::Init(std::int16_t cmd, std::int16_t stamp, Body body) {
    _cmd = cmd;
    _stamp = stamp;
    _data = std::move(body);
    return *this;
}

void NetDataEvent::Clear() {
    _data.reset();
    _cmd = 0;
    _stamp = 0;
}

// Leaves message as it is, so a reused record relies on Clear having dropped the old text.
NetStatusEvent& NetStatusEvent::Init(std::int32_t value) {
    type = value;
    return *this;
}

NetStatusEvent& NetStatusEvent::Init(std::int32_t value, std::optional<std::string> msg) {
    type = value;
    message = std::move(msg);
    return *this;
}

void NetStatusEvent::Clear() {
    message.reset();
    type = 0;
}

} // namespace Game::Events
