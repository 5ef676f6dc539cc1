#pragma once

#include "RoomProtocol.h"
#include "ServerClient.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

namespace Game::Server {

// The rooms of `tankserver --rooms`: who is in which room, and what each member's packets become for the
// others. It runs on the server's polling thread and sends only through its host, so the server's outbox
// limits hold for everything it queues.
class RoomRelay {
public:
    class Host {
    public:
        // Queues bytes framed once for several recipients.
        virtual void QueueShared(Client& to, const Outbox::Shared& bytes) = 0;
        // Frames `body` with the recipient's own server stamp and queues it.
        virtual void QueueOwn(Client& to, std::int16_t cmd, const RoomProtocol::Bytes& body) = 0;
        virtual RoomProtocol::Bytes Frame(std::int16_t cmd, std::int16_t stamp,
                                          RoomProtocol::Bytes body) const = 0;

    protected:
        ~Host() = default;
    };

    struct Limits {
        std::size_t maxRooms = 100;
        std::size_t roomSize = 16;
    };

    RoomRelay(Host& host, Limits limits) : _host(host), _limits(limits) {}

    // One packet of the room protocol from `from`, its body descrambled and inflated.
    void Handle(Client& from, std::int16_t cmd, std::int16_t stamp, std::span<const std::uint8_t> body);
    // Queues what `from` relayed this round to the others of its room.
    void Flush(Client& from);
    // `client`'s connection ends: the others of its room get a leave.
    void Disconnected(Client& client);
    // A refusal to `to`, as the protocol words it.
    void Refuse(Client& to, std::int16_t cmd, RoomProtocol::Refusal code, const std::string& text);

    // Forgets every room, as the server stops.
    void Clear() {
        _rooms.clear();
        _roomCount = 0;
    }

    std::size_t roomCount() const { return _roomCount.load(); }
    // Members of each room, in no order. The polling thread only.
    std::vector<std::size_t> roomSizes() const {
        std::vector<std::size_t> out;
        for (const auto& [id, room] : _rooms)
            out.push_back(room.members.size());
        return out;
    }

private:
    struct Room {
        std::vector<Client*> members; // in joining order
    };

    void HandleJoin(Client& from, std::span<const std::uint8_t> body);
    void Remove(Client& member, RoomProtocol::LeaveReason reason);

    Host& _host;
    Limits _limits;
    std::unordered_map<std::uint16_t, Room> _rooms;
    std::atomic<std::size_t> _roomCount{0};
};

} // namespace Game::Server
