/*
 * Forwards the scripts' calls to the shared connection client and lets a replay stand in for the
 * network. Calls that would reach the socket first ask the replay hook: during a replay they are
 * withheld, and the connection state comes from the recording. Incoming events wait in the client
 * until Update drains them on the main thread. The client pointer may be null, so the public
 * methods test it before use and fall back to doing nothing or to a neutral value.
 */
#include "net/NetManager.h"

#include "engine/core/MainThread.h"
#include "net/NetReplayHook.h"
#include "util/GameUtil.h"

#include <fmt/format.h>

#include <stdexcept>
#include <vector>

namespace Game {

NetManager::NetManager() : client(Net::TcpGameClient::GetInstance()) {}

namespace {
// A replay opens no socket: the recording holds the connection's answers.
bool Replaying() {
    const Net::INetReplay* replay = Net::NetReplay();
    return replay && replay->replaying();
}

// True when the packet goes on to the socket.
bool PassSend(std::int16_t cmd, std::span<const std::uint8_t> bytes) {
    // Without a hook the packet simply goes out. A recorder sees it and lets it go on; a replayer
    // sees it too, but holds it back.
    Net::INetReplay* replay = Net::NetReplay();
    if (!replay) return true;
    replay->Sent(cmd, bytes);
    return !replay->replaying();
}
} // namespace

void NetManager::Initialize(LuaNetDataEventHandle dataHandler, LuaNetStatusEventHandle statusHandler) {
    if (!client) return;
    client->SetDataHandler(std::move(dataHandler));
    client->SetStatusHandler(std::move(statusHandler));
}

void NetManager::Connect(const std::string& ip, std::int32_t port) {
    // Checked here as well, so that the error names this call only, not the client's too.
    if (port < 1 || port > 65535)
        throw std::invalid_argument(
            fmt::format("NetManager.Connect: port {} is outside 1..65535 (ip {})", port, ip));
    if (client && !Replaying()) client->Connect(ip, port);
}

bool NetManager::IsConnected() const {
    if (Replaying()) return client && Net::NetReplay()->connected();
    return client && client->isConnected();
}

void NetManager::Send(std::int16_t cmd, std::span<const std::uint8_t> data, std::int32_t length) {
    if (length < 0 || static_cast<std::size_t>(length) > data.size())
        throw std::out_of_range(
            fmt::format("NetManager.Send: length {} is outside the {} bytes given", length, data.size()));
    // The hook is shown just the first `length` bytes, the same ones that are sent. The range test
    // has to come before this line, because a negative length would turn into a huge size_t.
    if (!client || !PassSend(cmd, data.first(static_cast<std::size_t>(length)))) return;
    std::vector<std::uint8_t> bytes(data.begin(), data.begin() + length);
    client->SendBytes(cmd, bytes);
}

void NetManager::SendLuaStr(std::int16_t cmd, std::span<const std::uint8_t> data) {
    if (!client || !PassSend(cmd, data)) return;
    std::vector<std::uint8_t> bytes(data.begin(), data.end());
    client->SendBytes(cmd, bytes);
}

std::int32_t NetManager::Ping() const {
    return client ? client->GetPing() : -1;
}

// Needs a client: both callers test for one first.
std::int32_t NetManager::NewestSample() const {
    const auto& pings = client->pings();
    return pings.empty() ? 0 : pings.back();
}

// The server's time at the last pong, plus the newest latency sample, plus the local time passed
// since that pong. With a remote time of 5000, a sample of 40, a pong at 1000 and now at 1300, the
// result is 5340.
std::int64_t NetManager::GetRemoteTime() const {
    if (!client) return GameUtil::GetTime();
    const std::int64_t now = client->Now();
    if (client->lastPongMsgTime <= 0) return now;
    // The pong's clocks are the server's word: the sums wrap rather than overflow.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(client->lastPongRemoteTime) +
                                     static_cast<std::uint64_t>(std::int64_t{NewestSample()}) +
                                     static_cast<std::uint64_t>(now) -
                                     static_cast<std::uint64_t>(client->lastPongMsgTime));
}

std::int32_t NetManager::GetTimeDiff() const {
    if (!client || client->lastPongMsgTime <= 0) return 0;
    return static_cast<std::int32_t>(static_cast<std::uint64_t>(client->lastPongMsgTime) +
                                     static_cast<std::uint64_t>(std::int64_t{NewestSample()}) -
                                     static_cast<std::uint64_t>(client->lastPongRemoteTime));
}

void NetManager::Close() {
    // Replaying: the disconnect the close raised is in the recording.
    if (client && !Replaying()) client->Clear(true);
}

void NetManager::Update() {
    ENGINE_ASSERT_MAIN_THREAD();
    // A local copy: a handler may replace the client.
    if (std::shared_ptr<Net::TcpGameClient> current = client) {
        // Comes before HandleEvent, so that recorded events reach their handlers in the frame they
        // belong to.
        if (Replaying()) Net::NetReplay()->Deliver(*current);
        current->HandleEvent();
    }
}

void NetManager::OnApplicationQuit() {
    if (client && !Replaying()) client->Clear(true);
}

} // namespace Game
