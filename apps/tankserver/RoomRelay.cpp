/*
 * Checks the packets of clients in rooms mode and passes them on between members of the same room.
 * Handle refuses a packet, acts on a join or leave, or appends the packet to the sender's relay
 * buffer, which Flush later shares out to the rest of the room. HandleJoin and Remove keep a
 * client's membership and its pointer in the room's list in step. Flush finds the room through
 * that membership, so it has to run before Remove.
 */
#include "RoomRelay.h"

#include "engine/core/Debug.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>

namespace Game::Server {

namespace P = RoomProtocol;

namespace {
const char* CommandName(std::int16_t cmd) {
    switch (cmd) {
    case P::POSE:
        return "pose";
    case P::FIRE:
        return "fire";
    case P::HIT:
        return "hit";
    case P::LEAVE:
        return "leave";
    default:
        return "packet";
    }
}
} // namespace

// Leaves membership and rooms as they were, so a refused client can try again. It needs no
// membership: the server also calls it for a connection it turns away as full.
void RoomRelay::Refuse(Client& to, std::int16_t cmd, P::Refusal code, const std::string& text) {
    Engine::Debug::LogWarningFormat("tankserver: client {} ({}): cmd {} refused: {}", to.id, to.peer, cmd,
                                    text);
    _host.QueueOwn(to, P::REFUSED, P::EncodeRefused({cmd, code, text}));
}

void RoomRelay::Handle(Client& from, std::int16_t cmd, std::int16_t stamp,
                       std::span<const std::uint8_t> body) {
    if (cmd == P::JOIN) return HandleJoin(from, body);
    const std::size_t size = P::RelayedSize(cmd);
    // A size of 0 marks a command that is not relayed; leave is let through because it has its own
    // branch below.
    if (cmd != P::LEAVE && size == 0) {
        const bool serversOwn = cmd == P::JOINED || cmd == P::REFUSED;
        return Refuse(from, cmd, P::Refusal::UnknownCommand,
                      serversOwn ? fmt::format("cmd {} is sent by the server only", cmd)
                                 : fmt::format("cmd {} is not a command of the room protocol", cmd));
    }
    if (!from.member)
        return Refuse(from, cmd, P::Refusal::NotJoined,
                      fmt::format("a {} before joining a room", CommandName(cmd)));
    if (cmd == P::LEAVE) {
        if (!body.empty())
            return Refuse(from, cmd, P::Refusal::BadBody,
                          fmt::format("a leave has no body, got {} bytes", body.size()));
        Flush(from); // what it sent before leaving still reaches the room it sent it to
        // Copied now, because Remove resets the membership and the confirmation still needs the
        // number.
        const std::uint16_t vehicle = from.member->vehicle;
        Remove(from, P::LeaveReason::Left);
        // Remove tells only those still in the room, so the leaver gets its own confirmation here.
        _host.QueueOwn(from, P::LEAVE, P::EncodeLeave({vehicle, P::LeaveReason::Left}));
        return;
    }
    if (body.size() != size)
        return Refuse(from, cmd, P::Refusal::BadBody,
                      fmt::format("a {} body is {} bytes, got {}", CommandName(cmd), size, body.size()));
    // The sender is who the server says it is, whatever the body claims.
    P::Bytes stamped(body.begin(), body.end());
    // High byte first: vehicle 258 becomes 1, 2. This needs a relayed size of at least two bytes.
    stamped[0] = static_cast<std::uint8_t>(from.member->vehicle >> 8);
    stamped[1] = static_cast<std::uint8_t>(from.member->vehicle);
    // Framed with the sender's stamp, not a recipient's, so the same bytes serve the whole room.
    const P::Bytes framed = _host.Frame(cmd, stamp, std::move(stamped));
    from.relay.insert(from.relay.end(), framed.begin(), framed.end());
}

// Every check comes before the first change, so a refused join leaves no empty room behind.
void RoomRelay::HandleJoin(Client& from, std::span<const std::uint8_t> body) {
    std::string error;
    const auto join = P::DecodeJoin(body, error);
    if (!join) return Refuse(from, P::JOIN, P::Refusal::BadBody, error);
    if (from.member)
        return Refuse(from, P::JOIN, P::Refusal::AlreadyJoined,
                      fmt::format("already in room {} as vehicle {}; leave first", from.member->room,
                                  from.member->vehicle));
    auto it = _rooms.find(join->room);
    if (it == _rooms.end()) {
        // Only a join that would open a new room counts against this limit; existing rooms can
        // still fill up.
        if (_rooms.size() >= _limits.maxRooms)
            return Refuse(from, P::JOIN, P::Refusal::TooManyRooms,
                          fmt::format("{} rooms are open, the most server.maxRooms allows", _rooms.size()));
    } else {
        const auto& members = it->second.members;
        if (members.size() >= _limits.roomSize)
            return Refuse(
                from, P::JOIN, P::Refusal::RoomFull,
                fmt::format("room {} is full ({} members, server.roomSize)", join->room, members.size()));
        // Vehicle numbers are unique within a room only; two rooms may both have a vehicle 7.
        if (std::any_of(members.begin(), members.end(),
                        [&](const Client* c) { return c->member->vehicle == join->vehicle; }))
            return Refuse(from, P::JOIN, P::Refusal::VehicleTaken,
                          fmt::format("vehicle {} is already in room {}", join->vehicle, join->room));
    }
    Room& room = it == _rooms.end() ? _rooms[join->room] : it->second;
    // An atomic copy of the map's size, so roomCount() can be read without touching the map from
    // another thread.
    _roomCount = _rooms.size();
    from.member = Client::Membership{join->room, join->vehicle, join->side, join->model};
    // The newcomer learns who is there, then the others learn of it, all in one round.
    _host.QueueOwn(from, P::JOINED,
                   P::EncodeJoined({join->room, join->vehicle, static_cast<std::uint8_t>(room.members.size()),
                                    static_cast<std::uint8_t>(_limits.roomSize)}));
    for (Client* other : room.members)
        _host.QueueOwn(from, P::JOIN,
                       P::EncodeJoin({other->member->room, other->member->vehicle, other->member->side,
                                      other->member->model}));
    const P::Bytes announce = P::EncodeJoin(*join);
    for (Client* other : room.members)
        _host.QueueOwn(*other, P::JOIN, announce);
    // Added last, so the count sent above leaves the newcomer out and it gets no join about
    // itself: the third to join is told 2, then receives two joins.
    room.members.push_back(&from);
    Engine::Debug::LogFormat("tankserver: client {} joined room {} as vehicle {} ({}, side {})", from.id,
                             join->room, join->vehicle, join->model, join->side);
}

void RoomRelay::Flush(Client& from) {
    if (from.relay.empty()) return;
    const Outbox::Shared shared = std::make_shared<const P::Bytes>(std::move(from.relay));
    // A moved-from vector has no guaranteed content; a fresh one ensures these bytes are not sent
    // again next round.
    from.relay = P::Bytes();
    if (!from.member) return;
    const auto it = _rooms.find(from.member->room);
    if (it == _rooms.end()) return;
    for (Client* other : it->second.members)
        if (other != &from && !other->closing) _host.QueueShared(*other, shared);
}

// Must run before the client is destroyed, since the room holds a plain pointer to it.
void RoomRelay::Disconnected(Client& client) {
    if (!client.member) return;
    Flush(client);
    Remove(client, client.dropped ? P::LeaveReason::Dropped : P::LeaveReason::Disconnected);
}

// The client must be a member: the membership is read unchecked, and both callers test it first.
void RoomRelay::Remove(Client& member, P::LeaveReason reason) {
    const std::uint16_t id = member.member->room;
    const std::uint16_t vehicle = member.member->vehicle;
    member.member.reset();
    const auto it = _rooms.find(id);
    if (it == _rooms.end()) return;
    auto& members = it->second.members;
    members.erase(std::remove(members.begin(), members.end(), &member), members.end());
    Engine::Debug::LogFormat("tankserver: client {} left room {} (vehicle {})", member.id, id, vehicle);
    if (members.empty()) {
        // Frees a place under the room limit. It also destroys the list `members` refers to, so
        // nothing may use that afterwards.
        _rooms.erase(it);
        _roomCount = _rooms.size();
        return;
    }
    // A member that queueing finds not reading is only marked here; it leaves when the server drops it.
    const P::Bytes leave = P::EncodeLeave({vehicle, reason});
    for (Client* other : members)
        _host.QueueOwn(*other, P::LEAVE, leave);
}

} // namespace Game::Server
