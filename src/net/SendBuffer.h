#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Game::Net {

// The bytes a connection still has to write, so that no sender ever blocks on the socket: whatever the
// socket does not take at once waits here, in order, and the network thread hands it over as the peer
// reads. Two parts: senders append to the queued part under their owner's send lock, and the writing
// thread swaps that whole part out under the same lock and writes it with the lock released, so a
// sender never waits for a system call and the socket gets one write per batch, not per packet.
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

    // Bytes waiting to be written, both parts (under the lock).
    std::size_t size() const { return _queued.size() + _writingLeft.load(std::memory_order_relaxed); }
    bool empty() const { return size() == 0; }

    // Under the lock: appends one packet, head then body, behind everything waiting, writing nothing. True
    // when nothing was queued before, so the writing thread has to be woken. Throws std::runtime_error when
    // the packet would pass the limit (nothing is queued then).
    bool Queue(std::span<const std::uint8_t> head, std::span<const std::uint8_t> body, Clock::time_point now);
    // The writing thread, under the lock: once what it writes has gone out, takes the queued part as the
    // next to write. True when something waits to be written.
    bool TakeQueued();
    // The writing thread, without the lock: writes what it took as far as the socket takes it without
    // blocking; true when all of it went. Throws std::runtime_error when the socket fails or nothing was
    // taken for the stall time.
    bool WriteTaken(int fd, Clock::time_point now);

    // One thread that owns both parts: writes what the socket takes now without blocking, behind any bytes
    // already waiting, and keeps the rest. Throws std::runtime_error when the socket fails or the rest
    // would pass the limit.
    void Write(int fd, std::span<const std::uint8_t> packet, Clock::time_point now);
    // One thread that owns both parts: hands waiting bytes to the socket as far as it takes them without
    // blocking. Throws like WriteTaken.
    void Flush(int fd, Clock::time_point now);
    // With no writing thread running.
    void Clear();

private:
    // false when the socket takes no more now.
    bool SendSome(int fd, const std::uint8_t* data, std::size_t size, std::size_t& sent);
    void CheckRoom(std::size_t more) const;

    Limits _limits;
    std::vector<std::uint8_t> _queued;  // under the lock
    Clock::time_point _queuedSince{};   // under the lock: when the queued part stopped being empty
    std::vector<std::uint8_t> _writing; // the writing thread's
    std::size_t _head = 0;              // the writing thread's: bytes of _writing already sent
    std::atomic<std::size_t> _writingLeft{0};
    Clock::time_point _lastProgress{}; // the writing thread's
};

} // namespace Game::Net
