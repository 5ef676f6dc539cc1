// The room relay fed arbitrary packets from four clients, with disconnects among them, checked after each
// step: every member is in one room with its own vehicle id, rooms stay within their limits, and
// everything relayed carries the id its sender joined with.
#include "RoomRelay.h"
#include "engine/core/Debug.h"
#include "net/TcpBuffer.h"
#include "net/TcpGameClient.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <vector>

namespace {

namespace P = Game::Server::RoomProtocol;
using Game::Server::Client;
using Game::Server::Outbox;
using Game::Server::RoomRelay;

constexpr std::size_t kClients = 4;
constexpr RoomRelay::Limits kLimits{2, 3}; // two rooms of three: both limits are met often

// Keeps nothing; checks what is relayed on its way.
struct Host final : RoomRelay::Host {
    const Client* sender = nullptr; // whose packets are being relayed now
    void QueueShared(Client& to, const Outbox::Shared& bytes) override {
        if (&to == sender || !sender->member || !to.member || to.member->room != sender->member->room)
            std::abort(); // relayed to itself or out of its room
        std::size_t at = 0;
        while (at < bytes->size()) {
            const std::int32_t length = Game::Net::TcpBuffer::ReadInt32(*bytes, at);
            const std::int16_t cmd = Game::Net::TcpBuffer::ReadInt16(*bytes, at + 4);
            const std::int16_t stamp = Game::Net::TcpBuffer::ReadInt16(*bytes, at + 6);
            std::vector<std::uint8_t> body(bytes->begin() + static_cast<std::ptrdiff_t>(at + 9),
                                           bytes->begin() + static_cast<std::ptrdiff_t>(at + 4 + length));
            Game::Net::TcpBuffer::Encrypt(cmd, stamp, static_cast<std::int32_t>(body.size()), body.data());
            if (body.size() != P::RelayedSize(cmd) || P::Get16(body, 0) != sender->member->vehicle)
                std::abort();
            at += 4 + static_cast<std::size_t>(length);
        }
    }
    void QueueOwn(Client&, std::int16_t, const P::Bytes&) override {}
    P::Bytes Frame(std::int16_t cmd, std::int16_t stamp, P::Bytes body) const override {
        return Game::Net::TcpGameClient::TransBytes(cmd, stamp, body);
    }
};

void Check(const std::vector<std::unique_ptr<Client>>& clients, const RoomRelay& rooms) {
    std::map<std::uint16_t, std::set<std::uint16_t>> vehicles;
    std::map<std::uint16_t, std::size_t> members;
    for (const auto& c : clients)
        if (c->member) {
            if (!vehicles[c->member->room].insert(c->member->vehicle).second) std::abort(); // an id twice
            ++members[c->member->room];
        }
    for (const auto& [room, count] : members)
        if (count > kLimits.roomSize) std::abort();
    if (members.size() > kLimits.maxRooms || rooms.roomCount() != members.size()) std::abort();
}

} // namespace

// Each step: a client (1 byte), an operation (1 byte: a command of the protocol, another one, or a
// disconnect), a body length (1 byte) and the body. Room ids and vehicles come from the bytes, so joins
// meet each other.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::int16_t kCommands[] = {P::JOIN, P::LEAVE, P::POSE, P::FIRE, P::HIT, P::JOINED, 300};
    // Every refusal is a warning in the log: a run would write little else.
    Engine::Debug::SetMinimumLevel(Engine::LogLevel::Error);
    Host host;
    RoomRelay rooms(host, kLimits);
    std::vector<std::unique_ptr<Client>> clients;
    for (std::size_t i = 0; i < kClients; ++i)
        clients.push_back(std::make_unique<Client>(-1, static_cast<int>(i + 1), "fuzz"));
    std::size_t at = 0;
    while (size - at >= 3) {
        std::unique_ptr<Client>& c = clients[data[at] % kClients];
        const std::size_t op = data[at + 1] % 8;
        const std::size_t length = std::min<std::size_t>(data[at + 2], size - at - 3);
        const std::span<const std::uint8_t> body(data + at + 3, length);
        at += 3 + length;
        if (op == 7) {
            rooms.Disconnected(*c);
            if (c->member) std::abort();
            c = std::make_unique<Client>(-1, c->id, "fuzz");
        } else {
            host.sender = c.get();
            rooms.Handle(*c, kCommands[op], 2, body);
            rooms.Flush(*c);
            if (!c->relay.empty()) std::abort();
        }
        Check(clients, rooms);
    }
    for (auto& c : clients)
        rooms.Disconnected(*c);
    if (rooms.roomCount() != 0) std::abort();
    return 0;
}
