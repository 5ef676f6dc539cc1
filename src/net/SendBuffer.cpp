#include "net/SendBuffer.h"

#include "engine/app/Settings.h"

#include <fmt/format.h>

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace Game::Net {

namespace {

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
        const ssize_t n = ::send(fd, data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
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

void SendBuffer::Write(int fd, std::span<const std::uint8_t> packet, Clock::time_point now) {
    std::size_t sent = 0;
    if (empty()) {
        SendSome(fd, packet.data(), packet.size(), sent);
        if (sent == packet.size()) return;
        _lastProgress = now; // the stall time counts from here
    }
    const std::size_t rest = packet.size() - sent;
    if (size() + rest > _limits.bytes)
        throw std::runtime_error(fmt::format("send buffer full: {} bytes wait, {} more do not fit the limit "
                                             "of {} ({})",
                                             size(), rest, _limits.bytes, LIMIT_SETTING));
    if (_head > 0 && _head >= _bytes.size() / 2) { // drop what went out, so the buffer stays small
        _bytes.erase(_bytes.begin(), _bytes.begin() + static_cast<std::ptrdiff_t>(_head));
        _head = 0;
    }
    _bytes.insert(_bytes.end(), packet.begin() + static_cast<std::ptrdiff_t>(sent), packet.end());
}

void SendBuffer::Flush(int fd, Clock::time_point now) {
    if (empty()) return;
    std::size_t sent = 0;
    SendSome(fd, _bytes.data() + _head, size(), sent);
    if (sent > 0) {
        _head += sent;
        _lastProgress = now;
    }
    if (empty()) {
        Clear();
        return;
    }
    if (now - _lastProgress >= _limits.stall)
        throw std::runtime_error(
            fmt::format("the server accepted nothing for {} ms ({}); {} bytes wait to be sent",
                        std::chrono::duration_cast<std::chrono::milliseconds>(now - _lastProgress).count(),
                        STALL_SETTING, size()));
}

void SendBuffer::Clear() {
    _bytes.clear();
    _head = 0;
}

} // namespace Game::Net
