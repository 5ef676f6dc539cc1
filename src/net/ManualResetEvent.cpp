/*
 * Represents the set state as a non-zero eventfd counter: Set adds to it, Reset reads it back to
 * zero, and Wait polls without reading, so a successful wait leaves the event set for other
 * waiters.
 */
#include "net/ManualResetEvent.h"

#include <fmt/format.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace Game::Net {

// Non-blocking, so that Reset on an unset event returns at once.
ManualResetEvent::ManualResetEvent() : _fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (_fd < 0)
        throw std::runtime_error(fmt::format("ManualResetEvent: eventfd failed: {}", std::strerror(errno)));
}

ManualResetEvent::~ManualResetEvent() {
    ::close(_fd);
}

void ManualResetEvent::Set() {
    // The counter only needs to be non-zero; a full counter (EAGAIN) is set already.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(_fd, &one, sizeof one);
}

void ManualResetEvent::Reset() {
    std::uint64_t value = 0;
    [[maybe_unused]] const ssize_t n = ::read(_fd, &value, sizeof value); // EAGAIN when not set
}

bool ManualResetEvent::IsSet() const {
    return Wait(0);
}

bool ManualResetEvent::Wait(int ms) const {
    pollfd p{_fd, POLLIN, 0};
    for (;;) {
        const int n = ::poll(&p, 1, ms);
        // A result of 0 is a time-out and gives false; a negative ms makes poll wait without
        // limit.
        if (n >= 0) return n > 0;
        if (errno != EINTR) return false;
    }
}

} // namespace Game::Net
