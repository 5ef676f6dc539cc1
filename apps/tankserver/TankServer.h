#pragma once

#include "net/KeyModulus.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Game::Server {

struct TankServerOptions {
    static constexpr const char* MAX_OUTBOX_SETTING = "server.maxOutboxBytes";
    static constexpr const char* MAX_INFLATED_SETTING = "server.maxInflatedBytes";
    static constexpr const char* MAX_CLIENTS_SETTING = "server.maxClients";
    static constexpr const char* MAX_ROOMS_SETTING = "server.maxRooms";
    static constexpr const char* ROOM_SIZE_SETTING = "server.roomSize";

    // The defaults with the settings applied: net.keyModulus and the server.* settings above. Throws
    // std::invalid_argument naming the setting for a value out of range.
    static TankServerOptions FromSettings();

    std::string bind = "127.0.0.1";
    std::uint16_t port = 0; // 0: an ephemeral port, see TankServer::port()
    // A client alone on the server gets its own packets back.
    bool echo = false;
    // Rooms mode: clients join rooms and only the room protocol is relayed, within a room (RoomProtocol.h).
    bool rooms = false;
    // Connections past this many are told so (in rooms mode) and closed.
    std::size_t maxClients = 1000;
    // Rooms open at once, and members of one room, in rooms mode.
    std::size_t maxRooms = 100;
    std::size_t roomSize = 16;
    // Bodies longer than this go out zlib-compressed.
    std::size_t compressAbove = 512;
    // A connection with more than this waiting to be sent (it does not read) is dropped.
    std::size_t maxOutboxBytes = 4u << 20;
    // A compressed body a client sends may inflate to this much; past it the client is dropped.
    std::size_t maxInflatedBytes = 1u << 20;
    Net::KeyModulus modulus = Net::KeyModulus(Net::KeyModulus::DEFAULT);
    // Milliseconds since 1970 (GameUtil::GetTime when empty).
    std::function<std::int64_t()> clock;
};

// A small reference server for the game protocol: it answers pings with pongs, measures each client's
// latency from the client's pong, and relays every other packet to the other clients (in rooms mode, the
// room protocol's packets to the other members of the sender's room). One thread polls
// the listening socket and every client; each client gets a bounded share of each round's work.
class TankServer {
public:
    explicit TankServer(TankServerOptions options);
    ~TankServer();
    TankServer(const TankServer&) = delete;
    TankServer& operator=(const TankServer&) = delete;

    // Binds, listens and starts the polling thread. Throws std::runtime_error naming the address on failure;
    // the messages carry no program name, the program puts its own in front.
    void Start();
    // Closes every connection and ends the thread. Also done by the destructor.
    void Stop();

    // Driving the server from the calling thread instead (tests, fuzzing), never after Start: Adopt serves
    // a connected stream socket as if it had been accepted (the server closes it), and Poll runs one round
    // of the loop without waiting. Both throw std::logic_error once the server runs its own thread.
    void Adopt(int fd, std::string peer);
    void Poll();
    // Members of each open room, in no order (rooms mode). Only while driven by Poll.
    std::vector<std::size_t> roomSizes() const;

    std::uint16_t port() const { return _port; }
    std::size_t clientCount() const;
    // Connections accepted since the server was made, dropped ones included.
    std::size_t acceptedCount() const;
    // Rooms with at least one member (rooms mode).
    std::size_t roomCount() const;
    // Each connected client's latency in ms from its last pong, -1 before the first; in connection order.
    std::vector<std::int32_t> latencies() const;

    // The server's side of the framing: header, compression above the threshold, scrambling.
    std::vector<std::uint8_t> Frame(std::int16_t cmd, std::int16_t stamp,
                                    std::vector<std::uint8_t> body) const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    std::uint16_t _port = 0;
};

} // namespace Game::Server
