/*
 * Queues a connection's outgoing bytes as pieces and sends many of them with one call. Push shares
 * a buffer, Append copies into a piece of its own, and SendTo passes what the socket took to
 * Consume. _size is the bytes in the pieces less _cursor, the sent part of the front one.
 */
#include "Outbox.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>

namespace Game::Server {

namespace {
constexpr std::size_t kPieceSize = 64 * 1024; // an own piece stops growing here, so sent bytes are freed
constexpr std::size_t kMaxIovecs = 64;
} // namespace

void Outbox::Push(Shared bytes) {
    if (!bytes || bytes->empty()) return;
    _size += bytes->size();
    _pieces.push_back(std::move(bytes));
    // Bytes appended later must follow this piece, so Append may no longer grow the earlier one.
    _tail.reset();
}

void Outbox::Append(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    if (!_tail || _tail->size() >= kPieceSize) {
        _tail = std::make_shared<Bytes>();
        _tail->reserve(std::max(bytes.size(), std::size_t{1024}));
        _pieces.push_back(_tail);
    }
    _tail->insert(_tail->end(), bytes.begin(), bytes.end());
    _size += bytes.size();
}

Outbox::Sent Outbox::SendTo(int fd) {
    while (_size > 0) {
        iovec parts[kMaxIovecs];
        std::size_t count = 0;
        for (auto it = _pieces.begin(); it != _pieces.end() && count < kMaxIovecs; ++it, ++count) {
            const std::size_t skip = count == 0 ? _cursor : 0;
            parts[count].iov_base = const_cast<std::uint8_t*>((*it)->data() + skip);
            parts[count].iov_len = (*it)->size() - skip;
        }
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = count;
        const ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            Consume(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        // Blocked keeps the unsent rest queued, so a later call resumes at the cursor.
        if (sent == 0 || errno == EAGAIN || errno == EWOULDBLOCK) return Sent::Blocked;
        return Sent::Failed;
    }
    return Sent::All;
}

void Outbox::Consume(std::size_t n) {
    _size -= n;
    while (n > 0) {
        const std::size_t left = _pieces.front()->size() - _cursor;
        if (n < left) {
            _cursor += n;
            return;
        }
        n -= left;
        // A fully sent tail is leaving the queue; appending to it again would lose the bytes.
        if (_tail == _pieces.front()) _tail.reset();
        _pieces.pop_front();
        _cursor = 0;
    }
}

} // namespace Game::Server
