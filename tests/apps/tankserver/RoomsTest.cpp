#include "RoomClient.h"

#include "TankServer.h"
#include "engine/core/LogCapture.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using Game::Server::TankServer;
using Game::Server::TankServerOptions;
using RoomTest::Bytes;
using RoomTest::Packet;
using RoomTest::RoomClient;
namespace P = Game::Server::RoomProtocol;

namespace {

TankServerOptions Rooms() {
    TankServerOptions o;
    o.rooms = true;
    return o;
}

// A fire and a hit body with the given claimed sender, the rest made up.
Bytes Fire(std::uint16_t sender) {
    Bytes b;
    P::Put16(b, sender);
    for (std::size_t i = 2; i < P::FIRE_SIZE; ++i)
        b.push_back(static_cast<std::uint8_t>(i));
    return b;
}
Bytes Hit(std::uint16_t sender) {
    Bytes b;
    P::Put16(b, sender);
    for (std::size_t i = 2; i < P::HIT_SIZE; ++i)
        b.push_back(static_cast<std::uint8_t>(0x80 + i));
    return b;
}

// `body` with its first two bytes replaced by `sender`: what the others must get.
Bytes Stamped(Bytes body, std::uint16_t sender) {
    body[0] = static_cast<std::uint8_t>(sender >> 8);
    body[1] = static_cast<std::uint8_t>(sender);
    return body;
}

// The next packet must be `cmd` with `body`.
void ExpectNext(RoomClient& c, std::int16_t cmd, const Bytes& body) {
    const auto p = c.Next();
    ASSERT_TRUE(p) << "nothing came, expected cmd " << cmd;
    EXPECT_EQ(p->cmd, cmd);
    EXPECT_EQ(p->body, body);
}

// Nothing but the pong to a ping: the server sent this client nothing else.
void ExpectNothingPending(RoomClient& c) {
    const auto before = c.UntilPong();
    ASSERT_TRUE(before) << "no pong";
    for (const Packet& p : *before)
        ADD_FAILURE() << "unexpected cmd " << p.cmd << " of " << p.body.size() << " bytes";
}

} // namespace

TEST(RoomsThreadsTest, MembersSeeEachOthersJoinPoseFireHitAndLeaveWithTheSenderStampedByTheServer) {
    TankServer server(Rooms());
    server.Start();
    RoomClient a(server.port()), b(server.port());
    ASSERT_TRUE(a.Join(5, 11, "KV-2", 0));
    ExpectNext(a, P::JOINED, P::EncodeJoined({5, 11, 0, 16}));
    // B learns who is there; A learns of B.
    ASSERT_TRUE(b.Join(5, 22, "Tiger", 1));
    ExpectNext(b, P::JOINED, P::EncodeJoined({5, 22, 1, 16}));
    ExpectNext(b, P::JOIN, P::EncodeJoin({5, 11, 0, "KV-2"}));
    ExpectNext(a, P::JOIN, P::EncodeJoin({5, 22, 1, "Tiger"}));
    EXPECT_EQ(server.roomCount(), 1u);

    // Each claims to be someone else; the others see who really sent it, with the sender's stamp.
    const Bytes pose = RoomTest::Pose(999, 7, 1.5f);
    ASSERT_TRUE(a.Send(P::POSE, pose));
    const auto relayed = b.Next();
    ASSERT_TRUE(relayed);
    EXPECT_EQ(relayed->cmd, P::POSE);
    EXPECT_EQ(relayed->stamp, a.stamp);
    EXPECT_EQ(relayed->body, Stamped(pose, 11));
    ASSERT_TRUE(b.Send(P::FIRE, Fire(11)));
    ASSERT_TRUE(b.Send(P::HIT, Hit(0)));
    ExpectNext(a, P::FIRE, Stamped(Fire(11), 22));
    ExpectNext(a, P::HIT, Stamped(Hit(0), 22));
    // Nobody gets its own packets back.
    ExpectNothingPending(a);
    ExpectNothingPending(b);

    // A leave is confirmed to the leaver and told to the others; A may then join again.
    ASSERT_TRUE(a.Send(P::LEAVE, {}));
    ExpectNext(a, P::LEAVE, P::EncodeLeave({11, P::LeaveReason::Left}));
    ExpectNext(b, P::LEAVE, P::EncodeLeave({11, P::LeaveReason::Left}));
    ASSERT_TRUE(a.Send(P::POSE, pose));
    const auto late = a.Next();
    ASSERT_TRUE(late);
    EXPECT_EQ(late->cmd, P::REFUSED);
    ExpectNothingPending(b);
    ASSERT_TRUE(a.JoinAndWait(5, 11));
    ExpectNext(b, P::JOIN, P::EncodeJoin({5, 11, 0, "T-34"}));
}

TEST(RoomsThreadsTest, AClientThatDisconnectsLeavesAndAnEmptyRoomCloses) {
    Engine::LogCapture log;
    TankServer server(Rooms());
    server.Start();
    RoomClient a(server.port());
    auto b = std::make_unique<RoomClient>(server.port());
    ASSERT_TRUE(a.JoinAndWait(3, 1));
    ASSERT_TRUE(b->JoinAndWait(3, 2));
    ExpectNext(a, P::JOIN, P::EncodeJoin({3, 2, 0, "T-34"}));
    // What B sent just before going reaches A first, then B's leave.
    ASSERT_TRUE(b->Send(P::POSE, RoomTest::Pose(2, 1)));
    b->Close();
    ExpectNext(a, P::POSE, RoomTest::Pose(2, 1));
    ExpectNext(a, P::LEAVE, P::EncodeLeave({2, P::LeaveReason::Disconnected}));
    EXPECT_EQ(server.roomCount(), 1u);
    a.Close();
    ASSERT_TRUE(RoomTest::WaitFor([&] { return server.roomCount() == 0 && server.clientCount() == 0; }));
    EXPECT_TRUE(log.Contains("client 2 left room 3 (vehicle 2)"));
}

TEST(RoomsThreadsTest, RoomsAreIsolatedFromEachOther) {
    TankServer server(Rooms());
    server.Start();
    RoomClient a(server.port()), b(server.port()), c(server.port()), d(server.port());
    ASSERT_TRUE(a.JoinAndWait(1, 7));
    ASSERT_TRUE(c.JoinAndWait(2, 7)); // the same vehicle id in another room is another vehicle
    ASSERT_TRUE(b.JoinAndWait(1, 8));
    ASSERT_TRUE(d.JoinAndWait(2, 9));
    ExpectNext(a, P::JOIN, P::EncodeJoin({1, 8, 0, "T-34"}));
    ExpectNext(c, P::JOIN, P::EncodeJoin({2, 9, 0, "T-34"}));
    EXPECT_EQ(server.roomCount(), 2u);
    ASSERT_TRUE(a.Send(P::POSE, RoomTest::Pose(7, 1)));
    ASSERT_TRUE(c.Send(P::POSE, RoomTest::Pose(7, 2)));
    ExpectNext(b, P::POSE, RoomTest::Pose(7, 1));
    ExpectNext(d, P::POSE, RoomTest::Pose(7, 2));
    ASSERT_TRUE(b.Send(P::LEAVE, {}));
    ExpectNext(b, P::LEAVE, P::EncodeLeave({8, P::LeaveReason::Left}));
    ExpectNext(a, P::LEAVE, P::EncodeLeave({8, P::LeaveReason::Left}));
    for (RoomClient* quiet : {&a, &b, &c, &d}) {
        SCOPED_TRACE(quiet->fd);
        ExpectNothingPending(*quiet);
    }
}

// Each row: a fresh server with the row's limits and members, then one packet from the client under test.
// It gets the documented refusal, nothing reaches anyone else, and the client is still served.
TEST(RoomsThreadsTest, BadInputsAreRefusedWithTheDocumentedAnswer) {
    struct Row {
        const char* what;
        std::size_t roomSize, maxRooms;
        int others;  // members of room 1 before the client (vehicles 1, 2, ...)
        bool joined; // the client itself is in room 1 as vehicle 50 first
        std::int16_t cmd;
        Bytes body;
        P::Refusal code;
        const char* text;
    };
    Bytes joinLong = P::EncodeJoin({1, 60, 0, std::string(65, 'x')});
    Bytes joinShort = P::EncodeJoin({1, 60, 0, "T-34"});
    joinShort.pop_back();
    Bytes poseLong = RoomTest::Pose(0, 1);
    poseLong.push_back(0);
    const Row rows[] = {
        {"a pose before joining", 16, 100, 1, false, P::POSE, RoomTest::Pose(1, 1), P::Refusal::NotJoined,
         "a pose before joining a room"},
        {"a leave before joining",
         16,
         100,
         1,
         false,
         P::LEAVE,
         {},
         P::Refusal::NotJoined,
         "a leave before joining a room"},
        {"a fire before joining", 16, 100, 1, false, P::FIRE, Fire(1), P::Refusal::NotJoined,
         "a fire before joining a room"},
        {"an unknown command", 16, 100, 1, true, 300, Bytes(4, 1), P::Refusal::UnknownCommand,
         "cmd 300 is not a command of the room protocol"},
        {"the server's own answer", 16, 100, 1, true, P::JOINED, P::EncodeJoined({1, 50, 0, 16}),
         P::Refusal::UnknownCommand, "cmd 710 is sent by the server only"},
        {"a second join", 16, 100, 1, true, P::JOIN, P::EncodeJoin({2, 51, 0, "T-34"}),
         P::Refusal::AlreadyJoined, "already in room 1 as vehicle 50; leave first"},
        {"a join to a full room", 2, 100, 2, false, P::JOIN, P::EncodeJoin({1, 60, 0, "T-34"}),
         P::Refusal::RoomFull, "room 1 is full (2 members, server.roomSize)"},
        {"a vehicle id already in the room", 16, 100, 2, false, P::JOIN, P::EncodeJoin({1, 2, 0, "T-34"}),
         P::Refusal::VehicleTaken, "vehicle 2 is already in room 1"},
        {"a new room past the limit", 16, 1, 1, false, P::JOIN, P::EncodeJoin({2, 60, 0, "T-34"}),
         P::Refusal::TooManyRooms, "1 rooms are open, the most server.maxRooms allows"},
        {"vehicle id 0", 16, 100, 1, false, P::JOIN, P::EncodeJoin({1, 0, 0, "T-34"}), P::Refusal::BadBody,
         "vehicle id 0 is reserved"},
        {"a model name past 64 bytes", 16, 100, 1, false, P::JOIN, joinLong, P::Refusal::BadBody,
         "a model name is 1 to 64 bytes, the join says 65"},
        {"an empty model name", 16, 100, 1, false, P::JOIN, P::EncodeJoin({1, 60, 0, ""}),
         P::Refusal::BadBody, "the join says 0"},
        {"a join without its name", 16, 100, 1, false, P::JOIN, Bytes(5, 1), P::Refusal::BadBody,
         "a join body is 6 bytes and a model name of 1 to 64, got 5 bytes"},
        {"a join shorter than its name", 16, 100, 1, false, P::JOIN, joinShort, P::Refusal::BadBody,
         "is 10 bytes long, got 9"},
        {"an oversize pose", 16, 100, 1, true, P::POSE, poseLong, P::Refusal::BadBody,
         "a pose body is 51 bytes, got 52"},
        {"a hit cut short", 16, 100, 1, true, P::HIT, Bytes(5, 0), P::Refusal::BadBody,
         "a hit body is 22 bytes, got 5"},
        {"a pose far too big", 16, 100, 1, true, P::POSE, Bytes(100000, 0), P::Refusal::BadBody,
         "got 100000"},
        {"a leave with a body", 16, 100, 1, true, P::LEAVE, Bytes(1, 0), P::Refusal::BadBody,
         "a leave has no body, got 1 bytes"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TankServerOptions o = Rooms();
        o.roomSize = row.roomSize;
        o.maxRooms = row.maxRooms;
        TankServer server(o);
        server.Start();
        std::vector<std::unique_ptr<RoomClient>> others;
        for (int i = 0; i < row.others; ++i) {
            others.push_back(std::make_unique<RoomClient>(server.port()));
            ASSERT_TRUE(others.back()->JoinAndWait(1, static_cast<std::uint16_t>(i + 1)));
        }
        RoomClient client(server.port());
        if (row.joined) {
            ASSERT_TRUE(client.JoinAndWait(1, 50));
        }
        for (auto& other : others)
            ASSERT_TRUE(other->UntilPong()); // the joins they were told of are read
        ASSERT_TRUE(client.Send(row.cmd, row.body));
        const auto answer = client.Next();
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->cmd, P::REFUSED);
        const auto refused = P::DecodeRefused(answer->body);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->cmd, row.cmd);
        EXPECT_EQ(refused->code, row.code);
        EXPECT_NE(refused->text.find(row.text), std::string::npos) << refused->text;
        ExpectNothingPending(client);
        for (auto& other : others)
            ExpectNothingPending(*other);
    }
}

TEST(RoomsThreadsTest, AConnectionPastTheClientLimitIsToldAndClosed) {
    Engine::LogCapture log;
    TankServerOptions o = Rooms();
    o.maxClients = 2;
    TankServer server(o);
    server.Start();
    RoomClient a(server.port()), b(server.port());
    ASSERT_TRUE(a.JoinAndWait(1, 1));
    ASSERT_TRUE(b.JoinAndWait(1, 2));
    ExpectNext(a, P::JOIN, P::EncodeJoin({1, 2, 0, "T-34"}));
    RoomClient c(server.port());
    const auto answer = c.Next();
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->cmd, P::REFUSED);
    const auto refused = P::DecodeRefused(answer->body);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->cmd, 0);
    EXPECT_EQ(refused->code, P::Refusal::ServerFull);
    EXPECT_EQ(refused->text, "2 clients are connected, the most server.maxClients allows");
    EXPECT_TRUE(c.ServerClosed());
    EXPECT_TRUE(log.Contains("client 3 (127.0.0.1:", Engine::LogLevel::Warning));
    // A place freed is taken by the next one.
    b.Close();
    ExpectNext(a, P::LEAVE, P::EncodeLeave({2, P::LeaveReason::Disconnected}));
    RoomClient d(server.port());
    ASSERT_TRUE(d.JoinAndWait(1, 2));

    // The plain server keeps the same limit; its clients get no room protocol, only the close.
    TankServerOptions plain;
    plain.maxClients = 1;
    TankServer other(plain);
    other.Start();
    RoomClient first(other.port()), second(other.port());
    EXPECT_FALSE(second.Next()); // nothing comes before the close
    EXPECT_TRUE(second.ServerClosed());
    EXPECT_TRUE(log.Contains("client 2 (127.0.0.1:"));
    EXPECT_TRUE(first.UntilPong());
}

// C never reads. A's poses reach B batch by batch regardless, until C's backlog passes the limit and the
// server drops it; B then gets C's leave.
TEST(RoomsThreadsTest, AMemberThatDoesNotReadHoldsUpNobodyAndLeavesWhenDropped) {
    Engine::LogCapture log;
    TankServerOptions o = Rooms();
    o.maxOutboxBytes = 64 * 1024;
    TankServer server(o);
    server.Start();
    RoomClient a(server.port()), b(server.port()), c(server.port(), 4096);
    ASSERT_TRUE(a.JoinAndWait(1, 1));
    ASSERT_TRUE(b.JoinAndWait(1, 2));
    ASSERT_TRUE(c.JoinAndWait(1, 3));
    ASSERT_TRUE(a.UntilPong());
    ASSERT_TRUE(b.UntilPong());
    std::uint32_t sent = 0;
    bool left = false;
    // 256 poses of 60 bytes a batch; whatever the kernel buffers hold, 16 MiB is well past them.
    for (int batch = 0; batch < 1100 && !left; ++batch) {
        Bytes burst;
        for (int i = 0; i < 256; ++i) {
            a.stamp = static_cast<std::int16_t>(a.stamp + 1);
            Bytes pose = RoomTest::Pose(1, ++sent);
            const Bytes packet = Game::Net::TcpGameClient::TransBytes(P::POSE, a.stamp, pose);
            burst.insert(burst.end(), packet.begin(), packet.end());
        }
        ASSERT_TRUE(a.SendRaw(burst));
        for (int got = 0; got < 256;) {
            const auto p = b.Next();
            ASSERT_TRUE(p) << "B starved in batch " << batch;
            if (p->cmd == P::LEAVE) {
                EXPECT_EQ(p->body, P::EncodeLeave({3, P::LeaveReason::Dropped}));
                left = true;
                continue;
            }
            ASSERT_EQ(p->cmd, P::POSE);
            ASSERT_EQ(RoomTest::SeqOf(p->body), sent - 255 + static_cast<std::uint32_t>(got));
            ++got;
        }
    }
    EXPECT_TRUE(left);
    EXPECT_TRUE(log.Contains("dropped: it is not reading"));
    EXPECT_TRUE(c.ServerClosed());
    ExpectNext(a, P::LEAVE, P::EncodeLeave({3, P::LeaveReason::Dropped}));
    ExpectNothingPending(a);
}

// A stop closes every connection without leaves; started again, the server has no rooms left over.
TEST(RoomsThreadsTest, AServerStartedAgainAfterAStopHasNoRoomsLeftOver) {
    TankServer server(Rooms());
    server.Start();
    {
        RoomClient a(server.port()), b(server.port());
        ASSERT_TRUE(a.JoinAndWait(4, 1));
        ASSERT_TRUE(b.JoinAndWait(4, 2));
        server.Stop();
        EXPECT_TRUE(a.ServerClosed());
        EXPECT_EQ(server.roomCount(), 0u);
    }
    server.Start();
    RoomClient c(server.port());
    const auto joined = c.JoinAndWait(4, 2);
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->others, 0);
}
