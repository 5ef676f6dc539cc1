#include "ServerLoad.h"
#include "ServerTestSupport.h"

#include "Outbox.h"
#include "PacketReader.h"
#include "TankServer.h"
#include "engine/app/Settings.h"
#include "engine/core/LogCapture.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <vector>

using Game::Server::TankServer;
using Game::Server::TankServerOptions;
using NetTest::Bytes;

namespace {

// A hand-written client of the reference server.
class RawClient {
public:
    // A small receive buffer keeps what the kernel holds for a client that does not read small too.
    explicit RawClient(std::uint16_t port, int receiveBuffer = 0)
        : fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in a = NetTest::Loopback(port);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    }
    ~RawClient() { ::close(fd); }
    void Write(const Bytes& bytes) const {
        ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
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
    bool ServerClosed() const {
        return NetTest::WaitUntil([this] {
            char c;
            return ::recv(fd, &c, 1, MSG_DONTWAIT) == 0;
        });
    }
    // Sends all of `bytes`, blocking; false once the server has dropped the connection.
    bool SendAll(const Bytes& bytes) const { return ServerLoad::SendAll(fd, bytes); }
    // Reads and discards what the server sent until it closes the connection; false when the bound passes.
    bool DrainUntilClosed() const {
        return NetTest::WaitUntil([this] {
            std::uint8_t sink[65536];
            const ssize_t got = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
            return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        });
    }
    // One whole packet as the server sent it, or nothing when the bound passes first.
    std::optional<Bytes> ReadPacket() const {
        Bytes head = Read(9);
        if (head.size() != 9) return std::nullopt;
        const std::int32_t length = Game::Net::TcpBuffer::ReadInt32(head, 0);
        if (length > 5) {
            const Bytes body = Read(static_cast<std::size_t>(length - 5));
            if (body.empty()) return std::nullopt;
            head.insert(head.end(), body.begin(), body.end());
        }
        return head;
    }
    // True when a ping is answered: the server still serves this client.
    bool Served(std::int16_t stamp = 2) const {
        if (!SendAll(NetTest::Ping(stamp, 1))) return false;
        const auto packet = ReadPacket();
        return packet && Game::Net::TcpBuffer::ReadInt16(*packet, 4) == Game::Net::TcpGameClient::NET_PONG;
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

// Each row: a client that sends and never reads, with the server's answers piling up for it.
TEST(ServerThreadsTest, DropsAClientThatDoesNotReadOnceItsOutboxPassesTheLimit) {
    struct Row {
        const char* what;
        bool echo;
        Bytes packet;
        int count;
    };
    const Row rows[] = {
        {"its own echoes", true, NetTest::ServerPacket(300, 2, Bytes(65536, 0x5A)), 256},
        {"pongs to its pings", false, NetTest::Ping(2, 1), 700'000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Engine::LogCapture log;
        TankServerOptions o;
        o.echo = row.echo;
        o.compressAbove = std::size_t(1) << 30;
        o.maxOutboxBytes = 256 * 1024;
        TankServer server(o);
        server.Start();
        RawClient quiet(server.port(), 16 * 1024);
        ASSERT_TRUE(NetTest::WaitUntil([&] { return server.clientCount() == 1; }));
        // 16 MiB or more comes back: well past the limit and whatever the kernel buffers hold.
        Bytes burst;
        for (int i = 0; i < 64 && i < row.count; ++i)
            burst.insert(burst.end(), row.packet.begin(), row.packet.end());
        for (int sent = 0; sent < row.count && quiet.SendAll(burst); sent += 64) {
        }
        ASSERT_TRUE(NetTest::WaitUntil([&] { return server.clientCount() == 0; }));
        EXPECT_TRUE(log.Contains(
            fmt::format("client 1 (127.0.0.1:{}) dropped: it is not reading", NetTest::PortOf(quiet.fd)),
            Engine::LogLevel::Warning));
        EXPECT_TRUE(log.Contains("more than 262144 (server.maxOutboxBytes)"));
        EXPECT_TRUE(quiet.DrainUntilClosed());
        RawClient next(server.port()); // the server goes on
        EXPECT_TRUE(next.Served());
    }
}

// Each row: one client sends a compressed body to another through the server, which allows 64 KiB.
TEST(ServerThreadsTest, RelaysACompressedBodyOnlyWhenItInflatesWithinTheLimit) {
    constexpr std::size_t kLimit = 64 * 1024;
    Bytes damaged = NetTest::Bomb(300, 7, 1000);
    damaged[damaged.size() / 2] ^= 0xFF;
    damaged[damaged.size() / 2 + 1] ^= 0xFF;
    struct Row {
        const char* what;
        Bytes packet;
        bool relayed;
        const char* error;
    };
    const Row rows[] = {
        {"inflates to the limit", NetTest::Bomb(300, 7, kLimit), true, nullptr},
        {"one byte past it", NetTest::Bomb(300, 7, kLimit + 1), false,
         "inflates past 65536 bytes (setting server.maxInflatedBytes)"},
        {"16 MiB from 16 KiB", NetTest::Bomb(300, 7, 16u << 20), false, "inflates past 65536 bytes"},
        {"a damaged stream", damaged, false, "cmd=300 stamp=7: damaged body ("},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Engine::LogCapture log;
        TankServerOptions o;
        o.maxInflatedBytes = kLimit;
        TankServer server(o);
        server.Start();
        RawClient sender(server.port());
        RawClient receiver(server.port());
        ASSERT_TRUE(NetTest::WaitUntil([&] { return server.clientCount() == 2; }));
        ASSERT_TRUE(sender.SendAll(row.packet));
        if (row.relayed) {
            // Passed on as it came: still compressed, the same bytes.
            const auto relayed = receiver.ReadPacket();
            ASSERT_TRUE(relayed);
            EXPECT_EQ(*relayed, row.packet);
            Bytes body(relayed->begin() + 9, relayed->end());
            Game::Net::TcpBuffer::Encrypt(300, 7, static_cast<std::int32_t>(body.size()), body.data());
            EXPECT_EQ(Game::Net::TcpBuffer::unCompressData(body), Bytes(kLimit, 0));
            EXPECT_TRUE(sender.Served());
        } else {
            EXPECT_TRUE(sender.DrainUntilClosed());
            EXPECT_TRUE(log.Contains(row.error, Engine::LogLevel::Error));
            EXPECT_TRUE(log.Contains("protocol error"));
            EXPECT_TRUE(receiver.Served()); // and the first thing it gets is its pong: nothing was relayed
        }
    }
}

namespace {

// The child's side of the test below: a server in a process that has three descriptors left. Reports
// go to the parent as text lines; the child never returns into the test framework.
[[noreturn]] void RunStarvedServer(int commands, int reports) {
    auto report = [reports](const std::string& line) {
        const std::string text = line + "\n";
        (void)!::send(reports, text.data(), text.size(), MSG_NOSIGNAL);
    };
    auto await = [commands](char expected) {
        pollfd p{commands, POLLIN, 0};
        char c = 0;
        return ::poll(&p, 1, 10'000) == 1 && ::read(commands, &c, 1) == 1 && c == expected;
    };
    auto failedAccepts = [](const Engine::LogCapture& log) {
        int n = 0;
        for (const auto& e : log.entries())
            n += e.message.find("accept failed") != std::string::npos ? 1 : 0;
        return n;
    };
    auto cpuMs = [] {
        rusage u{};
        ::getrusage(RUSAGE_SELF, &u);
        return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000 +
               (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
    };
    Engine::LogCapture log;
    TankServer server({});
    server.Start();
    // The limit sits just past the third free descriptor number.
    int free = 0, limit = 0;
    while (free < 3)
        if (::fcntl(limit++, F_GETFD) < 0) ++free;
    rlimit r{};
    ::getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = static_cast<rlim_t>(limit);
    if (::setrlimit(RLIMIT_NOFILE, &r) != 0) ::_exit(3);
    report(std::to_string(server.port()));
    if (!await('g') || !NetTest::WaitUntil([&] { return failedAccepts(log) > 0; })) ::_exit(4);
    const long before = cpuMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    report(fmt::format("{} {} {}", server.acceptedCount(), cpuMs() - before, failedAccepts(log)));
    if (!await('c')) ::_exit(5);
    NetTest::WaitUntil([&] { return server.acceptedCount() == 6; });
    report(fmt::format("{} {}", server.acceptedCount(), failedAccepts(log)));
    await('q');
    server.Stop();
    ::_exit(0);
}

std::string ReadLine(int fd) {
    std::string line;
    char c = 0;
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, 20'000) == 1 && ::read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

} // namespace

// Out of descriptors, a connection stays in the listen queue and the listener stays readable. The server
// must neither spin on it nor log each attempt, and must go on serving the clients it has.
TEST(ServerThreadsTest, OutOfDescriptorsItPausesAcceptingLogsOnceAndKeepsServing) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the undefined-behaviour checks of this build open a pipe for each check of an object's "
                    "type, which a process without descriptors cannot: every check would fail";
#endif
    // Socket pairs rather than pipes: a write to a child that is gone fails instead of raising SIGPIPE.
    int commands[2], reports[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, commands), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, reports), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) RunStarvedServer(commands[0], reports[1]);
    ::close(commands[0]);
    ::close(reports[1]);
    struct Reaper {
        pid_t pid;
        int commands, reports;
        ~Reaper() {
            (void)!::send(commands, "q", 1, MSG_NOSIGNAL);
            int status = 0;
            for (int i = 0; i < 5000 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (::waitpid(pid, &status, WNOHANG) == 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
            }
            ::close(commands);
            ::close(reports);
        }
    } reaper{child, commands[1], reports[0]};
    const int port = std::atoi(ReadLine(reports[0]).c_str());
    ASSERT_GT(port, 0);
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 6; ++i)
        clients.push_back(std::make_unique<RawClient>(static_cast<std::uint16_t>(port)));
    ASSERT_EQ(::send(commands[1], "g", 1, MSG_NOSIGNAL), 1);
    std::size_t accepted = 0;
    long cpu = 0;
    int logged = 0;
    ASSERT_EQ(std::sscanf(ReadLine(reports[0]).c_str(), "%zu %ld %d", &accepted, &cpu, &logged), 3);
    EXPECT_EQ(accepted, 3u);
    EXPECT_LT(cpu, 200); // in half a second: waiting, not spinning
    EXPECT_EQ(logged, 1);
    for (std::size_t i = 0; i < accepted; ++i)
        EXPECT_TRUE(clients[i]->Served()) << i;
    // Descriptors free again: the waiting connections get in.
    for (std::size_t i = 0; i < accepted; ++i)
        clients[i].reset();
    ASSERT_EQ(::send(commands[1], "c", 1, MSG_NOSIGNAL), 1);
    ASSERT_EQ(std::sscanf(ReadLine(reports[0]).c_str(), "%zu %d", &accepted, &logged), 2);
    EXPECT_EQ(accepted, 6u);
    EXPECT_EQ(logged, 1); // the same stall
    for (std::size_t i = 3; i < clients.size(); ++i)
        EXPECT_TRUE(clients[i]->Served()) << i;
}

TEST(ServerTest, ErrorsNameTheAddressWithoutTheProgramName) {
    NetTest::Port busy(true);
    struct Row {
        const char* what;
        TankServerOptions options;
        std::string message;
    };
    TankServerOptions taken, bad;
    taken.port = busy.port;
    bad.bind = "300.1.2.3";
    const Row rows[] = {
        {"port taken", taken,
         fmt::format("cannot listen on 127.0.0.1:{}: Address already in use", busy.port)},
        {"bad address", bad, "bind address '300.1.2.3' is not an IPv4 address"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TankServer server(row.options);
        try {
            server.Start();
            ADD_FAILURE() << "started";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), row.message); // the program puts "tankserver: " in front
        }
    }
}

TEST(ServerTest, OptionsComeFromTheSettingsAndANameTheSettingThatIsOutOfRange) {
    struct Row {
        const char* key;
        const char* value;
        std::size_t TankServerOptions::*field;
        std::size_t expected; // 0: an error naming the key
    };
    const Row rows[] = {
        {"server.maxOutboxBytes", "1000", &TankServerOptions::maxOutboxBytes, 1000},
        {"server.maxInflatedBytes", "65536", &TankServerOptions::maxInflatedBytes, 65536},
        {"server.maxOutboxBytes", "0", &TankServerOptions::maxOutboxBytes, 0},
        {"server.maxInflatedBytes", "-5", &TankServerOptions::maxInflatedBytes, 0},
        {"server.maxInflatedBytes", "lots", &TankServerOptions::maxInflatedBytes, 0},
        {"server.maxOutboxBytes", "4294967296", &TankServerOptions::maxOutboxBytes, 0},
        {"server.maxClients", "3", &TankServerOptions::maxClients, 3},
        {"server.maxClients", "0", &TankServerOptions::maxClients, 0},
        {"server.maxClients", "65536", &TankServerOptions::maxClients, 0},
        {"server.maxRooms", "65536", &TankServerOptions::maxRooms, 65536},
        {"server.maxRooms", "65537", &TankServerOptions::maxRooms, 0},
        {"server.roomSize", "255", &TankServerOptions::roomSize, 255},
        {"server.roomSize", "256", &TankServerOptions::roomSize, 0},
        {"server.roomSize", "ten", &TankServerOptions::roomSize, 0},
    };
    Engine::Settings::Clear();
    const TankServerOptions defaults = TankServerOptions::FromSettings();
    EXPECT_EQ(defaults.maxOutboxBytes, 4u << 20);
    EXPECT_EQ(defaults.maxInflatedBytes, 1u << 20);
    EXPECT_EQ(defaults.maxClients, 1000u);
    EXPECT_EQ(defaults.maxRooms, 100u);
    EXPECT_EQ(defaults.roomSize, 16u);
    for (const Row& row : rows) {
        SCOPED_TRACE(fmt::format("{}={}", row.key, row.value));
        Engine::Settings::Clear();
        Engine::Settings::Set(row.key, row.value);
        if (row.expected == 0) {
            try {
                TankServerOptions::FromSettings();
                ADD_FAILURE() << "accepted";
            } catch (const std::invalid_argument& e) {
                EXPECT_NE(std::string(e.what()).find(fmt::format("setting '{}'", row.key)), std::string::npos)
                    << e.what();
            }
        } else {
            EXPECT_EQ(TankServerOptions::FromSettings().*row.field, row.expected);
        }
    }
    Engine::Settings::Clear();
}

TEST(ServerTest, AnOutboxSendsEveryPieceOnceAndInOrderThroughPartialWrites) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair), 0);
    const int small = 4096;
    ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    Game::Server::Outbox outbox;
    Bytes expected;
    std::mt19937 random(7);
    auto pattern = [&](std::size_t n) {
        Bytes b(n);
        for (auto& x : b)
            x = static_cast<std::uint8_t>(random());
        expected.insert(expected.end(), b.begin(), b.end());
        return b;
    };
    // Shared pieces, appended runs that grow one own piece, and appends past the size one piece takes.
    const auto shared = std::make_shared<const Bytes>(pattern(10'000));
    outbox.Push(shared);
    for (int i = 0; i < 300; ++i)
        outbox.Append(pattern(25));
    outbox.Push(std::make_shared<const Bytes>(pattern(200'000)));
    outbox.Push(std::make_shared<const Bytes>());
    for (int i = 0; i < 40; ++i)
        outbox.Append(pattern(3000));
    EXPECT_EQ(outbox.size(), expected.size());
    Bytes received;
    std::uint8_t chunk[1500]; // reads smaller than the writes, so each send is cut somewhere new
    for (int rounds = 0; rounds < 100'000 && received.size() < expected.size(); ++rounds) {
        if (!outbox.empty()) {
            ASSERT_NE(outbox.SendTo(pair[0]), Game::Server::Outbox::Sent::Failed);
        }
        const ssize_t got = ::recv(pair[1], chunk, sizeof chunk, 0);
        if (got > 0) received.insert(received.end(), chunk, chunk + got);
    }
    EXPECT_TRUE(outbox.empty());
    EXPECT_EQ(received, expected);
    EXPECT_EQ(shared.use_count(), 1); // the sent piece is let go
    ::close(pair[1]);
    outbox.Append(pattern(10));
    EXPECT_EQ(outbox.SendTo(pair[0]), Game::Server::Outbox::Sent::Failed);
    ::close(pair[0]);
}

TEST(ServerTest, APacketReaderGivesOutEachPacketAsItCameOnceItsBodyIsComplete) {
    Game::Server::PacketReader reader;
    const Bytes shortBody = NetTest::ServerPacket(40, -3, {1, 2, 3});
    const Bytes empty = NetTest::ServerPacket(41, 4, {});
    Bytes odd = empty; // a length below 5: no body
    odd[3] = 2;
    const Bytes stream = [&] {
        Bytes s = shortBody;
        s.insert(s.end(), empty.begin(), empty.end());
        s.insert(s.end(), odd.begin(), odd.end());
        return s;
    }();
    // The short packet arrives a byte at a time and is out with its last byte, nothing behind it.
    for (std::size_t i = 0; i + 1 < shortBody.size(); ++i) {
        reader.Append({&stream[i], 1});
        EXPECT_FALSE(reader.HasPacket());
        EXPECT_FALSE(reader.Next());
    }
    reader.Append({&stream[shortBody.size() - 1], 1});
    auto p = reader.Next();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->cmd, 40);
    EXPECT_EQ(p->stamp, -3);
    EXPECT_FALSE(p->compressed);
    EXPECT_EQ(Bytes(p->wire.begin(), p->wire.end()), shortBody);
    EXPECT_EQ(p->body.size(), 3u);
    reader.Append({stream.data() + shortBody.size(), stream.size() - shortBody.size()});
    p = reader.Next();
    ASSERT_TRUE(p);
    EXPECT_EQ(Bytes(p->wire.begin(), p->wire.end()), empty);
    p = reader.Next();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->length, 2);
    EXPECT_TRUE(p->body.empty());
    EXPECT_EQ(p->wire.size(), 9u);
    EXPECT_FALSE(reader.Next());
    EXPECT_EQ(reader.buffered(), 0u);
    Bytes huge = empty;
    huge[0] = 0x7F;
    reader.Append(huge);
    EXPECT_TRUE(reader.HasPacket());
    EXPECT_THROW(reader.Next(), std::runtime_error);
}

TEST(ServerTest, InflateStopsAtTheLimit) {
    std::vector<std::uint8_t> out;
    Game::Server::Inflate(NetTest::Deflate(Bytes(5000, 9)), 5000, out);
    EXPECT_EQ(out, Bytes(5000, 9));
    Game::Server::Inflate(NetTest::Deflate(Bytes(10, 1)), 5000, out); // the buffer is reused, resized
    EXPECT_EQ(out, Bytes(10, 1));
    EXPECT_THROW(Game::Server::Inflate(NetTest::Deflate(Bytes(5001, 9)), 5000, out),
                 Game::Server::InflateLimitError);
    Bytes cut = NetTest::Deflate(Bytes(5000, 9));
    cut.resize(cut.size() - 3);
    EXPECT_THROW(Game::Server::Inflate(cut, 5000, out), std::runtime_error);
    EXPECT_THROW(Game::Server::Inflate(Bytes{1, 2, 3, 4}, 5000, out), std::runtime_error);
}
