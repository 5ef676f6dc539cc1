/*
 * Runs TcpGameClient over loopback against a hand-driven RawPeer, which sends exact bytes and
 * faults, and against a real TankServer. What the network brings is queued in the client and
 * reaches the recording handlers when HandleEvent drains the queue, so tests wait with Pump or
 * WaitUntil, both bounded in time, before they look at status or data. Settings, status codes and
 * the object pool belong to the whole process; tests that change settings or codes put them back.
 */
#include "LiveHeap.h"
#include "NetTestSupport.h"

#include "TankServer.h"
#include "engine/app/Settings.h"
#include "engine/core/LogCapture.h"
#include "net/NetStatusEvent.h"
#include "net/ObjectPool.h"
#include "net/TcpGameClient.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <dirent.h>
#include <netinet/tcp.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Game::Net;
using Game::Events::NetDataEvent;
using Game::Events::NetStatusEvent;
using NetTest::Bytes;
using NetTest::RawPeer;

namespace {

// The expected status codes as plain numbers, so a changed default in NetStatusEvent is noticed
// here.
constexpr std::int32_t SUCCEED = 2, FAIL = 3, DISCONNECT = 4, ALREADY = 1;

TcpGameClientOptions Options(std::int32_t connectTimeoutMs, std::int32_t heartbeatDelayMs,
                             std::function<std::int64_t()> clock = {}) {
    TcpGameClientOptions o;
    o.connectTimeoutMs = connectTimeoutMs;
    o.heartbeatDelayMs = heartbeatDelayMs;
    o.clock = std::move(clock);
    return o;
}

struct Seen {
    std::int16_t cmd;
    std::int16_t stamp;
    // Absent and empty are kept apart: a packet announced with a negative length arrives without a
    // body.
    std::optional<Bytes> body;
};

// A client whose handlers record what they are given. The heartbeat is far off unless a test asks, so
// that a hand-written peer reads only what the test sends.
class ClientThreadsTest : public ::testing::Test {
protected:
    void SetUp() override { Make({}); }

    void Make(TcpGameClientOptions options) {
        // The old client ends before the new one is made. status and data are not cleared, so a
        // test that calls Make midway clears them itself.
        client.reset();
        // A heartbeat left at its default becomes one hour. The test is on the value, so passing
        // the default explicitly gives an hour as well.
        if (options.heartbeatDelayMs == TcpGameClientOptions{}.heartbeatDelayMs)
            options.heartbeatDelayMs = 3600000;
        client = std::make_unique<TcpGameClient>(std::move(options));
        client->SetDataHandler([this](const std::shared_ptr<NetDataEvent>& e) {
            // The body is stored by value, since the record is cleared once the handler has
            // returned. It is stored before onData runs, so it stays even when onData throws.
            data.push_back({e->cmd(), e->stamp(), e->data()});
            if (onData) onData(e);
        });
        client->SetStatusHandler(
            [this](const std::shared_ptr<NetStatusEvent>& e) { status.push_back(e->type); });
    }

    // Drains until `done` holds; false when the bound passed first.
    bool Pump(const std::function<bool()>& done) {
        return NetTest::WaitUntil([&] {
            client->HandleEvent();
            return done();
        });
    }
    bool PumpStatus(std::size_t count) {
        return Pump([&] { return status.size() >= count; });
    }
    bool PumpData(std::size_t count) {
        return Pump([&] { return data.size() >= count; });
    }
    void ConnectTo(RawPeer& peer) {
        // Counts from the events already recorded, so this also works on a client that has
        // connected before.
        const std::size_t before = status.size();
        client->Connect("127.0.0.1", peer.port());
        ASSERT_TRUE(peer.Accept());
        ASSERT_TRUE(PumpStatus(before + 1));
        ASSERT_EQ(status.back(), SUCCEED);
    }
    // The client is usable: it connects to a real server and gets its packet echoed.
    void ExpectUsable() {
        // Clears status and data, so a test checks its own results before calling this, and leaves
        // the client closed. The server is local and goes away on return.
        Game::Server::TankServerOptions o;
        o.echo = true;
        Game::Server::TankServer server(o);
        server.Start();
        status.clear();
        data.clear();
        client->Connect("127.0.0.1", server.port());
        ASSERT_TRUE(PumpStatus(1));
        ASSERT_EQ(status, std::vector<std::int32_t>{SUCCEED});
        Bytes body = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        const std::int32_t stamp = client->Send(77, body);
        ASSERT_TRUE(PumpData(1));
        EXPECT_EQ(data[0].cmd, 77);
        EXPECT_EQ(data[0].stamp, stamp);
        EXPECT_EQ(data[0].body, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
        client->Close();
    }

    std::unique_ptr<TcpGameClient> client;
    std::vector<std::int32_t> status;
    std::vector<Seen> data;
    std::function<void(const std::shared_ptr<NetDataEvent>&)> onData;
};

// Threads of this process whose name starts with "tank-": the network code names every thread it starts,
// so runtime helpers (a sanitizer's, the C library's) do not count.
std::size_t CountOurThreads() {
    // Linux lists the threads of a process under /proc/self/task, with the name of each in its
    // comm file. The result is 0 when the folder cannot be opened, which the caller's check for at
    // least two would catch.
    std::size_t n = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::FILE* f = std::fopen((std::string("/proc/self/task/") + e->d_name + "/comm").c_str(), "r");
            // The thread may have ended since its entry was read.
            if (!f) continue;
            // A Linux thread name has at most 15 characters, so name and newline fit.
            char name[32] = {};
            // Searching backwards from position 0 can match just at the beginning, which makes
            // this a prefix test.
            if (std::fgets(name, sizeof name, f) && std::string(name).rfind("tank-", 0) == 0) ++n;
            std::fclose(f);
        }
        ::closedir(d);
    }
    return n;
}

// The most a socket's send buffer grows to by itself: bytes beyond it that wait in the client can never
// all be taken by a peer that does not read.
std::size_t KernelSendBufferMost() {
    // The kernel's file holds the least, the initial and the greatest size in bytes. 4 MiB is
    // assumed when it cannot be read.
    std::size_t low = 0, initial = 0, most = 4u << 20;
    if (std::FILE* f = std::fopen("/proc/sys/net/ipv4/tcp_wmem", "r")) {
        if (std::fscanf(f, "%zu %zu %zu", &low, &initial, &most) != 3) most = 4u << 20;
        std::fclose(f);
    }
    return most;
}

std::size_t CountEntries(const char* folder) {
    // The count includes the two dot entries and, for /proc/self/fd, the descriptor that opendir
    // itself holds. They are there at each call, so two results can be compared although neither
    // is the exact number.
    std::size_t n = 0;
    if (DIR* d = ::opendir(folder)) {
        while (::readdir(d))
            ++n;
        ::closedir(d);
    }
    return n;
}

} // namespace

TEST_F(ClientThreadsTest, ConnectsStampsFromTwoAndAnswersAlreadyConnectedForTheSameServer) {
    RawPeer peer;
    ConnectTo(peer);
    EXPECT_TRUE(client->isConnected());
    Bytes a = {9}, b;
    EXPECT_EQ(client->Send(100, a), 2);
    EXPECT_EQ(client->Send(101, b), 3);
    const auto first = peer.ReadPacket();
    const auto second = peer.ReadPacket();
    EXPECT_EQ(first.cmd, 100);
    EXPECT_EQ(first.stamp, 2);
    EXPECT_EQ(first.body, Bytes{9});
    EXPECT_EQ(second.stamp, 3);
    // An empty body leaves the bare head: 4 bytes of length, 2 of command, 2 of stamp and 1 flag.
    EXPECT_EQ(second.wireSize, 9u);

    // The same address and port as the live connection, so this is answered with ALREADY and no
    // new socket.
    client->Connect("127.0.0.1", peer.port());
    ASSERT_TRUE(PumpStatus(2));
    EXPECT_EQ(status, (std::vector<std::int32_t>{SUCCEED, ALREADY}));
    EXPECT_TRUE(client->isConnected());
    EXPECT_EQ(client->SendString(102, "{}"), 4); // the connection and its stamps were kept
    EXPECT_EQ(peer.ReadPacket().body, (Bytes{'{', '}'}));
}

TEST_F(ClientThreadsTest, StampsAdvanceWithoutAConnectionAndWrapAfter32767) {
    // There is no Connect before these sends, so a stamp is used up even when the packet has
    // nowhere to go.
    Bytes none;
    for (std::int32_t expected = 2; expected <= 32767; ++expected)
        ASSERT_EQ(client->Send(1, none), expected);
    // The stamp has 16 bits: 32767 + 1 becomes -32768, and counting goes on through the negative
    // numbers. It goes back to 2 on a reset, as the Clear below shows.
    EXPECT_EQ(client->Send(1, none), -32768);
    EXPECT_EQ(client->Send(1, none), -32767);
    client->Clear(false);
    EXPECT_EQ(client->Send(1, none), 2);
}

TEST_F(ClientThreadsTest, ARefusedConnectionFailsAtOnceAndTheClientStaysUsable) {
    Engine::LogCapture log;
    // Holding the port keeps any other process from listening on it during the test.
    NetTest::Port closed(false); // bound, not listening: connections are refused
    client->Connect("127.0.0.1", closed.port);
    ASSERT_TRUE(PumpStatus(1));
    EXPECT_EQ(status, std::vector<std::int32_t>{FAIL});
    EXPECT_FALSE(client->isConnected());
    EXPECT_TRUE(
        log.Contains(fmt::format("TryConnect :127.0.0.1 {}", closed.port), Engine::LogLevel::Warning));
    ExpectUsable();
}

// A listener whose queue is full and never accepted: further handshakes go unanswered.
class Unanswering {
public:
    Unanswering() : _port(true, 0) {
        for (int i = 0; i < 3; ++i) {
            // Non-blocking, since a connect that gets no answer would hold up the constructor.
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            sockaddr_in a = NetTest::Loopback(_port.port);
            ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            _fillers.push_back(fd);
        }
        // Loopback handshakes may complete later on a loaded machine; until the queue is full an attempt
        // could still get in.
        EXPECT_TRUE(NetTest::WaitUntil([this] { return QueueFull(); }));
    }
    ~Unanswering() {
        for (int fd : _fillers)
            ::close(fd);
    }
    std::uint16_t port() const { return _port.port; }

private:
    // For a listener the kernel reports its accept queue: unacked is its length, sacked its limit.
    bool QueueFull() const {
        tcp_info info{};
        socklen_t size = sizeof info;
        // A failed query counts as not full, so the constructor's wait runs into its bound and
        // reports it.
        if (::getsockopt(_port.fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return false;
        // Full means more than the limit: with a limit of 0, one connection waiting gives 1 > 0,
        // while 0 > 0 still lets one in.
        return info.tcpi_unacked > info.tcpi_sacked;
    }

    NetTest::Port _port;
    std::vector<int> _fillers;
};

TEST_F(ClientThreadsTest, AnAttemptThatNeverCompletesFailsAfterTheTimeOut) {
    Make(Options(200, 3600000));
    {
        // Has to live until the failure is reported; closing the listener earlier would end the
        // attempt for another reason than the time-out.
        Unanswering silent;
        client->Connect("127.0.0.1", silent.port());
        ASSERT_TRUE(PumpStatus(1));
        EXPECT_EQ(status, std::vector<std::int32_t>{FAIL});
        EXPECT_FALSE(client->isConnected());
    }
    ExpectUsable();
}

TEST_F(ClientThreadsTest, EndingAPendingAttemptReportsItsFailureUnlessANewConnectSupersedesIt) {
    struct Row {
        const char* what;
        std::function<void(TcpGameClient&)> end;
        std::vector<std::int32_t> status;
    } rows[] = {
        {"Close", [](TcpGameClient& c) { c.Close(); }, {FAIL}},
        {"Clear(false)", [](TcpGameClient& c) { c.Clear(false); }, {FAIL}},
        {"Clear(true), as NetManager.Close does",
         [](TcpGameClient& c) { c.Clear(true); },
         {FAIL, DISCONNECT}},
    };
    // One listener serves all the attempts: it accepts nothing, so its queue stays full from row
    // to row.
    Unanswering silent;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Make(Options(3600000, 3600000)); // only the reset can end these attempts
        status.clear();
        client->Connect("127.0.0.1", silent.port());
        // Called right after Connect, while the attempt is still waiting for an answer.
        r.end(*client);
        ASSERT_TRUE(PumpStatus(r.status.size()));
        // The wait above ends at the expected number; this further drain would bring up an event
        // too many.
        client->HandleEvent();
        EXPECT_EQ(status, r.status);
    }
    // A Connect that replaces a pending attempt reports only its own outcome.
    status.clear();
    client->Connect("127.0.0.1", silent.port());
    RawPeer peer;
    ConnectTo(peer);
    client->HandleEvent();
    EXPECT_EQ(status, std::vector<std::int32_t>{SUCCEED});
    ExpectUsable();
}

TEST_F(ClientThreadsTest, APortOutsideTheTcpRangeIsRefusedNamingItAndTheConnectionStays) {
    RawPeer peer;
    ConnectTo(peer);
    // Cut to 16 bits, 70000 would become port 4464 and 65536 would become 0, so a plain cast could
    // lead to some other server.
    for (std::int32_t port : {70000, 65536, 0, -1}) {
        SCOPED_TRACE(port);
        try {
            client->Connect("127.0.0.1", port);
            // Reached when Connect did not throw. The failure is recorded and the loop goes on
            // with the next port.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(fmt::format("port {}", port)), std::string::npos)
                << e.what();
        }
    }
    // Drains once more, so that an event queued by a refused call would show in status.
    client->HandleEvent();
    EXPECT_TRUE(client->isConnected());
    EXPECT_EQ(status, std::vector<std::int32_t>{SUCCEED});
}

TEST_F(ClientThreadsTest, SendSettingsThatAreNotPositiveIntegersAreRefusedAtConnectNamingThem) {
    RawPeer peer;
    ConnectTo(peer);
    // One bad value is set at a time and cleared afterwards, so the name found in the exception
    // belongs to the setting under test.
    for (const char* setting : {SendBuffer::LIMIT_SETTING, SendBuffer::STALL_SETTING}) {
        for (const char* value : {"0", "-5", "soon"}) {
            SCOPED_TRACE(fmt::format("{}={}", setting, value));
            Engine::Settings::Set(setting, value);
            try {
                client->Connect("127.0.0.1", 1); // another server: the settings are read
                ADD_FAILURE() << "accepted";
            } catch (const std::invalid_argument& e) {
                EXPECT_NE(std::string(e.what()).find(setting), std::string::npos) << e.what();
            }
            Engine::Settings::Clear();
        }
    }
    EXPECT_TRUE(client->isConnected()); // refused before anything changed
}

TEST_F(ClientThreadsTest, SendsNeverBlockOnAServerThatStopsReadingAndAStallOrAFullBufferDisconnects) {
    // Two ways of giving up on a peer that does not read. The first row allows 256 MiB to wait, so
    // the stall time acts; the second allows an hour of stall, so the limit acts. The logged
    // reason tells which of the two ended the connection.
    struct Row {
        const char* what;
        const char* stallMs;
        const char* limit;
        bool untilBroken; // keep sending until the client gives up (else until bytes wait for good)
        const char* reason;
    } rows[] = {
        {"the server takes nothing for the stall time", "500", "268435456", false, "accepted nothing for"},
        {"the waiting bytes would pass the limit", "3600000", "300000", true, "send buffer full"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Set before ConnectTo, because the settings are read at Connect.
        Engine::Settings::Set(SendBuffer::STALL_SETTING, r.stallMs);
        Engine::Settings::Set(SendBuffer::LIMIT_SETTING, r.limit);
        RawPeer peer(4096); // accepts and never reads
        ConnectTo(peer);
        status.clear();
        Engine::LogCapture log;
        // A send that blocks would wait for ever on this peer: the watchdog resets the connection after the
        // bound, which ends such a send in failure and this test with it.
        std::atomic<bool> sendsDone{false};
        // Written on the watchdog's thread and read on the test's, hence atomic like the flag
        // above.
        std::atomic<bool> watchdogFired{false};
        std::thread watchdog([&] {
            if (!NetTest::WaitUntil([&] { return sendsDone.load(); })) {
                watchdogFired = true;
                peer.Reset();
            }
        });
        std::size_t sent = 0;
        // In the first row the loop ends once more bytes wait than the kernel can take, which
        // makes the stall certain. In the second it goes on until the client disconnects: three
        // waiting packets of 100009 bytes would be 300027, above the limit of 300000. A thousand
        // sends bounds both.
        while (sent < 1000 && client->isConnected() &&
               (r.untilBroken || client->waitingToSend() <= KernelSendBufferMost())) {
            Bytes body(100000, 7);
            client->Send(100, body);
            ++sent;
        }
        // Set before the join; otherwise the watchdog would wait out its bound and reset the peer.
        sendsDone = true;
        watchdog.join();
        EXPECT_FALSE(watchdogFired) << "a send blocked";
        // Fewer than 1000 shows that the loop ended for the row's reason and not at its bound.
        EXPECT_LT(sent, 1000u);
        ASSERT_TRUE(PumpStatus(1));
        // One disconnect is expected, and this drain would bring up a second.
        client->HandleEvent();
        EXPECT_EQ(status, std::vector<std::int32_t>{DISCONNECT});
        EXPECT_TRUE(log.Contains(r.reason, Engine::LogLevel::Warning));
        ExpectUsable();
    }
    Engine::Settings::Clear();
}

TEST_F(ClientThreadsTest, ConcurrentSendersKeepStampsInWireOrderThroughTheSendBuffer) {
    // 256 MiB is more than the loop below can queue, 1000 packets of about 100 KB, so the limit
    // does not end the connection.
    Engine::Settings::Set(SendBuffer::LIMIT_SETTING, "268435456");
    Make(Options(5000, 1)); // the heartbeat pings all the time
    RawPeer peer(4096);
    ConnectTo(peer);
    // The peer reads nothing until bytes wait in the client.
    std::vector<std::int32_t> stamps;
    // At least 20 packets, then on until some wait in the client, as the kernel's buffers take the
    // first ones. Meanwhile the heartbeat's pings draw from the same count of stamps.
    for (int i = 0; i < 1000 && (i < 20 || client->waitingToSend() == 0); ++i) {
        Bytes body(100000, static_cast<std::uint8_t>(i));
        stamps.push_back(client->Send(static_cast<std::int16_t>(200 + i), body));
    }
    ASSERT_GT(client->waitingToSend(), 0u);
    std::vector<std::int32_t> seen;
    // One below 2, the first stamp of a new client.
    std::int32_t previous = 1;
    while (seen.size() < stamps.size()) {
        const auto p = peer.ReadPacket();
        // A size of 0 means that no packet could be read; without this check the loop would not
        // end.
        ASSERT_NE(p.wireSize, 0u) << "the stream ended after " << seen.size() << " packets";
        // Pings included, the stamps on the wire must rise by one without a gap, so taking a stamp
        // and queueing its packet may not be separated. The cast lets -32768 follow 32767.
        EXPECT_EQ(p.stamp, static_cast<std::int16_t>(previous + 1)) << "stamps out of wire order";
        previous = p.stamp;
        // Pings take part in the stamp check above but not in the comparison with what the test
        // sent.
        if (p.cmd == TcpGameClient::NET_PING) continue;
        const int i = static_cast<int>(seen.size());
        EXPECT_EQ(p.cmd, 200 + i);
        EXPECT_EQ(p.body, Bytes(100000, static_cast<std::uint8_t>(i)));
        seen.push_back(p.stamp);
    }
    // The stamps that Send returned have gaps where pings went out between them, and the peer must
    // have found the same ones.
    EXPECT_EQ(seen, stamps);
    EXPECT_TRUE(client->isConnected());
    Engine::Settings::Clear();
}

TEST_F(ClientThreadsTest, ServerPongsFeedTheLatencyWindowAreAnsweredAndNeverReachTheHandler) {
    // A clock that stands still makes the samples exact.
    const std::int64_t now = 1'700'000'000'000;
    Make(Options(5000, 3600000, [now] { return now; }));
    RawPeer peer;
    ConnectTo(peer);
    // The body is two 64-bit times, the client's sending time and the server's own. A round trip
    // of 40 ms gives a sample of 20, half of it.
    peer.Write(NetTest::ServerPacket(TcpGameClient::NET_PONG, 2, NetTest::BigEndian64({now - 40, 5000})));
    ASSERT_TRUE(Pump([&] { return client->pings().size() == 1; }));
    EXPECT_EQ(client->pings(), std::vector<std::int32_t>{20});
    EXPECT_EQ(client->lastPongMsgTime, now - 40);
    EXPECT_EQ(client->lastPongRemoteTime, 5000);
    const auto answer = peer.ReadPacket();
    EXPECT_EQ(answer.cmd, TcpGameClient::NET_PONG);
    // The bare head of 9 bytes and two times of 8 bytes each.
    EXPECT_EQ(answer.wireSize, 25u);
    // The answer has the client's time first and gives the server's 5000 back to it.
    EXPECT_EQ(answer.body, NetTest::BigEndian64({now, 5000}));

    // A pong from the future counts as 0; a server ping (cmd 5) is the scripts' own.
    peer.Write(NetTest::ServerPacket(TcpGameClient::NET_PONG, 3, NetTest::BigEndian64({now + 100, 6000})));
    peer.Write(NetTest::ServerPacket(TcpGameClient::NET_PING, 4, NetTest::BigEndian64({1})));
    // The ping was written behind the pong, so once it has arrived the pong has been dealt with
    // too.
    ASSERT_TRUE(PumpData(1));
    EXPECT_EQ(client->pings(), (std::vector<std::int32_t>{20, 0}));
    EXPECT_EQ(peer.ReadPacket().cmd, TcpGameClient::NET_PONG);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].cmd, TcpGameClient::NET_PING);

    // A malformed pong is dropped with a warning; the stream goes on.
    Engine::LogCapture log;
    // Three bytes where two 64-bit times belong. The packet behind it proves that the connection
    // survived.
    peer.Write(NetTest::ServerPacket(TcpGameClient::NET_PONG, 5, {1, 2, 3}));
    peer.Write(NetTest::ServerPacket(300, 6, {}));
    ASSERT_TRUE(PumpData(2));
    EXPECT_TRUE(log.Contains("malformed pong", Engine::LogLevel::Warning));
    EXPECT_EQ(client->pings().size(), 2u);

    // Close empties the window and forgets the last pong; 999 is what GetPing gives without a
    // sample.
    client->Close();
    EXPECT_TRUE(client->pings().empty());
    EXPECT_EQ(client->lastPongMsgTime, 0);
    EXPECT_EQ(client->GetPing(), 999);
}

TEST_F(ClientThreadsTest, PongTimesFarFromNowGiveClampedSamplesNeitherOverflowingNorWrapping) {
    const std::int64_t now = 1'700'000'000'000;
    // A round trip capped at 2147483647 ms and halved is 1073741823.
    constexpr std::int32_t most = std::numeric_limits<std::int32_t>::max() / 2;
    struct Case {
        const char* name;
        std::int64_t sent;
        std::int32_t sample;
    };
    // 2^40 has zeros in its low 32 bits and 2^32 + 80 leaves 80 there, so narrowing before the cap
    // would give samples of 0 and 40. With the earliest time, even the 64-bit subtraction from now
    // would overflow.
    const std::vector<Case> cases = {
        {"40 ms ago", now - 40, 20},
        {"the earliest time there is", std::numeric_limits<std::int64_t>::min(), most},
        {"the latest time there is", std::numeric_limits<std::int64_t>::max(), 0},
        {"2^40 ms ago, which wraps to 0 in 32 bits", now - (std::int64_t{1} << 40), most},
        {"2^32 + 80 ms ago", now - (std::int64_t{1} << 32) - 80, most},
        {"negative", -1, most},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new client for each case, so the window holds this sample alone.
        Make(Options(5000, 3600000, [now] { return now; }));
        RawPeer peer;
        ConnectTo(peer);
        peer.Write(NetTest::ServerPacket(TcpGameClient::NET_PONG, 2, NetTest::BigEndian64({c.sent, 5000})));
        ASSERT_TRUE(Pump([&] { return client->pings().size() == 1; }));
        EXPECT_EQ(client->pings(), std::vector<std::int32_t>{c.sample});
        // The time is kept as it was received; the cap applies to the sample.
        EXPECT_EQ(client->lastPongMsgTime, c.sent);
        EXPECT_TRUE(client->isConnected());
        client->Close();
    }
}

TEST_F(ClientThreadsTest, MeanLatencyOverTheLastNineSamples) {
    // Worked rows: 61 / 3 is cut to 20. Of ten samples the oldest falls out, which leaves 2 to 10
    // and 54 / 9 = 6. A negative sample counts as 0, so -5 and 10 give 5, where a plain mean would
    // give 2.
    struct Row {
        std::vector<std::int32_t> samples;
        std::int32_t mean;
        std::size_t kept;
    } rows[] = {{{}, 999, 0},
                {{10, 20, 31}, 20, 3},
                {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 6, 9}, // 2..10
                {{-5, 10}, 5, 2},
                {{-7}, 0, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::PrintToString(r.samples));
        // Empties the window, so the samples of one row do not run into the next.
        client->Clear(false);
        for (std::int32_t s : r.samples)
            client->AddPing(s);
        EXPECT_EQ(client->GetPing(), r.mean);
        EXPECT_EQ(client->pings().size(), r.kept);
    }
}

TEST_F(ClientThreadsTest, RecordsGoBackToThePoolClearedAlsoWithoutAHandler) {
    RawPeer peer;
    ConnectTo(peer);
    // Emptied after the connection is made, so the counts below start from zero and stand for the
    // packets' records.
    ObjectPool::Clear();
    std::shared_ptr<NetDataEvent> kept;
    // Holds on to the record beyond the call, to show that it is cleared and pooled even though
    // somebody still points to it.
    onData = [&](const std::shared_ptr<NetDataEvent>& e) { kept = e; };
    peer.Write(NetTest::ServerPacket(40, 7, {1, 2, 3}));
    ASSERT_TRUE(PumpData(1));
    EXPECT_EQ(data[0].body, (Bytes{1, 2, 3}));
    ASSERT_TRUE(kept);
    // The handler's record is valid only during its call.
    EXPECT_EQ(kept->cmd(), 0);
    EXPECT_EQ(kept->stamp(), 0);
    EXPECT_FALSE(kept->data().has_value());
    EXPECT_EQ(ObjectPool::Count(typeid(NetDataEvent)), 1u);

    client->SetDataHandler(nullptr);
    peer.Write(NetTest::ServerPacket(41, 8, {4}));
    peer.Write(NetTest::ServerPacket(42, 9, {5}));
    // Both must be queued before the drain. Taken one after the other, a single record could serve
    // twice and the pool would hold 1.
    ASSERT_TRUE(NetTest::WaitUntil([&] { return client->pendingEvents() == 2; }));
    client->HandleEvent();
    EXPECT_EQ(client->pendingEvents(), 0u);
    EXPECT_EQ(ObjectPool::Count(typeid(NetDataEvent)), 2u); // one reused, one new, both back
}

TEST_F(ClientThreadsTest, ConnectAndClearDropEventsThatWereNotDrained) {
    RawPeer first;
    // Connected without pumping, so the success event stays in the queue.
    client->Connect("127.0.0.1", first.port());
    ASSERT_TRUE(first.Accept());
    first.Write(NetTest::ServerPacket(50, 2, {1}));
    ASSERT_TRUE(NetTest::WaitUntil([&] { return client->pendingEvents() == 2; })); // success and the packet
    RawPeer second;
    client->Connect("127.0.0.1", second.port());
    ASSERT_TRUE(second.Accept());
    second.Write(NetTest::ServerPacket(51, 2, {2}));
    ASSERT_TRUE(PumpData(1));
    EXPECT_EQ(status, std::vector<std::int32_t>{SUCCEED}); // the first attempt's event was dropped
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].cmd, 51);

    second.Write(NetTest::ServerPacket(52, 3, {3}));
    // The packet is queued but not drained when Clear(false) comes, so it is lost, and no status
    // event takes its place.
    ASSERT_TRUE(NetTest::WaitUntil([&] { return client->pendingEvents() == 1; }));
    client->Clear(false);
    client->HandleEvent();
    EXPECT_EQ(data.size(), 1u);
    EXPECT_EQ(status.size(), 1u);
    EXPECT_TRUE(second.ClientClosed());
}

TEST_F(ClientThreadsTest, APacketSentTheMomentTheServerAcceptsComesAfterTheSuccess) {
    RawPeer peer;
    std::vector<std::size_t> statusSeenBefore;
    // Notes how many status events came before the packet; 1 means that the success was first.
    onData = [&](const std::shared_ptr<NetDataEvent>&) { statusSeenBefore.push_back(status.size()); };
    client->Connect("127.0.0.1", peer.port());
    ASSERT_TRUE(peer.Accept());
    // Written as soon as accept returns, when the client may not have queued its own success yet.
    peer.Write(NetTest::ServerPacket(55, 2, {1}));
    ASSERT_TRUE(PumpData(1));
    EXPECT_EQ(status, std::vector<std::int32_t>{SUCCEED});
    EXPECT_EQ(statusSeenBefore, std::vector<std::size_t>{1});
}

TEST_F(ClientThreadsTest, CloseReportsNothingAndClearWithEventReportsOneDisconnect) {
    {
        // Resetting an idle client, as every quit and the process's end do, is no news.
        Engine::LogCapture log;
        client->Clear(true);
        client->Close();
        // Replaces the client, so the destructor of an idle one runs under the capture as well.
        Make({});
        EXPECT_FALSE(log.Contains("TcpGameClient.Close")) << "an idle client warned";
    }
    RawPeer peer;
    ConnectTo(peer);
    Engine::LogCapture log;
    client->Close();
    EXPECT_TRUE(log.Contains(fmt::format("TcpGameClient.Close:socket=127.0.0.1:{},connect=True", peer.port()),
                             Engine::LogLevel::Warning));
    // Close was logged but queued no status event, so this drain adds nothing.
    client->HandleEvent();
    EXPECT_EQ(status, std::vector<std::int32_t>{SUCCEED});
    // The disconnect is reported although Close came before, and just once: the second Clear(true)
    // adds nothing.
    client->Clear(true);
    client->Clear(false);
    client->Clear(true);
    client->HandleEvent();
    EXPECT_EQ(status, (std::vector<std::int32_t>{SUCCEED, DISCONNECT}));
}

TEST_F(ClientThreadsTest, StatusCodesAreReadWhenQueued) {
    // The code is a static that can be changed while the program runs. The changed value must be
    // in the event, and the old one is put back for later tests.
    const std::int32_t saved = NetStatusEvent::EVENT_CONNECTION_FAIL;
    NetStatusEvent::EVENT_CONNECTION_FAIL = 33;
    NetTest::Port closed(false);
    client->Connect("127.0.0.1", closed.port);
    // Kept in a variable so that the code is restored before a failed assert can leave the test.
    const bool got = PumpStatus(1);
    NetStatusEvent::EVENT_CONNECTION_FAIL = saved;
    ASSERT_TRUE(got);
    EXPECT_EQ(status, std::vector<std::int32_t>{33});
}

TEST_F(ClientThreadsTest, AFailingHandlerStopsTheDrainAndTheRestComeNextTime) {
    RawPeer peer;
    ConnectTo(peer);
    onData = [](const std::shared_ptr<NetDataEvent>& e) {
        // The fixture has stored the packet before it calls this, so data holds number 60 although
        // its handler fails.
        if (e->cmd() == 60) throw std::runtime_error("handler failed");
    };
    for (std::int16_t cmd : {60, 61, 62})
        peer.Write(NetTest::ServerPacket(cmd, 2, {1}));
    // With all three queued, the exception leaves exactly two behind.
    ASSERT_TRUE(NetTest::WaitUntil([&] { return client->pendingEvents() == 3; }));
    EXPECT_THROW(client->HandleEvent(), std::runtime_error);
    EXPECT_EQ(data.size(), 1u);
    EXPECT_EQ(client->pendingEvents(), 2u);
    // Goes on with 61: the packet whose handler threw is used up and is not delivered again.
    client->HandleEvent();
    ASSERT_EQ(data.size(), 3u);
    EXPECT_EQ(data[2].cmd, 62);
}

TEST_F(ClientThreadsTest, ServerFaultsEndInOneDisconnectOrNoneAndLeaveTheClientUsable) {
    // Builds a head by hand: length, command, stamp 2 and flag 0. The length counts command, stamp
    // and flag too, so 105 announces a body of 100.
    auto header = [](std::int32_t length, std::int16_t cmd) {
        Bytes h;
        for (auto b : TcpGameClient::intC2S(length))
            h.push_back(b);
        for (auto b : TcpGameClient::shortC2S(cmd))
            h.push_back(b);
        h.insert(h.end(), {0, 2, 0});
        return h;
    };
    const Bytes damaged = [] {
        Bytes plain(400, 3), packed(600);
        uLongf size = packed.size();
        compress2(packed.data(), &size, plain.data(), static_cast<uLong>(plain.size()), 6);
        packed.resize(size);
        // The bytes were a valid zlib stream of 400 equal values; changing two of them makes
        // unpacking fail.
        packed[size / 2] ^= 0xFF;
        packed[3] ^= 0x77;
        return packed;
    }();
    struct Row {
        const char* what;
        std::function<void(RawPeer&)> act;
        std::vector<std::int32_t> status; // after the success
        std::size_t packets;
        bool protocolError = false; // the client closes its side
    } rows[] = {
        {"closes mid-body",
         [&](RawPeer& p) {
             // Half of the announced 100 bytes, and then the peer goes away.
             Bytes h = header(105, 70);
             h.insert(h.end(), 50, 1);
             p.Write(h);
             p.Drop();
         },
         {DISCONNECT},
         0},
        {"announces 2^31-1 bytes",
         [&](RawPeer& p) { p.Write(header(std::numeric_limits<std::int32_t>::max(), 71)); },
         {DISCONNECT},
         0,
         true},
        {"announces a negative length",
         [&](RawPeer& p) {
             // No body follows this head, so the next one is read right behind it and both packets
             // arrive, the first without a body.
             Bytes both = header(-20, 72);
             Bytes next = NetTest::ServerPacket(73, 3, {7, 7});
             both.insert(both.end(), next.begin(), next.end());
             p.Write(both);
         },
         {},
         2},
        {"sends a damaged compressed body",
         [&](RawPeer& p) { p.Write(NetTest::ServerPacket(74, 2, damaged, 1)); },
         {DISCONNECT},
         0,
         true},
        {"closes at once", [&](RawPeer& p) { p.Drop(); }, {DISCONNECT}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Engine::LogCapture log;
        status.clear();
        data.clear();
        RawPeer peer;
        ConnectTo(peer);
        // Drops the success, so status holds what the fault alone caused.
        status.clear();
        r.act(peer);
        if (!r.status.empty()) {
            ASSERT_TRUE(PumpStatus(1));
            EXPECT_FALSE(client->isConnected());
            // Here the client ends the connection itself, and the peer's side is still open to see
            // it. In the other disconnect rows the peer has already gone.
            if (r.protocolError) {
                EXPECT_TRUE(peer.ClientClosed());
            }
        } else {
            ASSERT_TRUE(PumpData(r.packets));
            EXPECT_TRUE(client->isConnected());
            EXPECT_FALSE(data[0].body.has_value());
            EXPECT_EQ(data[1].body, (Bytes{7, 7}));
        }
        // A second disconnect, if one was queued, would come up in this drain.
        client->HandleEvent();
        EXPECT_EQ(status, r.status);
        ExpectUsable();
    }
}

TEST_F(ClientThreadsTest, AHeaderLeftPendingDoesNotLeakIntoTheNextConnection) {
    RawPeer peer;
    ConnectTo(peer);
    // One whole packet, then a header whose body never comes: both are read in the same receive step.
    Bytes bytes = NetTest::ServerPacket(80, 2, {1});
    Bytes h = NetTest::ServerPacket(81, 3, Bytes(100, 9));
    // Nine bytes are the whole head, which promises a body of 100.
    bytes.insert(bytes.end(), h.begin(), h.begin() + 9);
    peer.Write(bytes);
    ASSERT_TRUE(PumpData(1));
    EXPECT_TRUE(client->isConnected());
    // Were the head kept, the first bytes of the new connection would be taken for its missing
    // body and the echo would not come back right.
    ExpectUsable(); // its Connect joins the receive step that took the pending header
}

TEST_F(ClientThreadsTest, APeerThatAcceptsAndNeverAnswersLeavesTheConnectionOpen) {
    RawPeer peer;
    ConnectTo(peer);
    // With the heartbeat an hour off, nothing is exchanged here; silence alone must not end the
    // connection.
    client->HandleEvent();
    EXPECT_TRUE(client->isConnected());
    EXPECT_EQ(status, std::vector<std::int32_t>{SUCCEED});
    ExpectUsable();
}

TEST_F(ClientThreadsTest, TheHeartbeatPingsAndTheServerPongsGiveBothEndsALatency) {
    Make(Options(5000, 20));
    Game::Server::TankServer server({});
    server.Start();
    client->Connect("127.0.0.1", server.port());
    ASSERT_TRUE(Pump([&] {
        const auto l = server.latencies();
        // Waits for both ends: the client has a sample, and the server's first latency is no
        // longer negative.
        return client->GetPing() != 999 && !l.empty() && l[0] >= 0;
    }));
    EXPECT_LT(client->GetPing(), 999);
    EXPECT_GE(client->lastPongRemoteTime, client->lastPongMsgTime - 60000);
    EXPECT_TRUE(data.empty()); // pongs are the client's own
}

TEST_F(ClientThreadsTest, TheServerAnswersAPingSplitAfterItsHeaderWithoutFurtherTraffic) {
    Game::Server::TankServer server(Game::Server::TankServerOptions{});
    server.Start();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Turns off Nagle's algorithm, which can hold back a small write while earlier data is
    // unacknowledged.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in a = NetTest::Loopback(server.port());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    Bytes clock = NetTest::BigEndian64({1'700'000'000'000});
    const Bytes ping = TcpGameClient::TransBytes(TcpGameClient::NET_PING, 2, clock);
    // A ping is the head of 9 bytes and one 64-bit time, so 9 bytes go out now and 8 after the
    // pause.
    ASSERT_EQ(::send(fd, ping.data(), 9, MSG_NOSIGNAL), 9);
    // The pause only makes it likely that the server reads the header on its own; the pong must come
    // either way, with nothing sent behind the body.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(::send(fd, ping.data() + 9, ping.size() - 9, MSG_NOSIGNAL), 8);
    Bytes head(9);
    std::size_t got = 0;
    const auto until = std::chrono::steady_clock::now() + NetTest::kBound;
    // recv may return part of the head, so this collects until nine bytes are in or the bound
    // passes. poll waits at most 50 ms at a time, which lets the bound be looked at again.
    while (got < head.size() && std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) != 1) continue;
        const ssize_t n = ::recv(fd, head.data() + got, head.size() - got, 0);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    ASSERT_EQ(got, head.size()) << "no pong";
    EXPECT_EQ(TcpBuffer::ReadInt16(head, 4), TcpGameClient::NET_PONG);
    // 5 for command, stamp and flag, and 16 for the two times of a pong.
    EXPECT_EQ(TcpBuffer::ReadInt32(head, 0), 21);
}

TEST_F(ClientThreadsTest, TheServerRelaysToOtherClientsAndCompressesLargeBodies) {
    Game::Server::TankServerOptions o;
    // The body of 4096 bytes is above this and goes out compressed; the one of 2 bytes does not.
    o.compressAbove = 256;
    Game::Server::TankServer server(o);
    server.Start();
    TcpGameClient other(Options(5000, 3600000));
    std::vector<Seen> otherData;
    other.SetDataHandler([&](const std::shared_ptr<NetDataEvent>& e) {
        otherData.push_back({e->cmd(), e->stamp(), e->data()});
    });
    client->Connect("127.0.0.1", server.port());
    other.Connect("127.0.0.1", server.port());
    ASSERT_TRUE(PumpStatus(1));
    // Both must be known to the server before the first packet, or other could miss it.
    ASSERT_TRUE(NetTest::WaitUntil([&] { return server.clientCount() == 2; }));
    Bytes big(4096);
    // A short repeating pattern packs well, which the size check at the end relies on.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>(i % 7);
    // Copied before Send, so the comparison does not depend on what Send does with its argument.
    const Bytes expected = big;
    Bytes small = {1, 2};
    client->Send(90, big);
    // The negative command checks that the sign survives the relay.
    client->Send(-91, small);
    ASSERT_TRUE(NetTest::WaitUntil([&] {
        other.HandleEvent();
        return otherData.size() == 2;
    }));
    EXPECT_EQ(otherData[0].cmd, 90);
    EXPECT_EQ(otherData[0].body, expected);
    EXPECT_EQ(otherData[1].cmd, -91);
    EXPECT_EQ(otherData[1].body, (Bytes{1, 2}));
    client->HandleEvent();
    EXPECT_TRUE(data.empty()); // not echoed while another client is there
    // More than the bare head of 9 bytes, so a body is there, and below 1024, a quarter of the
    // plain size.
    EXPECT_GT(server.Frame(90, 2, expected).size(), 9u);
    EXPECT_LT(server.Frame(90, 2, expected).size(), expected.size() / 4);
}

TEST_F(ClientThreadsTest, AThousandConnectAndCloseCyclesKeepThreadsDescriptorsAndMemoryFlat) {
    Game::Server::TankServer server({});
    server.Start();
    std::size_t cycles = 0;
    // A failed assert in here leaves just the lambda, so the long loop below asks HasFatalFailure
    // after each cycle.
    auto cycle = [&] {
        status.clear();
        client->Connect("127.0.0.1", server.port());
        ASSERT_TRUE(PumpStatus(1));
        ASSERT_EQ(status[0], SUCCEED);
        ++cycles;
        client->Close();
    };
    // The server accepts and drops a connection some time after the client's side is done with it; its
    // descriptor and memory count only once it has dropped every one.
    auto serverSettled = [&] {
        return NetTest::WaitUntil(
            [&] { return server.acceptedCount() == cycles && server.clientCount() == 0; });
    };
    Engine::LogCapture quiet;
    // Twenty cycles come before the measurement, so that things made once and kept are already in
    // the baseline.
    for (int i = 0; i < 20; ++i)
        cycle();
    ASSERT_TRUE(serverSettled());
    const std::size_t threads = CountOurThreads();
    ASSERT_GE(threads, 2u); // at least this client's heartbeat and the server
    const std::size_t fds = CountEntries("/proc/self/fd");
    const std::int64_t heap = LiveHeapBytes();
    ASSERT_GT(heap, 0); // the counter is live
    for (int i = 0; i < 1000; ++i) {
        cycle();
        if (HasFatalFailure()) return;
        // A Close logs a warning, and the captured lines would pile up over the cycles and look
        // like a leak.
        quiet.Clear();
    }
    ASSERT_TRUE(serverSettled());
    EXPECT_EQ(CountOurThreads(), threads);
    EXPECT_EQ(CountEntries("/proc/self/fd"), fds);
    // The allowance comes to about 65 bytes a cycle.
    EXPECT_LT(LiveHeapBytes(), heap + 64 * 1024); // a kilobyte a cycle would be 1000 KiB
    EXPECT_LE(Threader::ThreadCount(), 3u);
}

TEST_F(ClientThreadsTest, BothEndsScrambleWithTheKeyModulusSetting) {
    Game::Server::TankServerOptions o;
    o.echo = true;
    o.compressAbove = 4; // the echo comes back compressed, so garbling shows as a damaged stream
    o.modulus = KeyModulus(7919);
    Game::Server::TankServer server(o);
    server.Start();
    const Bytes sent = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    auto roundTrip = [&] {
        // Closed first, because a Connect to the server it is still connected to would be answered
        // with ALREADY and keep the old modulus.
        client->Close();
        status.clear();
        data.clear();
        client->Connect("127.0.0.1", server.port());
        EXPECT_TRUE(PumpStatus(1));
        Bytes body = sent;
        client->Send(120, body);
        // Ends with the echo or, when the two ends disagree, with a second status event behind the
        // success.
        EXPECT_TRUE(Pump([&] { return !data.empty() || status.size() > 1; }));
    };
    Engine::Settings::Set(KeyModulus::SETTING, "7919");
    roundTrip();
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].body, sent);
    EXPECT_EQ(KeyModulus::Current().value(), 7919);
    // The server still works with 7919, so the client garbles the compressed echo, fails to unpack
    // it and disconnects.
    Engine::Settings::Set(KeyModulus::SETTING, "65521");
    roundTrip();
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(status, (std::vector<std::int32_t>{SUCCEED, DISCONNECT})); // the ends disagree
    Engine::Settings::Set(KeyModulus::SETTING, "0");
    EXPECT_THROW(client->Connect("127.0.0.1", server.port()), std::invalid_argument);
    Engine::Settings::Clear();
    // Clearing the setting leaves the modulus that was loaded before, so it is loaded again for
    // the tests that follow.
    KeyModulus::LoadCurrent();
}

TEST_F(ClientThreadsTest, TheLargestBodyThatFitsTheReceiveBufferArrivesWhole) {
    Game::Server::TankServerOptions o;
    o.echo = true;
    o.compressAbove = std::size_t(1) << 30; // sent back as it is
    Game::Server::TankServer server(o);
    server.Start();
    client->Connect("127.0.0.1", server.port());
    ASSERT_TRUE(PumpStatus(1));
    // The body alone has exactly the greatest size; a limit that counted the head as well would
    // refuse it.
    Bytes big(TcpBuffer::MAX_RECEIVE);
    // As 13 is odd, the values repeat after 256 bytes and not sooner, so a piece out of place
    // shows unless it moved by a multiple of 256.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>(i * 13);
    const Bytes expected = big;
    client->Send(130, big);
    ASSERT_TRUE(PumpData(1));
    EXPECT_EQ(data[0].body, expected);
    EXPECT_TRUE(client->isConnected());
}
