/*
 * Keeps received bytes in one buffer, the unread ones between _begin and _end: Fill appends behind
 * them, Read consumes from the front. Neither locks, so both belong to one thread.
 */
#include "net/SocketSource.h"

#include <fmt/format.h>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace Game::Net {

SocketSource::SocketSource(int fd) : _fd(fd), _buffer(INITIAL_BUFFER) {}

std::size_t SocketSource::Fill() {
    _filled = false;
    if (_closed) return 0;
    if (_begin > 0) { // what is left is at most one partial packet
        std::memmove(_buffer.data(), _buffer.data() + _begin, _end - _begin);
        _end -= _begin;
        _begin = 0;
    }
    // Full of unread bytes: the assembler waits for a packet larger than the buffer.
    if (_end == _buffer.size() && _buffer.size() < MOST_BUFFER)
        _buffer.resize(std::min(_buffer.size() * 2, MOST_BUFFER));
    // Full at 1048585 bytes, after growing through 262144, 524288 and 1048576. A recv with no room
    // would return 0 and pass for the end of the stream.
    if (_end == _buffer.size()) return 0;
    for (;;) {
        const ssize_t got = ::recv(_fd, _buffer.data() + _end, _buffer.size() - _end, MSG_DONTWAIT);
        if (got > 0) {
            // Must come before _end moves, since the room offered is measured from the old _end.
            _filled = static_cast<std::size_t>(got) == _buffer.size() - _end;
            _end += static_cast<std::size_t>(got);
            return static_cast<std::size_t>(got);
        }
        if (got == 0) {
            _closed = true;
            return 0;
        }
        if (errno == EINTR) continue;
        // Nothing waiting: _closed stays false, which tells this 0 from the end of the stream.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        throw std::runtime_error(fmt::format("socket: receive failed: {}", std::strerror(errno)));
    }
}

void SocketSource::Read(std::uint8_t* out, std::size_t n) {
    if (n > _end - _begin)
        throw std::out_of_range(fmt::format("SocketSource: {} bytes asked, {} received", n, _end - _begin));
    std::memcpy(out, _buffer.data() + _begin, n);
    _begin += n;
}

} // namespace Game::Net
