#pragma once

#include "net/IClear.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Game::Events {

// A change of the game-server connection's status. Pooled: valid for a handler only during its call.
class NetStatusEvent : public IClear {
public:
    // Scripts may rewrite the codes; the client reads the current value each time it queues an event.
    static inline std::int32_t EVENT_ALREADY_CONNECT = 1;
    static inline std::int32_t EVENT_CONNECTION_SUCCEED = 2;
    static inline std::int32_t EVENT_CONNECTION_FAIL = 3;
    static inline std::int32_t EVENT_DISCONNECT = 4;

    NetStatusEvent& Init(std::int32_t type);
    NetStatusEvent& Init(std::int32_t type, std::optional<std::string> msg);

    void Clear() override;

    std::int32_t type = 0;
    std::optional<std::string> message; // the host never sets it
};

} // namespace Game::Events
