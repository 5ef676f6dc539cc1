#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Game::Net {

// The bytes a connection still has to write, so that no sender ever blocks on the socket: whatever the
// socket does not take at once waits here, in order, and the network thread hands it over as the peer
// reads. Not locked: its owner's send lock guards it.
class SendBuffer {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr const char* LIMIT_SETTING = "net.sendBufferLimit";
    static constexpr const char* STALL_SETTING = "net.sendStallTimeout";
    static constexpr std::int64_t DEFAULT_LIMIT = 4 << 20;
    static constexpr std::int64_t DEFAULT_STALL_MS = 10000;

    struct Limits {
        // Most bytes held waiting; a packet whose rest would go beyond breaks the connection.
        std::size_t bytes = DEFAULT_LIMIT;
        // How long waiting bytes may go without the peer taking any before the connection counts as dead.
        std::chrono::milliseconds stall{DEFAULT_STALL_MS};

        // The settings `net.sendBufferLimit` (bytes) and `net.sendStallTimeout` (ms), the defaults when
        // unset. Throws std::invalid_argument naming the setting when it is not a positive integer.
        static Limits FromSettings();
    };

    void SetLimits(Limits limits) { _limits = limits; }
    const Limits& limits() const { return _limits; }

    // Bytes waiting to be written.
    std::size_t size() const { return _bytes.size() - _head; }
    bool empty() const { return size() == 0; }

    // Writes what the socket takes now without blocking, behind any bytes already waiting, and keeps the
    // rest. Throws std::runtime_error when the socket fails or the rest would pass the limit.
    void Write(int fd, std::span<const std::uint8_t> packet, Clock::time_point now);
    // Hands waiting bytes to the socket as far as it takes them without blocking. Throws std::runtime_error
    // when the socket fails or nothing was taken for the stall time.
    void Flush(int fd, Clock::time_point now);
    void Clear();

private:
    // false when the socket takes no more now.
    bool SendSome(int fd, const std::uint8_t* data, std::size_t size, std::size_t& sent);

    Limits _limits;
    std::vector<std::uint8_t> _bytes;
    std::size_t _head = 0;
    Clock::time_point _lastProgress{};
};

} // namespace Game::Net
