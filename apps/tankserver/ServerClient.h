#pragma once

#include "Outbox.h"
#include "PacketReader.h"

#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Game::Server {

// One connection of the server, touched only by its polling thread.
struct Client {
    Client(int socket, int number, std::string peerName)
        : fd(socket), id(number), peer(std::move(peerName)) {}
    ~Client() { ::close(fd); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // True while the client's socket should be read: its reader needs more bytes to go on.
    bool WantsBytes() const { return !closing && !peerDone && !reader.HasPacket(); }
    // `byServer`: the server ends the connection for what the client did (or did not do).
    void Close(std::string why, bool byServer = false) {
        if (closing) return;
        closing = true;
        dropped = byServer;
        reason = std::move(why);
    }

    // What the client joined with in rooms mode; the server's word for its identity from then on.
    struct Membership {
        std::uint16_t room = 0;
        std::uint16_t vehicle = 0;
        std::uint8_t side = 0;
        std::string model;
    };

    int fd;
    int id;
    std::string peer;
    PacketReader reader;
    Outbox outbox;
    std::vector<std::uint8_t> relay; // this round's packets for the other clients, framed once for all
    std::int16_t stamp = 1;
    std::int32_t latency = -1;
    bool peerDone = false; // the client has shut down its side; what it sent is still handled
    bool closing = false;
    bool dropped = false;
    std::string reason;
    std::optional<Membership> member;
};

} // namespace Game::Server
