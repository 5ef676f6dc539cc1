#include "NetTestSupport.h"

#include "engine/scene/GameObject.h"
#include "net/NetManager.h"
#include "support/PlayerFixture.h"
#include "util/GameUtil.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace Game;
using Game::Events::NetDataEvent;
using Game::Events::NetStatusEvent;
using NetTest::Bytes;

namespace {

class NetManagerThreadsTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Net::TcpGameClientOptions o;
        // An hour in milliseconds keeps heartbeats out of the tests, where an extra packet would
        // upset the expected stamps and packet order.
        o.heartbeatDelayMs = 3600000;
        o.clock = [this] { return now; };
        testClient = std::make_shared<Net::TcpGameClient>(o);
        manager = Engine::GameObject::Create("GameManager")->AddComponent<NetManager>();
        manager->client = testClient;
        manager->Initialize([this](const std::shared_ptr<NetDataEvent>& e) { cmds.push_back(e->cmd()); },
                            [this](const std::shared_ptr<NetStatusEvent>& e) { status.push_back(e->type); });
    }
    void TearDown() override {
        // The player is taken down first, while testClient still keeps the client alive.
        PlayerFixture::TearDown();
        testClient.reset();
    }
    // Runs frames until `done` holds (bounded).
    bool Frames(const std::function<bool()>& done) {
        return NetTest::WaitUntil([&] {
            player->RunFrame();
            return done();
        });
    }

    std::int64_t now = 1100;
    std::shared_ptr<Net::TcpGameClient> testClient;
    NetManager* manager = nullptr;
    std::vector<std::int16_t> cmds;
    std::vector<std::int32_t> status;
};

} // namespace

TEST_F(NetManagerThreadsTest, DrainsOncePerFrameAndCloseGivesExactlyOneDisconnect) {
    NetTest::RawPeer peer;
    manager->Connect("127.0.0.1", peer.port());
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(Frames([&] { return !status.empty(); }));
    EXPECT_EQ(status, std::vector<std::int32_t>{NetStatusEvent::EVENT_CONNECTION_SUCCEED});
    EXPECT_TRUE(manager->IsConnected());
    peer.Write(NetTest::ServerPacket(500, 2, {1}));
    // Waits without running frames, so that the packet can be seen sitting in the queue.
    ASSERT_TRUE(NetTest::WaitUntil([&] { return testClient->pendingEvents() == 1; }));
    EXPECT_TRUE(cmds.empty()); // only the frame delivers
    player->RunFrame();
    EXPECT_EQ(cmds, std::vector<std::int16_t>{500});

    manager->Close();
    EXPECT_FALSE(manager->IsConnected());
    // The second frame is there to show a disconnect that is reported twice.
    player->RunFrame();
    player->RunFrame();
    EXPECT_EQ(status, (std::vector<std::int32_t>{NetStatusEvent::EVENT_CONNECTION_SUCCEED,
                                                 NetStatusEvent::EVENT_DISCONNECT}));
    EXPECT_TRUE(peer.ClientClosed());
}

TEST_F(NetManagerThreadsTest, SendCopiesLengthBytesAndRefusesLengthsOutsideTheData) {
    NetTest::RawPeer peer;
    manager->Connect("127.0.0.1", peer.port());
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(Frames([&] { return !status.empty(); }));
    const Bytes script = {1, 2, 3, 4};
    // Valid lengths run from 0 to the size of the data, here 4, so -1 and 5 lie just outside.
    EXPECT_THROW(manager->Send(10, script, -1), std::out_of_range);
    EXPECT_THROW(manager->Send(10, script, 5), std::out_of_range);
    manager->Send(11, script, 0);
    manager->Send(12, script, 3);
    manager->SendLuaStr(13, script);
    EXPECT_EQ(script, (Bytes{1, 2, 3, 4})); // the script's own bytes are not scrambled
    const auto empty = peer.ReadPacket();
    EXPECT_EQ(empty.cmd, 11);
    EXPECT_EQ(empty.stamp, 2); // the refused sends took no stamp
    EXPECT_EQ(empty.wireSize, 9u);
    const auto three = peer.ReadPacket();
    EXPECT_EQ(three.body, (Bytes{1, 2, 3}));
    EXPECT_EQ(peer.ReadPacket().body, script);
}

TEST_F(NetManagerThreadsTest, ServerClockAndOffsetFromTheLastPong) {
    EXPECT_EQ(manager->GetRemoteTime(), 1100); // no pong yet: the local clock
    EXPECT_EQ(manager->GetTimeDiff(), 0);
    EXPECT_EQ(manager->Ping(), 999);
    testClient->lastPongMsgTime = 1000;
    testClient->lastPongRemoteTime = 5000;
    testClient->AddPing(7);
    testClient->AddPing(20); // the newest sample counts
    // The server time at the pong, the local time passed since and the newest ping: 5000 + (1100 -
    // 1000) + 20 = 5120. The older sample would give 5107.
    EXPECT_EQ(manager->GetRemoteTime(), 5120);
    EXPECT_EQ(manager->GetTimeDiff(), -3980);
    // Ping is the mean of the samples, (7 + 20) / 2 = 13.5, cut to 13.
    EXPECT_EQ(manager->Ping(), 13);
}

// The pong's clocks come from the server and may sit anywhere in the 64-bit range: the sums wrap.
TEST_F(NetManagerThreadsTest, ServerClockAndOffsetWrapAtTheEndsOfTheRange) {
    testClient->lastPongMsgTime = 1;
    testClient->lastPongRemoteTime = std::numeric_limits<std::int64_t>::max();
    testClient->AddPing(20);
    // The sum goes 1099 + 20 = 1119 past the maximum. The first step lands on the minimum, which
    // leaves 1118 to add.
    EXPECT_EQ(manager->GetRemoteTime(), std::numeric_limits<std::int64_t>::min() + 1118);
    EXPECT_EQ(manager->GetTimeDiff(), 22);
}

TEST_F(NetManagerThreadsTest, WithoutAClientEverythingIsQuiet) {
    manager->client.reset();
    const std::int64_t before = GameUtil::GetTime();
    // With no client the time comes from the real clock, so it is checked against a reading before
    // and one after.
    const std::int64_t remote = manager->GetRemoteTime();
    EXPECT_GE(remote, before);
    EXPECT_LE(remote, GameUtil::GetTime());
    EXPECT_EQ(manager->GetTimeDiff(), 0);
    EXPECT_EQ(manager->Ping(), -1);
    EXPECT_FALSE(manager->IsConnected());
    const Bytes data = {1};
    manager->Connect("127.0.0.1", 1);
    manager->Send(1, data, 1);
    // The length is checked even without a client, whereas a send with a valid length just does
    // nothing.
    EXPECT_THROW(manager->Send(1, data, 2), std::out_of_range);
    manager->Close();
    player->RunFrame();
    EXPECT_TRUE(status.empty());
}

TEST_F(NetManagerThreadsTest, QuittingResetsTheClientWithADisconnectEvent) {
    player->RaiseQuit();
    // Quitting only queues the event, even though no connection was ever made. No frame follows,
    // so the test empties the queue by hand.
    EXPECT_EQ(testClient->pendingEvents(), 1u);
    testClient->HandleEvent();
    EXPECT_EQ(status, std::vector<std::int32_t>{NetStatusEvent::EVENT_DISCONNECT});
}
