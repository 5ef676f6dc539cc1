#include "engine/lua/LuaFixture.h"
#include "engine/scene/GameObject.h"
#include "net/NetDataEvent.h"
#include "net/NetManager.h"
#include "net/NetStatusEvent.h"
#include "net/TcpGameClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using Game::Events::NetDataEvent;
using Game::Events::NetStatusEvent;

// A NetManager with a client of its own (not the process-wide one), reachable from the script as `net`.
class NetExportsTest : public LuaFixture {
protected:
    void SetUp() override {
        LuaFixture::SetUp();
        manager = Engine::GameObject::Create("GameManager")->AddComponent<Game::NetManager>();
        client = std::make_shared<Game::Net::TcpGameClient>();
        manager->client = client;
        Run("net = GameObject.Find('GameManager'):GetComponent(NetManager)");
    }
    void TearDown() override {
        client->Clear(false);
        // The code is a static that one test rewrites to 40 from Lua, so it is put back to 4 for
        // whatever runs later in the same process.
        NetStatusEvent::EVENT_DISCONNECT = 4;
        LuaFixture::TearDown();
    }
    Game::NetManager* manager = nullptr;
    std::shared_ptr<Game::Net::TcpGameClient> client;
};

TEST_F(NetExportsTest, HandlersGetTheEventsInOrderAndHeldRecordsAreCleared) {
    Run(R"(
        seen = {}
        net:Initialize(function(e)
            seen[#seen + 1] = string.format('data %d %d %s %s', e.cmd, e.stamp, e.data and ('%q'):format(e.data) or 'nil', tostring(e.hasData))
            kept = e
        end, function(e)
            seen[#seen + 1] = 'status ' .. e.type
        end)
    )");
    auto data = std::make_shared<NetDataEvent>();
    data->Init(7, 3, std::vector<std::uint8_t>{'h', 'i'});
    auto empty = std::make_shared<NetDataEvent>();
    empty->Init(8, 4, std::nullopt);
    auto status = std::make_shared<NetStatusEvent>();
    status->Init(NetStatusEvent::EVENT_CONNECTION_SUCCEED);
    client->EnqueueEvent(data);
    client->EnqueueEvent(status);
    client->EnqueueEvent(empty);
    player->RunFrame();
    EXPECT_EQ(String("return table.concat(seen, ', ')"),
              "data 7 3 \"hi\" true, status 2, data 8 4 nil false");
    EXPECT_EQ(String("return kept.cmd .. ' ' .. kept.stamp .. ' ' .. tostring(kept.hasData)"), "0 0 false");

    // Closing through the manager delivers exactly one disconnect in the next frame.
    Run("seen = {} net:Close()");
    player->RunFrame();
    player->RunFrame();
    EXPECT_EQ(String("return table.concat(seen, ', ')"), "status 4");
}

TEST_F(NetExportsTest, ManagerMembersRecordsAndErrors) {
    EXPECT_FALSE(Bool("return net:IsConnected()"));
    EXPECT_EQ(Number("return net.Ping"), 999);
    EXPECT_EQ(Number("return net:GetTimeDiff()"), 0);
    EXPECT_TRUE(Bool("return net.client ~= nil"));
    // The status codes are the scripts' to rewrite; the host reads them when it queues an event.
    Run("NetStatusEvent.EVENT_DISCONNECT = 40 net:Close()");
    Run("got = nil net:Initialize(nil, function(e) got = e.type end)");
    player->RunFrame();
    EXPECT_EQ(Number("return got"), 40);
    Run("net.client = nil");
    EXPECT_EQ(Number("return net.Ping"), -1);
    EXPECT_TRUE(Bool("local now = GameUtil.GetTime() return math.abs(net:GetRemoteTime() - now) < 1000"));

    struct Case {
        const char* code;
        const char* expected;
    };
    const Case cases[] = {
        {"local e = NetStatusEvent() e:Init(3, 'why') return e.type .. ' ' .. e.message", "3 why"},
        {"local e = NetDataEvent() e:Init(5, 6, 'abc') e:Clear() return e.cmd .. e.stamp .. tostring(e.data)",
         "00nil"},
        {"return CertHandler('example.org').hostName", "example.org"},
        {"return tostring(CertHandler():ValidateCertificate('not a certificate'))", "false"},
        {"return HttpUtil.DefaultUserAgent",
         "Mozilla/5.0 (Windows NT 10.0; WOW64; rv:53.0) Gecko/20100101 Firefox/53.0"},
        {"return Cookie('a', 'b').path", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(String(c.code), c.expected);
    }

    const Case errors[] = {
        {"net:Send(1, 'abc', -1)", "length -1 is outside the 3 bytes given"},
        {"net:Send(1, 'abc', 4)", "length 4 is outside the 3 bytes given"},
        {"HttpUtil.Get('')", "url"},
        {"HttpUtil.Post('http://127.0.0.1:1/', {a = {}}, nil)", "parameters.a is not text"},
    };
    for (const Case& c : errors) {
        SCOPED_TRACE(c.code);
        const std::string message = Error(c.code);
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
    // The whole message: the call named once.
    const Case exact[] = {
        {"net:Send(1, 'abc', 4)", "NetManager.Send: length 4 is outside the 3 bytes given"},
        {"net:Connect('127.0.0.1', 70000)",
         "NetManager.Connect: port 70000 is outside 1..65535 (ip 127.0.0.1)"},
        {"net:Connect('127.0.0.1', 0)", "NetManager.Connect: port 0 is outside 1..65535 (ip 127.0.0.1)"},
    };
    for (const Case& c : exact) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Error(c.code), c.expected);
    }
}

} // namespace
