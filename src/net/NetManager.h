#pragma once

#include "engine/scene/Behaviour.h"
#include "net/NetDelegates.h"
#include "net/TcpGameClient.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace Game {

// The scene component through which the scripts use the game-server connection. It drains the client's
// events once per frame on the main thread, so every handler runs there.
class NetManager : public Engine::Behaviour {
public:
    NetManager();

    // The process-wide client; the scripts may replace or clear it.
    std::shared_ptr<Net::TcpGameClient> client;

    // Installs both handlers; either may be absent.
    void Initialize(LuaNetDataEventHandle dataHandler, LuaNetStatusEventHandle statusHandler);
    void Connect(const std::string& ip, std::int32_t port);
    bool IsConnected() const;
    // Sends the first `length` bytes of `data`. Throws std::out_of_range naming "length" when it is negative
    // or beyond the data; nothing is sent then.
    void Send(std::int16_t cmd, std::span<const std::uint8_t> data, std::int32_t length);
    void SendLuaStr(std::int16_t cmd, std::span<const std::uint8_t> data);
    // Mean latency in ms: 999 before the first sample, -1 without a client.
    std::int32_t Ping() const;
    // Estimated server clock in ms; the local clock before the first pong.
    std::int64_t GetRemoteTime() const;
    // Estimated offset between client and server clocks in ms; 0 before the first pong.
    std::int32_t GetTimeDiff() const;
    // Resets the client; the scripts see EVENT_DISCONNECT in the next frame.
    void Close();

    void Update() override;
    void OnApplicationQuit() override;

private:
    std::int32_t NewestSample() const;
};

} // namespace Game
