// How the client's stream is cut and batched: whatever pieces the reads and writes come in, every packet
// arrives whole, once and in order.
#include "NetTestSupport.h"

#include "TankServer.h"

#include "net/NetDataEvent.h"
#include "net/SocketSource.h"
#include "net/TcpGameClient.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace Game::Net;
using Game::Events::NetDataEvent;
using NetTest::Bytes;
using NetTest::RawPeer;

namespace {

// One packet as sent or as received. An absent body is stored as empty, so the two compare alike.
struct Packet {
    std::int16_t cmd;
    std::int16_t stamp;
    Bytes body;
};

// A connected client whose data handler records every packet; the heartbeat is far off.
class ClientStreamThreadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The old client goes first, because a test also calls SetUp again midway, and that
        // replaces the peer the client is connected to.
        client.reset();
        peer = std::make_unique<RawPeer>();
        TcpGameClientOptions o;
        // One hour, so no ping takes a stamp or turns up among the bytes the peer reads.
        o.heartbeatDelayMs = 3600000;
        client = std::make_unique<TcpGameClient>(o);
        client->SetDataHandler([this](const std::shared_ptr<NetDataEvent>& e) {
            // Recorded before onData runs, so a packet whose handler resets the client is still
            // counted.
            seen.push_back({e->cmd(), e->stamp(), e->data() ? *e->data() : Bytes{}});
            if (onData) onData(*e);
        });
        client->Connect("127.0.0.1", peer->port());
        ASSERT_TRUE(peer->Accept());
        ASSERT_TRUE(NetTest::WaitUntil([&] { return client->isConnected(); }));
    }
    // The data handler runs inside HandleEvent, so packets reach seen through this polling. Gives
    // false when the time bound passes first. A larger number than count also ends the wait, so
    // callers compare the exact size themselves.
    bool PumpUntil(std::size_t count) {
        return NetTest::WaitUntil([&] {
            client->HandleEvent();
            return seen.size() >= count;
        });
    }

    std::unique_ptr<RawPeer> peer;
    std::unique_ptr<TcpGameClient> client;
    std::vector<Packet> seen;
    std::function<void(const NetDataEvent&)> onData;
};

// Byte i is seed + 7i modulo 256, such as 5, 12, 19 for seed 5. As 7 is odd, the values repeat
// after 256 bytes and not sooner, so a lost, doubled or shifted byte shows.
Bytes Pattern(std::size_t size, std::uint8_t seed) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = static_cast<std::uint8_t>(seed + i * 7);
    return b;
}

} // namespace

TEST_F(ClientStreamThreadsTest, PacketsOfEverySizeArriveWholeAndInOrderHoweverTheStreamIsCut) {
    // The rows share one connection, so a row also starts behind whatever state the previous
    // stream left in the client. The first one is 3000 times 16 body bytes and a nine-byte head,
    // 75000 bytes in a single write.
    struct Row {
        const char* what;
        std::vector<std::size_t> sizes;
        std::size_t piece; // the peer writes the stream in pieces of this many bytes; 0: at once
    } rows[] = {
        {"thousands of small packets in one write", std::vector<std::size_t>(3000, 16), 0},
        {"empty bodies between others", {0, 5, 0, 0, 9}, 0},
        {"bodies larger than one read, up to the most a receive holds",
         {SocketSource::INITIAL_BUFFER + 1, 3, static_cast<std::size_t>(TcpBuffer::MAX_RECEIVE), 1},
         0},
        {"a stream cut inside heads and bodies", {1, 700, 2, 30000}, 7},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        seen.clear();
        Bytes stream;
        std::vector<Packet> sent;
        for (std::size_t i = 0; i < r.sizes.size(); ++i) {
            // Neighbours differ in command, 100 to 149 and round again, and in stamp, so swapped
            // or repeated packets are noticed even with equal bodies.
            const auto cmd = static_cast<std::int16_t>(100 + i % 50);
            const auto stamp = static_cast<std::int16_t>(i);
            Bytes body = Pattern(r.sizes[i], static_cast<std::uint8_t>(i));
            sent.push_back({cmd, stamp, body});
            const Bytes packet = NetTest::ServerPacket(cmd, stamp, body);
            stream.insert(stream.end(), packet.begin(), packet.end());
        }
        // Written on its own thread: a stream beyond the socket buffers needs the client reading meanwhile.
        std::thread writer([&] {
            // Pieces of 7 are shorter than the nine-byte head, so no head fits into one write. The
            // last piece is cut to what is left of the stream.
            const std::size_t piece = r.piece ? r.piece : stream.size();
            for (std::size_t at = 0; at < stream.size(); at += piece)
                peer->Write(
                    Bytes(stream.begin() + static_cast<std::ptrdiff_t>(at),
                          stream.begin() + static_cast<std::ptrdiff_t>(std::min(at + piece, stream.size()))));
        });
        // Kept in a variable, not asserted at once: leaving the test with the thread unjoined
        // would end the whole process.
        const bool all = PumpUntil(sent.size());
        writer.join();
        ASSERT_TRUE(all) << seen.size() << " of " << sent.size();
        // The wait also ends on a larger number, so equality is what rules out packets delivered
        // twice.
        ASSERT_EQ(seen.size(), sent.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(seen[i].cmd, sent[i].cmd);
            EXPECT_EQ(seen[i].stamp, sent[i].stamp);
            ASSERT_EQ(seen[i].body, sent[i].body);
        }
        EXPECT_TRUE(client->isConnected());
    }
}

TEST_F(ClientStreamThreadsTest, PacketsSentJustBeforeACloseStillReachThePeer) {
    std::vector<Bytes> bodies;
    // The peer reads nothing until Close has returned, so the 200 packets of 1033 bytes must
    // outlive the call that ends the connection.
    for (int i = 0; i < 200; ++i) {
        bodies.push_back(Pattern(1024, static_cast<std::uint8_t>(i)));
        // Send is given a copy, so bodies keeps the bytes the peer has to receive.
        Bytes body = bodies.back();
        client->Send(static_cast<std::int16_t>(300 + i), body);
    }
    client->Close();
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        const auto p = peer->ReadPacket();
        ASSERT_EQ(p.cmd, 300 + i);
        // The stamps of a new client start at 2, so packet i carries 2 + i.
        EXPECT_EQ(p.stamp, static_cast<std::int16_t>(2 + i));
        EXPECT_EQ(p.body, bodies[static_cast<std::size_t>(i)]);
    }
    // Seen after the last packet, so the end of the stream came behind the data and did not cut
    // it.
    EXPECT_TRUE(peer->ClientClosed());
}

TEST_F(ClientStreamThreadsTest, AHandlerThatResetsTheClientEndsTheDrainItRuns) {
    // The handler of the first of three packets resets the client in the middle of HandleEvent.
    // Clear(false) drops the two behind it, which leaves 1 delivered; Close keeps them, which
    // leaves 3.
    struct Row {
        const char* what;
        std::function<void(TcpGameClient&)> inFirstHandler;
        std::size_t delivered;
    } rows[] = {
        {"nothing", [](TcpGameClient&) {}, 3},
        {"Clear(false)", [](TcpGameClient& c) { c.Clear(false); }, 1},
        {"Close", [](TcpGameClient& c) { c.Close(); }, 3}, // a close keeps what was queued
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SetUp(); // a fresh client and peer per row
        onData = [&](const NetDataEvent& e) {
            if (e.cmd() == 70) r.inFirstHandler(*client);
        };
        Bytes stream;
        for (std::int16_t cmd : {70, 71, 72}) {
            const Bytes p = NetTest::ServerPacket(cmd, 2, {1, 2});
            stream.insert(stream.end(), p.begin(), p.end());
        }
        peer->Write(stream);
        ASSERT_TRUE(NetTest::WaitUntil([&] { return client->pendingEvents() >= 3; }));
        client->HandleEvent();
        ASSERT_EQ(seen.size(), r.delivered);
        EXPECT_EQ(client->pendingEvents(), 0u);
        // A second drain brings nothing more, so the first one left no packet behind.
        client->HandleEvent();
        EXPECT_EQ(seen.size(), r.delivered);
        // The function refers to this row, so it must not outlive the iteration.
        onData = nullptr;
        seen.clear();
    }
}

namespace {

// Collects what the assembler cuts out of a byte stream.
struct Collected : IPacketSink {
    void EnqueueEvent(std::int16_t cmd, std::int16_t stamp, NetDataEvent::Body body) override {
        packets.push_back({cmd, stamp, body ? *body : Bytes{}});
    }
    std::vector<Packet> packets;
};

} // namespace

// Two recipients get the same 1500 packets: prompt drains while they are sent, late reads nothing
// until prompt has them all. A recipient with a full receive buffer must neither hold up the other
// nor lose or mix its own rounds.
TEST(RelayStreamThreadsTest, ARecipientThatReadsLateGetsEveryRoundIntactWhileAnotherReadsAtOnce) {
    Game::Server::TankServerOptions o;
    // One gigabyte, far above the bodies here, so they are relayed uncompressed.
    o.compressAbove = std::size_t(1) << 30;
    o.maxOutboxBytes = 64u << 20; // more than the kernel buffers hold, so rounds wait in the outbox
    Game::Server::TankServer server(o);
    server.Start();
    TcpGameClientOptions quiet;
    quiet.heartbeatDelayMs = 3600000;
    TcpGameClient sender(quiet), prompt(quiet);
    std::vector<Packet> promptSeen;
    prompt.SetDataHandler([&](const std::shared_ptr<NetDataEvent>& e) {
        promptSeen.push_back({e->cmd(), e->stamp(), e->data() ? *e->data() : Bytes{}});
    });
    // The late one is a bare socket that reads nothing until the end: its rounds wait in the server.
    const int late = ::socket(AF_INET, SOCK_STREAM, 0);
    // Set before connect, so the small buffer applies from the start of the connection.
    const int small = 4096; // the kernel holds little: the rest waits in the server's outbox
    ::setsockopt(late, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address = NetTest::Loopback(server.port());
    ASSERT_EQ(::connect(late, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    sender.Connect("127.0.0.1", server.port());
    prompt.Connect("127.0.0.1", server.port());
    // The server has to count all three before the first Send, or a recipient could miss the first
    // rounds.
    ASSERT_TRUE(NetTest::WaitUntil(
        [&] { return sender.isConnected() && prompt.isConnected() && server.clientCount() == 3; }));
    const int count = 1500; // 6 MB
    std::vector<Bytes> bodies;
    for (int i = 0; i < count; ++i) {
        bodies.push_back(Pattern(4000, static_cast<std::uint8_t>(i)));
        Bytes body = bodies.back();
        sender.Send(static_cast<std::int16_t>(1000 + i % 100), body);
        // A batch is about 400 KB. Waiting until less than 1 MiB is queued keeps the sender's own
        // buffer small, so the backlog builds up in the server.
        if (i % 100 == 0) {
            prompt.HandleEvent();
            ASSERT_TRUE(NetTest::WaitUntil([&] { return sender.waitingToSend() < (1u << 20); }));
        }
    }
    // prompt must get everything here, while late has not read a byte.
    ASSERT_TRUE(NetTest::WaitUntil([&] {
        prompt.HandleEvent();
        return promptSeen.size() >= static_cast<std::size_t>(count);
    }));
    Collected lateSeen;
    // A bare socket has no client around it, so the test cuts the packets itself. Assembler and
    // source live across the reads because a chunk may end anywhere inside a packet.
    TcpBuffer assembler(lateSeen);
    MemorySource source;
    ASSERT_TRUE(NetTest::WaitUntil([&] {
        std::uint8_t chunk[65536];
        // With MSG_DONTWAIT recv returns -1 when nothing is there; that ends the loop and hands
        // control back to WaitUntil and its bound.
        for (ssize_t got; (got = ::recv(late, chunk, sizeof chunk, MSG_DONTWAIT)) > 0;) {
            source.Append(std::span<const std::uint8_t>(chunk, static_cast<std::size_t>(got)));
            assembler.TryGetSocketData(source);
        }
        return lateSeen.packets.size() >= static_cast<std::size_t>(count);
    }));
    ::close(late);
    for (const auto* seen : {&promptSeen, &lateSeen.packets}) {
        SCOPED_TRACE(seen == &promptSeen ? "reads at once" : "reads late");
        ASSERT_EQ(seen->size(), static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            // The relay keeps the sender's stamps, from 2 for the first packet to 1501 for the
            // last.
            EXPECT_EQ((*seen)[static_cast<std::size_t>(i)].stamp, static_cast<std::int16_t>(2 + i));
            ASSERT_EQ((*seen)[static_cast<std::size_t>(i)].body, bodies[static_cast<std::size_t>(i)]);
        }
    }
}
