#pragma once

#include <cstdint>
#include <span>

namespace Game::Events {
class NetDataEvent;
class NetStatusEvent;
} // namespace Game::Events

namespace Game::Net {

class TcpGameClient;

// A run's recorder or replayer, seeing what the connection hands to the main thread. While it replays, the
// network manager opens no socket: the recording answers Connect, IsConnected and the received events.
class INetReplay {
public:
    virtual ~INetReplay() = default;
    // Main thread: an event on its way to its handler.
    virtual void Received(const Events::NetDataEvent& /*evt*/) {}
    virtual void Received(const Events::NetStatusEvent& /*evt*/) {}
    // Main thread: a packet the scripts send (recorded, or compared with the recording).
    virtual void Sent(std::int16_t /*cmd*/, std::span<const std::uint8_t> /*bytes*/) {}
    virtual bool replaying() const { return false; }
    // Replaying: the connection state the recording had at this frame's start.
    virtual bool connected() const { return false; }
    // Replaying: queues this frame's recorded events on `client`.
    virtual void Deliver(TcpGameClient& /*client*/) {}
};

// The process's one, or null. Main thread.
INetReplay* NetReplay();
void SetNetReplay(INetReplay* replay);

} // namespace Game::Net
