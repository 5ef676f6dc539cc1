#pragma once

// A load on a game server from one thread: well-behaved clients that ping and read everything, one client
// that sends pings and never reads, one that sends compressed bombs. Used by the load test and the server
// benchmark; it needs no test framework.
#include "net/TcpBuffer.h"
#include "net/TcpGameClient.h"

#include <zlib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

namespace ServerLoad {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

struct Config {
    int clients = 20; // well-behaved: a ping every `pingEvery`, a packet for the others every `chatEvery`
    std::chrono::milliseconds pingEvery{10};
    std::chrono::milliseconds chatEvery{100};
    // The load runs at least `duration`, and on until both hostile clients have been dropped, or `limit`.
    std::chrono::milliseconds duration{1500};
    std::chrono::milliseconds limit{10000};
    bool nonReader = true;
    std::size_t nonReaderBytes = 24u << 20; // of pings, sent as fast as the server takes them
    bool bomber = true;
    std::size_t bombInflated = 1u << 20; // the small bombs inflate to this (the server's limit)
    int bombsPerVisit = 50;              // then one of 16 MiB, which gets the bomber dropped
    int visits = 3;
};

struct Result {
    std::vector<double> rttMs; // ping round trips of the well-behaved clients
    int lostClients = 0;       // well-behaved clients whose connection ended
    bool nonReaderDropped = false;
    int bomberDropped = 0;
    int bombsSent = 0;
};

// The process's resident memory in kB, from /proc/self/status; 0 when it cannot be read.
inline long ResidentKb() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::atol(line + 6);
    std::fclose(f);
    return kb;
}

inline double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p / 100.0 * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

inline Bytes Deflated(std::size_t zeros) {
    const Bytes plain(zeros, 0);
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, plain.data(), static_cast<uLong>(plain.size()), Z_BEST_COMPRESSION) !=
        Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
}

inline Bytes Packet(std::int16_t cmd, std::int16_t stamp, Bytes body, std::uint8_t flag = 0) {
    Bytes p = Game::Net::TcpGameClient::TransBytes(cmd, stamp, body);
    p[8] = flag;
    return p;
}

inline Bytes BigEndian64(std::int64_t v) {
    Bytes out;
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> shift));
    return out;
}

// A connected non-blocking socket to 127.0.0.1:port; -1 when the connection fails.
inline int Open(std::uint16_t port, int receiveBuffer = 0) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// Sends all of `bytes`, waiting while the socket is full (blocking or not); false once the connection is
// gone.
inline bool SendAll(int fd, const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent >= 0) {
            done += static_cast<std::size_t>(sent);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

// Bytes to send on one socket, sent as far as the socket takes them each turn.
struct Pending {
    Bytes bytes;
    std::size_t done = 0;
    bool empty() const { return done == bytes.size(); }
    void Add(const Bytes& more) {
        if (empty()) {
            bytes.clear();
            done = 0;
        }
        bytes.insert(bytes.end(), more.begin(), more.end());
    }
    // False when the connection is gone.
    bool Push(int fd) {
        while (!empty()) {
            const ssize_t sent =
                ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) {
                done += static_cast<std::size_t>(sent);
                continue;
            }
            if (sent < 0 && errno == EINTR) continue;
            return sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
        return true;
    }
};

// Reads what is there; false when the connection is gone.
inline bool Take(int fd, Bytes& into) {
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got > 0) {
            into.insert(into.end(), chunk, chunk + got);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

struct Player {
    int fd = -1;
    Bytes in;
    Pending out;
    std::int16_t stamp = 1;
    Clock::time_point nextPing, nextChat;
};

// Runs the load for `config.duration` against the server on `port`; `onTick` runs after every turn.
inline Result Run(std::uint16_t port, const Config& config, const std::function<void()>& onTick = {}) {
    using Game::Net::TcpBuffer;
    Result result;
    const Clock::time_point start = Clock::now();
    auto micros = [start] {
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    };
    std::vector<Player> players(static_cast<std::size_t>(config.clients));
    for (std::size_t i = 0; i < players.size(); ++i) {
        players[i].fd = Open(port);
        if (players[i].fd < 0) throw std::runtime_error("a client could not connect");
        // Spread over the period, so the pings do not all come at once.
        players[i].nextPing = start + config.pingEvery * static_cast<int>(i) / config.clients;
        players[i].nextChat = start + config.chatEvery * static_cast<int>(i) / config.clients;
    }
    Bytes pings;
    for (std::int16_t s = 2; pings.size() < 65536; ++s) {
        const Bytes p = Packet(Game::Net::TcpGameClient::NET_PING, s, BigEndian64(0));
        pings.insert(pings.end(), p.begin(), p.end());
    }
    int quiet = config.nonReader ? Open(port, 4096) : -1;
    std::size_t quietSent = 0;
    Pending quietOut;
    Bytes visit;
    if (config.bomber) {
        const Bytes small = Deflated(config.bombInflated);
        for (int i = 0; i < config.bombsPerVisit; ++i) {
            const Bytes b = Packet(300, static_cast<std::int16_t>(i + 2), small, 1);
            visit.insert(visit.end(), b.begin(), b.end());
        }
        const Bytes big = Packet(300, 1, Deflated(16u << 20), 1);
        visit.insert(visit.end(), big.begin(), big.end());
    }
    int bomber = -1, visits = 0;
    Pending bombs;
    Bytes bomberIn;
    std::vector<pollfd> fds;
    for (;;) {
        const bool hostileDone = (!config.nonReader || result.nonReaderDropped) &&
                                 (!config.bomber || result.bomberDropped >= config.visits);
        const Clock::duration elapsed = Clock::now() - start;
        if (elapsed >= config.limit || (elapsed >= config.duration && hostileDone)) break;
        if (config.bomber && bomber < 0 && visits < config.visits) {
            bomber = Open(port);
            ++visits;
            bombs = Pending{visit, 0};
            result.bombsSent += config.bombsPerVisit;
        }
        fds.clear();
        for (const Player& p : players)
            fds.push_back({p.fd, static_cast<short>(POLLIN | (p.out.empty() ? 0 : POLLOUT)), 0});
        fds.push_back({quiet, POLLOUT, 0});
        fds.push_back({bomber, static_cast<short>(POLLIN | (bombs.empty() ? 0 : POLLOUT)), 0});
        ::poll(fds.data(), fds.size(), 1);
        const Clock::time_point now = Clock::now();
        for (Player& p : players) {
            if (p.fd < 0) continue;
            if (now >= p.nextPing) {
                p.stamp = static_cast<std::int16_t>(p.stamp + 1);
                p.out.Add(Packet(Game::Net::TcpGameClient::NET_PING, p.stamp, BigEndian64(micros())));
                p.nextPing += config.pingEvery;
            }
            if (now >= p.nextChat) {
                p.stamp = static_cast<std::int16_t>(p.stamp + 1);
                p.out.Add(Packet(301, p.stamp, Bytes(100, 0x33)));
                p.nextChat += config.chatEvery;
            }
            bool open = p.out.Push(p.fd) && Take(p.fd, p.in);
            std::size_t at = 0;
            while (p.in.size() - at >= 9) {
                const std::int32_t length = TcpBuffer::ReadInt32(p.in, at);
                const std::size_t body = length > 5 ? static_cast<std::size_t>(length - 5) : 0;
                if (p.in.size() - at < 9 + body) break;
                if (TcpBuffer::ReadInt16(p.in, at + 4) == Game::Net::TcpGameClient::NET_PONG && body == 16) {
                    std::uint8_t* b = p.in.data() + at + 9;
                    TcpBuffer::Encrypt(Game::Net::TcpGameClient::NET_PONG, TcpBuffer::ReadInt16(p.in, at + 6),
                                       16, b);
                    std::int64_t echoed = 0;
                    for (int i = 0; i < 8; ++i)
                        echoed = (echoed << 8) | b[i];
                    result.rttMs.push_back(static_cast<double>(micros() - echoed) / 1000.0);
                }
                at += 9 + body;
            }
            p.in.erase(p.in.begin(), p.in.begin() + static_cast<std::ptrdiff_t>(at));
            if (!open) {
                ::close(p.fd);
                p.fd = -1;
                ++result.lostClients;
            }
        }
        if (quiet >= 0) {
            if (quietOut.empty() && quietSent < config.nonReaderBytes) {
                quietOut.Add(pings);
                quietSent += pings.size();
            }
            if (!quietOut.Push(quiet)) {
                result.nonReaderDropped = true;
                ::close(quiet);
                quiet = -1;
            }
        }
        if (bomber >= 0) {
            bomberIn.clear();
            if (!bombs.Push(bomber) || !Take(bomber, bomberIn)) {
                ++result.bomberDropped;
                ::close(bomber);
                bomber = -1;
            }
        }
        if (onTick) onTick();
    }
    for (Player& p : players)
        if (p.fd >= 0) ::close(p.fd);
    if (quiet >= 0) ::close(quiet);
    if (bomber >= 0) ::close(bomber);
    return result;
}

} // namespace ServerLoad
