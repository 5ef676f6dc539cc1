/*
 * Sends packets without blocking and keeps what the socket does not take for later. Write tries
 * the socket directly only when nothing waits; otherwise the packet joins the end of the queued
 * bytes, which keeps the order. TakeQueued swaps those into the writing part, and WriteTaken sends
 * from there until it is empty or the socket is full. Going over the size limit, or a socket that
 * takes nothing for the stall time, ends in an exception.
 */
#include "net/SendBuffer.h"

#include "engine/app/Settings.h"

#include <fmt/format.h>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace Game::Net {

namespace {

// Unreadable, zero, negative and too large values all throw an error naming the setting, so the
// limits read from settings are positive.
std::int64_t PositiveSetting(const char* key, std::int64_t fallback, std::int64_t most) {
    long long value = 0;
    try {
        value = Engine::Settings::GetInt(key, fallback);
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument(fmt::format("setting '{}': '{}' is not a positive integer", key,
                                                Engine::Settings::GetString(key)));
    }
    if (value <= 0 || value > most)
        throw std::invalid_argument(
            fmt::format("setting '{}': {} is not a positive integer up to {}", key, value, most));
    return value;
}

} // namespace

SendBuffer::Limits SendBuffer::Limits::FromSettings() {
    Limits limits;
    limits.bytes =
        static_cast<std::size_t>(PositiveSetting(LIMIT_SETTING, DEFAULT_LIMIT, std::int64_t{1} << 40));
    limits.stall = std::chrono::milliseconds(PositiveSetting(STALL_SETTING, DEFAULT_STALL_MS, 86'400'000));
    return limits;
}

bool SendBuffer::SendSome(int fd, const std::uint8_t* data, std::size_t size, std::size_t& sent) {
    sent = 0;
    while (sent < size) {
        // MSG_NOSIGNAL turns a closed connection into an error here instead of a SIGPIPE, which by
        // default ends the process.
        const ssize_t n = ::send(fd, data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            // A short write means the socket is full: asking again at once would only be refused.
            if (sent < size) return false;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return false;
        } else {
            throw std::runtime_error(
                fmt::format("send failed: {}", n < 0 ? std::strerror(errno) : "no progress"));
        }
    }
    return true;
}

void SendBuffer::CheckRoom(std::size_t more) const {
    if (size() + more > _limits.bytes)
        throw std::runtime_error(fmt::format("send buffer full: {} bytes wait, {} more do not fit the limit "
                                             "of {} ({})",
                                             size(), more, _limits.bytes, LIMIT_SETTING));
}

bool SendBuffer::Queue(std::span<const std::uint8_t> head, std::span<const std::uint8_t> body,
                       Clock::time_point now) {
    // Head and body are checked as one before either is added, so a refused packet leaves the
    // queue as it was.
    CheckRoom(head.size() + body.size());
    const bool wasEmpty = _queued.empty();
    // Later bytes leave the time alone: it marks when the oldest queued byte began to wait.
    if (wasEmpty) _queuedSince = now;
    _queued.insert(_queued.end(), head.begin(), head.end());
    _queued.insert(_queued.end(), body.begin(), body.end());
    return wasEmpty;
}

bool SendBuffer::TakeQueued() {
    if (_head < _writing.size()) return true; // the queued bytes go behind these
    if (_queued.empty()) return false;
    // The stall counts from the last byte taken, or from when these started waiting if that is later.
    _lastProgress = std::max(_lastProgress, _queuedSince);
    _writing.swap(_queued); // both keep their capacity: a steady stream allocates nothing here
    _queued.clear();
    _head = 0;
    _writingLeft.store(_writing.size(), std::memory_order_relaxed);
    return true;
}

bool SendBuffer::WriteTaken(int fd, Clock::time_point now) {
    if (_head == _writing.size()) return true;
    std::size_t sent = 0;
    SendSome(fd, _writing.data() + _head, _writing.size() - _head, sent);
    if (sent > 0) {
        _head += sent;
        _lastProgress = now;
        _writingLeft.store(_writing.size() - _head, std::memory_order_relaxed);
    }
    if (_head == _writing.size()) {
        _writing.clear();
        _head = 0;
        return true;
    }
    // With a stall limit of 5000 ms and the last progress at 10000, a call at 15000 that sends
    // nothing throws. One accepted byte starts the time anew.
    if (now - _lastProgress >= _limits.stall)
        throw std::runtime_error(
            fmt::format("the server accepted nothing for {} ms ({}); {} bytes wait to be sent",
                        std::chrono::duration_cast<std::chrono::milliseconds>(now - _lastProgress).count(),
                        STALL_SETTING, size()));
    return false;
}

void SendBuffer::Write(int fd, std::span<const std::uint8_t> packet, Clock::time_point now) {
    std::size_t sent = 0;
    if (empty()) {
        SendSome(fd, packet.data(), packet.size(), sent);
        if (sent == packet.size()) return;
        _lastProgress = now; // the stall time counts from here
    }
    // Just the unsent rest waits: of 100 bytes with 60 accepted, the last 40 are queued.
    Queue({}, packet.subspan(sent), now);
}

void SendBuffer::Flush(int fd, Clock::time_point now) {
    // Repeats because bytes queued behind the writing part are taken only once that part is
    // finished.
    while (TakeQueued())
        if (!WriteTaken(fd, now)) return;
}

// The time stamps stay. TakeQueued uses the later of the two, so an old one does not count against
// new bytes.
void SendBuffer::Clear() {
    _queued.clear();
    _writing.clear();
    _head = 0;
    _writingLeft.store(0, std::memory_order_relaxed);
}

} // namespace Game::Net
