#include "net/SocketSource.h"

#include <fmt/format.h>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace Game::Net {

std::int64_t SocketSource::Available() {
    int count = 0;
    if (::ioctl(_fd, FIONREAD, &count) != 0)
        throw std::runtime_error(fmt::format("socket: FIONREAD failed: {}", std::strerror(errno)));
    return count;
}

void SocketSource::Read(std::uint8_t* out, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::recv(_fd, out + done, n - done, 0);
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (got == 0) {
            throw std::runtime_error("socket: connection closed by the peer");
        } else if (errno != EINTR) {
            throw std::runtime_error(fmt::format("socket: receive failed: {}", std::strerror(errno)));
        }
    }
}

bool SocketSource::PeerClosed() const {
    pollfd p{_fd, POLLRDHUP, 0};
    if (::poll(&p, 1, 0) < 0) return errno != EINTR;
    return (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

} // namespace Game::Net
