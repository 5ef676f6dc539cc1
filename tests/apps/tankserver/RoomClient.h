#pragma once

// A hand-written client of `tankserver --rooms`: sends exactly the bodies a test gives and reads the
// server's packets back descrambled. Used by the room tests and the room benchmark.
#include "RoomProtocol.h"
#include "net/ServerLoad.h"
#include "net/TcpBuffer.h"
#include "net/TcpGameClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace RoomTest {

using Bytes = std::vector<std::uint8_t>;
namespace P = Game::Server::RoomProtocol;

// Every wait ends on what it awaits; the bound only keeps a broken build from hanging.
inline constexpr auto kBound = std::chrono::seconds(10);

// Polls `done` until it holds or the bound passes.
template <class Done> bool WaitFor(Done done) {
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        ::usleep(1000);
    }
    return true;
}

struct Packet {
    std::int16_t cmd = 0;
    std::int16_t stamp = 0;
    Bytes body;
};

// A pose body: the claimed sender, the sender's counter, eleven floats from `base` up, grounded bits.
inline Bytes Pose(std::uint16_t sender, std::uint32_t seq, float base = 0) {
    Bytes b;
    P::Put16(b, sender);
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(static_cast<std::uint8_t>(seq >> shift));
    for (int i = 0; i < 11; ++i) {
        const float f = base + static_cast<float>(i);
        std::uint32_t bits = 0;
        std::memcpy(&bits, &f, 4);
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back(static_cast<std::uint8_t>(bits >> shift));
    }
    b.push_back(0x0F);
    return b;
}

inline std::uint32_t SeqOf(const Bytes& pose) {
    return (std::uint32_t{pose[2]} << 24) | (std::uint32_t{pose[3]} << 16) | (std::uint32_t{pose[4]} << 8) |
           pose[5];
}

class RoomClient {
public:
    // A small receive buffer keeps what the kernel holds for a client that does not read small too.
    explicit RoomClient(std::uint16_t port, int receiveBuffer = 0)
        : fd(ServerLoad::Open(port, receiveBuffer)), connected(fd >= 0) {}
    ~RoomClient() { Close(); }
    RoomClient(const RoomClient&) = delete;
    RoomClient& operator=(const RoomClient&) = delete;

    void Close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    // The packet framed as the game client frames it; false once the server has dropped the connection.
    bool Send(std::int16_t cmd, Bytes body) {
        stamp = static_cast<std::int16_t>(stamp + 1);
        return SendRaw(Game::Net::TcpGameClient::TransBytes(cmd, stamp, body));
    }
    bool SendRaw(const Bytes& bytes) const { return ServerLoad::SendAll(fd, bytes); }
    bool Join(std::uint16_t room, std::uint16_t vehicle, const std::string& model = "T-34",
              std::uint8_t side = 0) {
        return Send(P::JOIN, P::EncodeJoin({room, vehicle, side, model}));
    }
    // Joins and reads the answer: the JOINED, then one JOIN for each member already there.
    std::optional<P::Joined> JoinAndWait(std::uint16_t room, std::uint16_t vehicle,
                                         const std::string& model = "T-34", std::uint8_t side = 0) {
        if (!Join(room, vehicle, model, side)) return std::nullopt;
        const auto answer = Next();
        if (!answer || answer->cmd != P::JOINED) return std::nullopt;
        const auto joined = P::DecodeJoined(answer->body);
        for (int i = 0; joined && i < joined->others; ++i)
            if (const auto p = Next(); !p || p->cmd != P::JOIN) return std::nullopt;
        return joined;
    }

    // The next whole packet from the server, descrambled; nothing when the bound passes or it closes.
    std::optional<Packet> Next(std::chrono::milliseconds bound = kBound) {
        const auto until = std::chrono::steady_clock::now() + bound;
        for (;;) {
            if (auto p = Cut()) return p;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) != 1) continue;
            std::uint8_t chunk[65536];
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) return std::nullopt;
            _in.insert(_in.end(), chunk, chunk + got);
        }
    }
    // True when the server has closed the connection (what it sent before is read and dropped).
    bool ServerClosed() {
        const auto until = std::chrono::steady_clock::now() + kBound;
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) != 1) continue;
            std::uint8_t chunk[65536];
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return true;
        }
        return false;
    }
    // A ping, then the packets up to its pong: what the server sent this client before answering.
    std::optional<std::vector<Packet>> UntilPong() {
        stamp = static_cast<std::int16_t>(stamp + 1);
        Bytes clock(8, 0);
        if (!SendRaw(Game::Net::TcpGameClient::TransBytes(Game::Net::TcpGameClient::NET_PING, stamp, clock)))
            return std::nullopt;
        std::vector<Packet> before;
        for (;;) {
            auto p = Next();
            if (!p) return std::nullopt;
            if (p->cmd == Game::Net::TcpGameClient::NET_PONG) return before;
            before.push_back(std::move(*p));
        }
    }

    int fd;
    bool connected = false;
    std::int16_t stamp = 1;

private:
    std::optional<Packet> Cut() {
        using Game::Net::TcpBuffer;
        if (_in.size() - _at < 9) return std::nullopt;
        const std::int32_t length = TcpBuffer::ReadInt32(_in, _at);
        const std::size_t body = length > 5 ? static_cast<std::size_t>(length - 5) : 0;
        if (_in.size() - _at < 9 + body) return std::nullopt;
        Packet p;
        p.cmd = TcpBuffer::ReadInt16(_in, _at + 4);
        p.stamp = TcpBuffer::ReadInt16(_in, _at + 6);
        p.body.assign(_in.begin() + static_cast<std::ptrdiff_t>(_at + 9),
                      _in.begin() + static_cast<std::ptrdiff_t>(_at + 9 + body));
        TcpBuffer::Encrypt(p.cmd, p.stamp, static_cast<std::int32_t>(p.body.size()), p.body.data());
        _at += 9 + body;
        if (_at == _in.size() || _at > (1u << 16)) {
            _in.erase(_in.begin(), _in.begin() + static_cast<std::ptrdiff_t>(_at));
            _at = 0;
        }
        return p;
    }

    Bytes _in;
    std::size_t _at = 0;
};

} // namespace RoomTest
