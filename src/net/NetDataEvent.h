#pragma once

#include "net/IClear.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace Game::Events {

// A received packet on its way to the scripts. Pooled: valid for a handler only during its call.
class NetDataEvent : public IClear {
public:
    using Body = std::optional<std::vector<std::uint8_t>>;

    // Returns this record, filled.
    NetDataEvent& Init(std::int16_t cmd, std::int16_t stamp, Body body);

    std::int16_t cmd() const { return _cmd; }
    std::int16_t stamp() const { return _stamp; }
    // Absent when the packet had no body.
    const Body& data() const { return _data; }

    void Clear() override;

    std::int16_t _cmd = 0;
    std::int16_t _stamp = 0;
    Body _data;
};

} // namespace Game::Events
