// The server driven round by round from the test's thread over socket pairs: no thread, no waits.
#include "TankServer.h"
#include "net/TcpBuffer.h"
#include "net/TcpGameClient.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

using Game::Net::TcpBuffer;
using Game::Net::TcpGameClient;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Each value becomes eight bytes, most significant first: 1234 (0x04D2) gives six zero bytes, then
// 04 and D2. The cast to unsigned keeps the shift free of sign for negative values such as the
// smallest clock.
Bytes BigEndian64(std::initializer_list<std::int64_t> values) {
    Bytes out;
    for (std::int64_t v : values)
        for (int shift = 56; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> shift));
    return out;
}

// One end of a socket pair; the server gets the other.
struct Peer {
    // Only pair[0] is kept and closed here; the other end is handed to the server. Both ends are
    // non-blocking, so a test on one thread cannot hang in a read.
    explicit Peer(Game::Server::TankServer& server) {
        int pair[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair), 0);
        fd = pair[0];
        server.Adopt(pair[1], "pair");
    }
    ~Peer() { Close(); }
    void Close() {
        if (fd >= 0) ::close(fd);
        // Makes a second call harmless: the destructor runs after an explicit Close, when the
        // number may already belong to another descriptor.
        fd = -1;
    }
    void Send(std::int16_t cmd, Bytes body) const {
        const Bytes packet = TcpGameClient::TransBytes(cmd, 2, body);
        // With MSG_NOSIGNAL a closed far end fails this check instead of killing the test program
        // with SIGPIPE.
        ASSERT_EQ(::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(packet.size()));
    }
    // One read of at most 4096 bytes. Nothing waiting, a closed far end and an error all come back
    // as an empty vector.
    Bytes Received() const {
        Bytes out(4096);
        const ssize_t n = ::recv(fd, out.data(), out.size(), 0);
        out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return out;
    }
    int fd = -1;
};

} // namespace

TEST(ServerPollTest, RoundsRunOnTheCallingThreadUntilTheServerStarts) {
    Game::Server::TankServerOptions o;
    o.clock = [] { return std::int64_t{50'000}; };
    Game::Server::TankServer server(o);
    Peer peer(server);
    EXPECT_EQ(server.clientCount(), 1u);
    peer.Send(TcpGameClient::NET_PING, BigEndian64({1234}));
    server.Poll();
    Bytes pong = peer.Received();
    // 9 bytes of header and a body of two 8-byte values: 9 + 16 = 25.
    ASSERT_EQ(pong.size(), 25u);
    EXPECT_EQ(TcpBuffer::ReadInt16(pong, 4), TcpGameClient::NET_PONG);
    Bytes body(pong.begin() + 9, pong.end());
    // The body arrives encrypted under the command and the 16-bit value at offset 6; applying the
    // same call again restores the plain bytes.
    TcpBuffer::Encrypt(TcpGameClient::NET_PONG, TcpBuffer::ReadInt16(pong, 6), 16, body.data());
    EXPECT_EQ(body, BigEndian64({1234, 50'000}));
    peer.Close();
    server.Poll();
    EXPECT_EQ(server.clientCount(), 0u);

    server.Start();
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    // The refused descriptor stays with the test, which closes both ends itself.
    EXPECT_THROW(server.Adopt(pair[1], "late"), std::logic_error);
    EXPECT_THROW(server.Poll(), std::logic_error);
    ::close(pair[0]);
    ::close(pair[1]);
}

// The echoed clock is the client's word, any 64-bit value: the difference wraps, never overflows.
TEST(ServerPollTest, LatencyFromAPongWithAnyEchoedClock) {
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    struct Row {
        const char* what;
        std::int64_t now, echoed;
        std::int32_t latency;
    };
    // The expected values fit half the wrapped difference, cut to 32 bits, with negatives shown as
    // 0. In the second row kMax + 1000 wraps to -2^63 + 999; half of it, rounded toward zero, is
    // -2^62 + 500, whose low 32 bits are 500.
    const Row rows[] = {
        {"60 ms ago", 50'000, 50'000 - 60, 30},
        {"from the far past", kMax, -1000, 500},
        {"from the bottom of the range", 0, kMin, 0},
        {"from the future", 0, 1000, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Game::Server::TankServerOptions o;
        o.clock = [&r] { return r.now; };
        // A new server for each row, so the list of latencies holds this one peer's entry.
        Game::Server::TankServer server(o);
        Peer peer(server);
        peer.Send(TcpGameClient::NET_PONG, BigEndian64({1, r.echoed}));
        server.Poll();
        EXPECT_EQ(server.latencies(), std::vector<std::int32_t>{r.latency});
    }
}
