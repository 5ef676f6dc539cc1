#include "engine/lua/LuaFixture.h"
#include "engine/scene/GameObject.h"
#include "net/NetDataEvent.h"
#include "net/NetManager.h"
#include "net/TcpGameClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Game::Events::NetDataEvent;

// A NetManager with a client of its own, reachable from the script as `net`.
class NetScriptTest : public LuaFixture {
protected:
    void SetUp() override {
        LuaFixture::SetUp();
        manager = Engine::GameObject::Create("GameManager")->AddComponent<Game::NetManager>();
        Game::Net::TcpGameClientOptions o;
        o.heartbeatDelayMs = 3600000;
        client = std::make_shared<Game::Net::TcpGameClient>(o);
        manager->client = client;
        Run("net = GameObject.Find('GameManager'):GetComponent(NetManager)");
    }
    void TearDown() override {
        client->Clear(false);
        LuaFixture::TearDown();
    }
    Game::NetManager* manager = nullptr;
    std::shared_ptr<Game::Net::TcpGameClient> client;
};

TEST_F(NetScriptTest, APacketWithoutABodyHasNilDataAndOneWithAnEmptyBodyAnEmptyString) {
    Run(R"(
        seen = {}
        net:Initialize(function(e)
            seen[#seen + 1] = string.format('%d %s %s', e.cmd, e.data == nil and 'nil' or ('"' .. e.data .. '"'),
                                            tostring(e.hasData))
        end, nil)
    )");
    const std::optional<std::vector<std::uint8_t>> bodies[] = {std::nullopt, std::vector<std::uint8_t>{},
                                                               std::vector<std::uint8_t>{'h', 'i'}};
    std::int16_t cmd = 7;
    for (const auto& body : bodies) {
        auto e = std::make_shared<NetDataEvent>();
        e->Init(cmd++, 1, body);
        client->EnqueueEvent(e);
    }
    player->RunFrame();
    EXPECT_EQ(String("return table.concat(seen, ', ')"), "7 nil false, 8 \"\" true, 9 \"hi\" true");
    // A record of the script's own: no data until given, none again once cleared.
    EXPECT_EQ(String("local e = NetDataEvent() local before = tostring(e.data) e:Init(1, 2, 'ab') "
                     "local during = e.data e:Clear() return before .. during .. tostring(e.data)"),
              "nilabnil");
}

TEST_F(NetScriptTest, ConnectToAPortOutsideTheTcpRangeIsAnErrorNamingThePort) {
    const std::string message = Error("net:Connect('127.0.0.1', 70000)");
    EXPECT_NE(message.find("port 70000"), std::string::npos) << message;
    EXPECT_FALSE(client->isConnected());
}

} // namespace
