/*
 * Talks to an in-process TankServer over real loopback sockets, writing packets by hand and
 * checking both the replies and the server's own counters. Server threads work on their own time,
 * so a counter that a client's action changes is awaited with WaitUntil before the test relies on
 * it.
 */
#include "NetTestSupport.h"

#include "TankServer.h"
#include "engine/core/LogCapture.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using NetTest::Bytes;

namespace {

// A hand-written client of the reference server.
class RawClient {
public:
    explicit RawClient(std::uint16_t port) : fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in a = NetTest::Loopback(port);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    }
    ~RawClient() { ::close(fd); }
    void Write(const Bytes& bytes) const {
        ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    // Polls in 50 ms slices so the overall bound is still noticed; a close or a timeout gives an
    // empty result, never a partial one.
    Bytes Read(std::size_t n) const {
        Bytes out(n);
        std::size_t done = 0;
        const auto until = std::chrono::steady_clock::now() + NetTest::kBound;
        while (done < n && std::chrono::steady_clock::now() < until) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) != 1) continue;
            const ssize_t got = ::recv(fd, out.data() + done, n - done, 0);
            if (got <= 0) return {};
            done += static_cast<std::size_t>(got);
        }
        return done == n ? out : Bytes{};
    }
    // recv returns 0 once the server has closed its side in order; unread bytes are discarded one
    // at a time on the way there.
    bool ServerClosed() const {
        return NetTest::WaitUntil([this] {
            char c;
            return ::recv(fd, &c, 1, MSG_DONTWAIT) == 0;
        });
    }
    int fd;
};

} // namespace

TEST(ServerThreadsTest, AnswersAPingWithItsClockAndTakesItsLatencyFromTheClientPong) {
    std::int64_t now = 50'000;
    Game::Server::TankServerOptions o;
    // The clock stands still at 50'000, which makes the pong and the latency exact.
    o.clock = [&now] { return now; };
    Game::Server::TankServer server(o);
    server.Start();
    RawClient client(server.port());
    ASSERT_TRUE(NetTest::WaitUntil([&] { return server.clientCount() == 1; }));
    EXPECT_EQ(server.latencies(), std::vector<std::int32_t>{-1});
    client.Write(NetTest::ServerPacket(5, 2, NetTest::BigEndian64({1234})));
    // 9 header bytes and two 8-byte times make 25; the length field leaves out its own 4, giving
    // 21.
    Bytes pong = client.Read(25);
    ASSERT_EQ(pong.size(), 25u);
    EXPECT_EQ(Game::Net::TcpBuffer::ReadInt32(pong, 0), 21);
    EXPECT_EQ(Game::Net::TcpBuffer::ReadInt16(pong, 4), 6);
    const std::int16_t stamp = Game::Net::TcpBuffer::ReadInt16(pong, 6);
    Bytes body(pong.begin() + 9, pong.end());
    // Scrambling depends on the packet's cmd and stamp, and the same call undoes it.
    Game::Net::TcpBuffer::Encrypt(6, stamp, 16, body.data());
    EXPECT_EQ(body, NetTest::BigEndian64({1234, 50'000}));
    // The client's pong, 60 ms of server time later: 30 each way.
    client.Write(NetTest::ServerPacket(6, 3, NetTest::BigEndian64({1300, 50'000 - 60})));
    ASSERT_TRUE(NetTest::WaitUntil([&] { return server.latencies() == std::vector<std::int32_t>{30}; }));
}

TEST(ServerThreadsTest, DropsAClientThatBreaksTheProtocolAndKeepsTheOthers) {
    Engine::LogCapture log;
    Game::Server::TankServer server({});
    server.Start();
    RawClient good(server.port()), bad(server.port());
    ASSERT_TRUE(NetTest::WaitUntil([&] { return server.clientCount() == 2; }));
    Bytes header;
    for (auto b : Game::Net::TcpGameClient::intC2S(std::numeric_limits<std::int32_t>::max()))
        header.push_back(b);
    // cmd 9, stamp 2 and flag 0 complete the header. No body follows, so the server must refuse
    // the claimed length from the header alone.
    header.insert(header.end(), {0, 9, 0, 2, 0});
    bad.Write(header);
    EXPECT_TRUE(bad.ServerClosed());
    // The socket closing and the count dropping are separate events, so each has its own wait.
    ASSERT_TRUE(NetTest::WaitUntil([&] { return server.clientCount() == 1; }));
    EXPECT_TRUE(log.Contains("protocol error", Engine::LogLevel::Error));
    EXPECT_EQ(server.acceptedCount(), 2u); // the dropped one still counts
    good.Write(NetTest::ServerPacket(5, 2, NetTest::BigEndian64({1})));
    EXPECT_EQ(good.Read(25).size(), 25u); // still served
    server.Stop();
    EXPECT_TRUE(good.ServerClosed());
    EXPECT_EQ(server.clientCount(), 0u);
}
