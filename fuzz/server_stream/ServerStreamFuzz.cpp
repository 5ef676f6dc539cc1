// The game server fed arbitrary byte streams from four clients over socket pairs, driven round by round on
// this thread. The streams mix raw bytes (split anywhere) with whole packets framed from the input (pings,
// pongs, room commands, anything), clients close and come back. Checked throughout:
// - everything the server sends is a stream the client's own assembler reads without error;
// - a pong echoes the clock of a ping that client sent; a relayed packet is one another client sent
//   (its own only when echoing), and never one whose compressed body fails to inflate;
// - rooms stay within their limits, none is empty, members never outnumber clients;
// - once the rounds settle, the server holds exactly the connections still open on this side: none kept
//   after a close, none lost; and all of them gone once every client has closed.
#include "RoomProtocol.h"
#include "TankServer.h"
#include "engine/core/Debug.h"
#include "net/TcpBuffer.h"
#include "net/TcpGameClient.h"

#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace {

namespace P = Game::Server::RoomProtocol;
using Game::Net::KeyModulus;
using Game::Net::TcpBuffer;
using Game::Net::TcpGameClient;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kClients = 4;
constexpr std::size_t kInflateLimit = 64 * 1024;
const KeyModulus kModulus(KeyModulus::DEFAULT);

// (cmd, stamp, body): a packet as a client's assembler hands it out, no body as an empty one.
using Packet = std::tuple<std::int16_t, std::int16_t, Bytes>;

struct Received final : Game::Net::IPacketSink {
    std::vector<Packet> packets;
    void EnqueueEvent(std::int16_t cmd, std::int16_t stamp, Game::Events::NetDataEvent::Body body) override {
        packets.emplace_back(cmd, stamp, body ? std::move(*body) : Bytes());
    }
};

// A memory source for the client's assembler over what arrived and is not read yet.
struct Pending final : Game::Net::ByteSource {
    Bytes bytes;
    std::size_t at = 0;
    std::int64_t Available() override { return static_cast<std::int64_t>(bytes.size() - at); }
    void Read(std::uint8_t* out, std::size_t n) override {
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), n, out);
        at += n;
    }
};

struct Peer {
    int fd = -1;
    // What this side sent, cut into packets by a plain reading of the framing.
    Bytes sent;
    std::size_t parsed = 0;
    std::set<Packet> packets; // that inflate, when compressed
    std::set<Bytes> pingClocks;
    // What came back.
    Received received;
    Pending pending;
    std::unique_ptr<TcpBuffer> assembler;
    std::size_t checked = 0;
};

Bytes Head(std::span<const std::uint8_t> s, std::size_t n) {
    return Bytes(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(std::min(n, s.size())));
}

void ParseSent(Peer& p) {
    while (p.sent.size() - p.parsed >= TcpBuffer::HEAD_SIZE) {
        const std::span<const std::uint8_t> rest(p.sent.data() + p.parsed, p.sent.size() - p.parsed);
        const std::int64_t body = std::max<std::int64_t>(std::int64_t{TcpBuffer::ReadInt32(rest, 0)} - 5, 0);
        if (body > TcpBuffer::MAX_RECEIVE) {
            p.parsed = p.sent.size(); // the server drops the client here: nothing after counts
            return;
        }
        if (static_cast<std::int64_t>(rest.size()) < TcpBuffer::HEAD_SIZE + body) return;
        const std::int16_t cmd = TcpBuffer::ReadInt16(rest, 4);
        const std::int16_t stamp = TcpBuffer::ReadInt16(rest, 6);
        Bytes opened(rest.begin() + TcpBuffer::HEAD_SIZE, rest.begin() + TcpBuffer::HEAD_SIZE + body);
        TcpBuffer::Encrypt(cmd, stamp, static_cast<std::int32_t>(opened.size()), opened.data(), kModulus);
        p.parsed += static_cast<std::size_t>(TcpBuffer::HEAD_SIZE + body);
        bool ok = true;
        if (rest[8] != 0 && !opened.empty()) {
            try {
                opened = TcpBuffer::unCompressData(opened);
            } catch (const std::runtime_error&) {
                ok = false;
            }
        }
        if (cmd == TcpGameClient::NET_PING && opened.size() >= 8) p.pingClocks.insert(Head(opened, 8));
        if (ok) p.packets.emplace(cmd, stamp, std::move(opened));
    }
}

struct Session {
    bool rooms = false;
    bool echo = false;
    std::int64_t now = 1798761600000; // the clock the server reads
    std::unique_ptr<Game::Server::TankServer> server;
    std::array<Peer, kClients> peers;

    explicit Session(std::uint8_t flags) : rooms(flags & 1), echo(flags & 2) {
        Game::Server::TankServerOptions o;
        o.rooms = rooms;
        o.echo = echo;
        o.maxClients = flags & 4 ? 3 : 1000;
        o.maxRooms = 2;
        o.roomSize = 3;
        o.compressAbove = flags & 8 ? 16 : 512;
        o.maxOutboxBytes = 1u << 20;
        o.maxInflatedBytes = kInflateLimit;
        o.modulus = kModulus;
        o.clock = [this] { return now; };
        server = std::make_unique<Game::Server::TankServer>(o);
        for (std::size_t i = 0; i < kClients; ++i)
            Open(i);
    }
    ~Session() {
        for (Peer& p : peers)
            if (p.fd >= 0) ::close(p.fd);
    }

    void Open(std::size_t i) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
        peers[i] = Peer();
        peers[i].fd = pair[0];
        peers[i].assembler = std::make_unique<TcpBuffer>(peers[i].received, kModulus);
        server->Adopt(pair[1], "fuzz");
    }
    void Close(std::size_t i) {
        ::close(peers[i].fd);
        peers[i].fd = -1;
    }

    void Write(std::size_t i, std::span<const std::uint8_t> bytes) {
        Peer& p = peers[i];
        if (p.fd < 0) return;
        const ssize_t n = ::send(p.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return; // full: the server reads it next round, or not at all
        p.sent.insert(p.sent.end(), bytes.begin(), bytes.begin() + n);
        ParseSent(p);
    }

    // Reads what the server sent each client and checks it; true when anything came.
    bool Drain() {
        bool any = false;
        for (std::size_t i = 0; i < kClients; ++i) {
            Peer& p = peers[i];
            if (p.fd < 0) continue;
            std::uint8_t chunk[16384];
            for (;;) {
                const ssize_t n = ::recv(p.fd, chunk, sizeof chunk, 0);
                if (n > 0) {
                    p.pending.bytes.insert(p.pending.bytes.end(), chunk, chunk + n);
                    any = true;
                    continue;
                }
                // The server closed this one (a reset when it left bytes of ours unread): it is gone on
                // this side too.
                if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                    any = true;
                    Close(i);
                }
                break;
            }
            // The client's assembler throws for a stream it cannot read: the server never sends one.
            p.assembler->TryGetSocketData(p.pending);
            for (; p.checked < p.received.packets.size(); ++p.checked)
                Check(i, p.received.packets[p.checked]);
        }
        return any;
    }

    void Check(std::size_t to, const Packet& packet) const {
        const auto& [cmd, stamp, body] = packet;
        if (cmd == TcpGameClient::NET_PONG) {
            if (body.size() != 16 || !peers[to].pingClocks.count(Head(body, 8))) std::abort();
            return;
        }
        if (rooms) {
            if (cmd == P::POSE || cmd == P::FIRE || cmd == P::HIT) {
                if (body.size() != P::RelayedSize(cmd)) std::abort();
            } else if (cmd != P::JOINED && cmd != P::REFUSED && cmd != P::LEAVE && cmd != P::JOIN) {
                std::abort();
            }
            return;
        }
        for (std::size_t from = 0; from < kClients; ++from)
            if ((from != to || echo) && peers[from].packets.count(packet)) return;
        std::abort();
    }

    void CheckRooms() const {
        const std::vector<std::size_t> sizes = server->roomSizes();
        std::size_t members = 0;
        for (std::size_t s : sizes) {
            if (s == 0 || s > 3) std::abort();
            members += s;
        }
        if (sizes.size() > 2 || sizes.size() != server->roomCount() || members > server->clientCount())
            std::abort();
        for (std::int32_t latency : server->latencies())
            if (latency < -1) std::abort();
    }

    std::size_t OpenCount() const {
        std::size_t open = 0;
        for (const Peer& p : peers)
            open += p.fd >= 0 ? 1 : 0;
        return open;
    }

    // Rounds until nothing moves and the server holds exactly the connections open on this side, bounded
    // well past what the input can need (a backlog of packets takes a few rounds of work shares).
    void Settle() {
        int quiet = 0;
        for (int round = 0; round < 256; ++round) {
            server->Poll();
            quiet = Drain() ? 0 : quiet + 1;
            CheckRooms();
            if (quiet >= 3 && server->clientCount() == OpenCount()) return;
        }
        std::abort(); // a session kept after its close, or one lost
    }
};

Bytes Frame(std::int16_t cmd, std::int16_t stamp, std::span<const std::uint8_t> body) {
    Bytes b(body.begin(), body.end());
    return TcpGameClient::TransBytes(cmd, stamp, b, kModulus);
}

Bytes Deflate(const Bytes& bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), Z_DEFAULT_COMPRESSION) !=
        Z_OK)
        std::abort();
    out.resize(size);
    return out;
}

} // namespace

// A flags byte (rooms, echo, a low client limit, a low compression threshold), then steps: an operation
// byte (the client in its low two bits), a length byte and that many bytes. Operations: raw bytes; a
// packet framed from them (a command picked by the first byte, the stamp by the second, the rest the
// body); a round; a close and reopen; a clock step.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Every refusal and drop is a warning in the log: a run would write little else.
    Engine::Debug::SetMinimumLevel(Engine::LogLevel::Error);
    if (size < 1) return 0;
    static const std::int16_t kCommands[] = {TcpGameClient::NET_PING,
                                             TcpGameClient::NET_PONG,
                                             P::JOIN,
                                             P::LEAVE,
                                             P::POSE,
                                             P::FIRE,
                                             P::HIT,
                                             P::JOINED,
                                             300,
                                             0};
    Session s(data[0]);
    std::size_t at = 1;
    while (size - at >= 2) {
        const std::size_t client = data[at] % kClients;
        const std::size_t op = (data[at] / kClients) % 8;
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        const std::span<const std::uint8_t> bytes(data + at + 2, length);
        at += 2 + length;
        switch (op) {
        case 0:
        case 1:
            s.Write(client, bytes);
            break;
        case 2:
        case 3:
            if (bytes.size() >= 2) {
                Bytes body(bytes.begin() + 2, bytes.end());
                const bool compressed = bytes[0] >= 128; // deflated, as a server sends a long body
                if (compressed) body = Deflate(body);
                const std::int16_t cmd = kCommands[bytes[0] % std::size(kCommands)];
                Bytes packet = Frame(cmd, static_cast<std::int16_t>(bytes[1]), body);
                packet[8] = compressed ? 1 : 0;
                s.Write(client, packet);
            }
            break;
        case 4:
        case 5:
            s.server->Poll();
            s.Drain();
            s.CheckRooms();
            break;
        case 6:
            if (s.peers[client].fd >= 0) {
                s.Close(client);
                s.Settle();
            } else {
                s.Open(client);
            }
            break;
        default:
            for (std::uint8_t b : bytes)
                s.now = static_cast<std::int64_t>(static_cast<std::uint64_t>(s.now) * 31 + b);
            break;
        }
    }
    s.Settle();
    for (std::size_t i = 0; i < kClients; ++i)
        if (s.peers[i].fd >= 0) s.Close(i);
    s.Settle();
    if (s.server->clientCount() != 0 || s.server->roomCount() != 0) std::abort();
    return 0;
}
