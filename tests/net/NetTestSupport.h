#pragma once

#include "net/TcpBuffer.h"
#include "net/TcpGameClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace NetTest {

using Bytes = std::vector<std::uint8_t>;

// Every wait in these tests ends on the awaited event; this bound only keeps a broken build from hanging.
inline constexpr auto kBound = std::chrono::seconds(10);

// Polls `done` until it holds or the bound passes.
inline bool WaitUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

inline std::uint16_t PortOf(int fd) {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
}

// A TCP socket bound to an ephemeral port on 127.0.0.1; listening when asked (else connections to it are
// refused while it holds the port). A receive-buffer size, when given, passes to accepted connections.
class Port {
public:
    explicit Port(bool listening, int backlog = 16, int receiveBuffer = 0)
        : fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in a = Loopback(0);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        if (listening) {
            EXPECT_EQ(::listen(fd, backlog), 0);
        }
        port = PortOf(fd);
    }
    ~Port() { ::close(fd); }
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;
    int fd;
    std::uint16_t port;
};

// The server side of one connection, written by hand so a test can send exactly the bytes it wants.
class RawPeer {
public:
    // A small receive buffer makes a peer that does not read hold back the client's writes soon.
    explicit RawPeer(int receiveBuffer = 0) : _listener(true, 16, receiveBuffer) {}
    ~RawPeer() { Drop(); }
    std::uint16_t port() const { return _listener.port; }

    // Waits for the client's connection.
    bool Accept() {
        pollfd p{_listener.fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kBound).count())) != 1) return false;
        _fd = ::accept(_listener.fd, nullptr, nullptr);
        return _fd >= 0;
    }
    void Write(const Bytes& bytes) const {
        ASSERT_EQ(::send(_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    // Reads exactly n bytes; empty when the bound passes or the client closes first.
    Bytes Read(std::size_t n) const {
        Bytes out(n);
        std::size_t done = 0;
        const auto until = std::chrono::steady_clock::now() + kBound;
        while (done < n && std::chrono::steady_clock::now() < until) {
            pollfd p{_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) != 1) continue;
            const ssize_t got = ::recv(_fd, out.data() + done, n - done, 0);
            if (got <= 0) return {};
            done += static_cast<std::size_t>(got);
        }
        return done == n ? out : Bytes{};
    }
    // One whole packet from the client, descrambled: {cmd, stamp, body}.
    struct Packet {
        std::int16_t cmd = 0;
        std::int16_t stamp = 0;
        Bytes body;
        std::size_t wireSize = 0;
    };
    Packet ReadPacket() const {
        Packet p;
        const Bytes head = Read(9);
        if (head.size() != 9) return p;
        const std::int32_t length = Game::Net::TcpBuffer::ReadInt32(head, 0);
        p.cmd = Game::Net::TcpBuffer::ReadInt16(head, 4);
        p.stamp = Game::Net::TcpBuffer::ReadInt16(head, 6);
        p.body = length > 5 ? Read(static_cast<std::size_t>(length - 5)) : Bytes{};
        Game::Net::TcpBuffer::Encrypt(p.cmd, p.stamp, static_cast<std::int32_t>(p.body.size()),
                                      p.body.data());
        p.wireSize = 9 + p.body.size();
        return p;
    }
    // True when the client has closed its side.
    bool ClientClosed() const {
        return WaitUntil([this] {
            char c;
            return ::recv(_fd, &c, 1, MSG_DONTWAIT) == 0;
        });
    }
    void Drop() {
        if (_fd >= 0) ::close(_fd);
        _fd = -1;
    }
    // Closes with a reset: a write blocked on this connection at the other end fails at once.
    void Reset() {
        linger hard{1, 0};
        ::setsockopt(_fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        Drop();
    }

private:
    Port _listener;
    int _fd = -1;
};

// A packet as a server would send it: header, then the body scrambled with the current modulus.
inline Bytes ServerPacket(std::int16_t cmd, std::int16_t stamp, Bytes body, std::uint8_t flag = 0) {
    Bytes packet = Game::Net::TcpGameClient::TransBytes(cmd, stamp, body);
    packet[8] = flag;
    return packet;
}

inline Bytes BigEndian64(std::initializer_list<std::int64_t> values) {
    Bytes out;
    for (std::int64_t v : values)
        for (int shift = 56; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> shift));
    return out;
}

} // namespace NetTest
