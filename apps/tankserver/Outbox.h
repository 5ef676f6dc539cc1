#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

namespace Game::Server {

// The bytes waiting to go out on one connection. A relayed packet is one buffer shared by every
// recipient's outbox; sending moves a cursor through the front piece instead of moving what is left.
class Outbox {
public:
    using Bytes = std::vector<std::uint8_t>;
    using Shared = std::shared_ptr<const Bytes>;

    // Queues bytes that other outboxes may hold too. Empty buffers are ignored.
    void Push(Shared bytes);
    // Queues a copy of `bytes`; small appends in a row share one piece of this outbox's own.
    void Append(std::span<const std::uint8_t> bytes);

    // Bytes queued and not yet sent.
    std::size_t size() const { return _size; }
    bool empty() const { return _size == 0; }

    enum class Sent { All, Blocked, Failed };
    // Sends from the cursor until everything is out or the socket would block; Failed leaves errno set.
    Sent SendTo(int fd);

private:
    void Consume(std::size_t n);

    std::deque<Shared> _pieces;
    std::shared_ptr<Bytes> _tail; // the back piece while it is this outbox's own and may still grow
    std::size_t _cursor = 0;      // bytes of the front piece already sent
    std::size_t _size = 0;
};

} // namespace Game::Server
