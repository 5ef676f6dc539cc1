#include "TankServer.h"

#include "Outbox.h"
#include "PacketReader.h"
#include "RoomRelay.h"
#include "ServerClient.h"

#include "engine/core/Debug.h"
#include "net/ManualResetEvent.h"
#include "net/TcpBuffer.h"
#include "net/TcpGameClient.h"
#include "util/GameUtil.h"

#include <fmt/format.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>
#include <mutex>
#include <stdexcept>

namespace Game::Server {

using Net::TcpBuffer;
using Net::TcpGameClient;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

namespace {

// Each round reads at most this much from one client, and stops handling its packets once their work
// (bytes on the wire, inflated and compressed) passes kRoundWork: one client never holds up the others
// for long, and what it sends beyond that waits in its own socket.
constexpr std::size_t kRoundRead = 64 * 1024;
constexpr std::size_t kRoundWork = 256 * 1024;
// What handling one packet costs besides its bytes, in the same unit: a flood of small packets is work too.
constexpr std::size_t kPacketWork = 1024;
// Relay buffers kept for reuse (each at most a round's size); beyond them a round's buffer is freed once
// sent.
constexpr std::size_t kRelaySpares = 16;
// Out of descriptors, accepting pauses this long at first, twice as long after each new failure.
constexpr auto kFirstAcceptPause = std::chrono::milliseconds(100);
constexpr auto kLongestAcceptPause = std::chrono::milliseconds(1000);

std::int64_t ReadBigEndian64(const Bytes& body, std::size_t offset) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < 8; ++i)
        v = (v << 8) | body[offset + i];
    return static_cast<std::int64_t>(v);
}

void WriteBigEndian64(std::uint8_t* out, std::int64_t value) {
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (56 - 8 * i));
}

std::string PeerName(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return fmt::format("{}:{}", text, ntohs(address.sin_port));
}

// Errors that leave the pending connection in the queue: retrying at once would fail the same way.
bool OutOfResources(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

} // namespace

struct TankServer::Impl final : RoomRelay::Host {
    explicit Impl(TankServerOptions o)
        : options(std::move(o)), rooms(*this, RoomRelay::Limits{options.maxRooms, options.roomSize}) {}

    // The clock option, when set, replaces the system time, and Handle calls it on the server
    // thread.
    std::int64_t Now() const { return options.clock ? options.clock() : GameUtil::GetTime(); }

    void Run();
    // One pass of the loop: poll (without waiting when `now`), read, handle, write, drop. False when the
    // loop ends (stop asked, or poll failed).
    bool Round(bool now);
    // `listening`: the listener is in this round's poll.
    int PollTimeout(bool work, bool listening) const;
    void Accept();
    // A new connection on `fd`, refused when the server is full.
    void Admit(int fd, std::string peer);
    void Receive(Client& client);
    // Handles the client's packets within its share of the round; `alone`: no other client is open.
    void Process(Client& client, bool alone);
    void Handle(Client& from, const PacketReader::Packet& packet, bool alone, std::size_t& work);
    void HandlePing(Client& from, const Bytes& body);
    void HandlePong(Client& from, const Bytes& body);
    void FlushRelay(Client& from);
    void Queue(Client& to, std::span<const std::uint8_t> bytes);
    void Queue(Client& to, const Outbox::Shared& bytes);
    bool Room(Client& to, std::size_t more);
    void WriteTo(Client& client);
    void Drop(std::list<std::unique_ptr<Client>>::iterator it);
    // The body descrambled and, when flagged, inflated within the limit, into `body`.
    void Open(const PacketReader::Packet& packet, Bytes& body);

    Bytes Frame(std::int16_t cmd, std::int16_t stamp, Bytes body) const override;
    void QueueShared(Client& to, const Outbox::Shared& bytes) override { Queue(to, bytes); }
    void QueueOwn(Client& to, std::int16_t cmd, const Bytes& body) override;

    TankServerOptions options;
    RoomRelay rooms; // used in rooms mode only
    int listener = -1;
    // Its descriptor is part of the poll set, so setting it wakes a poll that has no timeout.
    Net::ManualResetEvent stop;
    std::thread thread;
    // Also held when a latency is written. The server thread reads the list without it, being the
    // only one to change the list while it runs.
    mutable std::mutex mutex; // the client list and the id counter, for the accessors
    int nextId = 1;
    std::list<std::unique_ptr<Client>> clients;

    // Out of descriptors: the listener is left out of the poll until `acceptResume`.
    bool acceptStalled = false;
    std::size_t failedAccepts = 0;
    Clock::duration acceptPause = kFirstAcceptPause;
    Clock::time_point acceptResume;

    std::vector<pollfd> fds;
    std::vector<Client*> order;
    bool work = false; // some client holds whole packets that its share of the last round left

    std::vector<std::shared_ptr<Bytes>> relaySpares; // relay buffers, reused once no outbox holds them
    Bytes scratch;                                   // inflated bodies, kept between packets
    Bytes opened;                                    // descrambled bodies
};

TankServer::TankServer(TankServerOptions options) : _impl(std::make_unique<Impl>(std::move(options))) {}

// The thread uses Impl, so it has to be joined before Impl is destroyed.
TankServer::~TankServer() {
    Stop();
}

void TankServer::Start() {
    Impl& s = *_impl;
    if (s.thread.joinable()) throw std::logic_error("TankServer.Start: already started");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(s.options.port);
    if (::inet_pton(AF_INET, s.options.bind.c_str(), &address.sin_addr) != 1)
        throw std::runtime_error(fmt::format("bind address '{}' is not an IPv4 address", s.options.bind));
    s.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s.listener < 0) throw std::runtime_error(fmt::format("socket: {}", std::strerror(errno)));
    const int yes = 1;
    ::setsockopt(s.listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(s.listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(s.listener, 64) != 0) {
        const std::string reason = std::strerror(errno);
        ::close(s.listener);
        s.listener = -1;
        throw std::runtime_error(
            fmt::format("cannot listen on {}:{}: {}", s.options.bind, s.options.port, reason));
    }
    socklen_t length = sizeof address;
    ::getsockname(s.listener, reinterpret_cast<sockaddr*>(&address), &length);
    _port = ntohs(address.sin_port);
    Engine::Debug::LogFormat("tankserver: listening on {}:{}", s.options.bind, _port);
    s.thread = std::thread([&s] { s.Run(); });
}

void TankServer::Stop() {
    Impl& s = *_impl;
    if (!s.thread.joinable()) return;
    s.stop.Set();
    s.thread.join();
    s.rooms.Clear(); // its members go with the clients, without leaves
    {
        std::lock_guard lock(s.mutex);
        s.clients.clear();
    }
    ::close(s.listener);
    s.listener = -1;
    s.stop.Reset();
    Engine::Debug::Log("tankserver: stopped");
}

void TankServer::Adopt(int fd, std::string peer) {
    if (_impl->thread.joinable()) throw std::logic_error("TankServer.Adopt: the server runs its own thread");
    _impl->Admit(fd, std::move(peer));
}

void TankServer::Poll() {
    if (_impl->thread.joinable()) throw std::logic_error("TankServer.Poll: the server runs its own thread");
    _impl->Round(true);
}

std::vector<std::size_t> TankServer::roomSizes() const {
    if (_impl->thread.joinable())
        throw std::logic_error("TankServer.roomSizes: the server runs its own thread");
    return _impl->rooms.roomSizes();
}

std::size_t TankServer::clientCount() const {
    std::lock_guard lock(_impl->mutex);
    return _impl->clients.size();
}

// Ids start at 1 and are not reused, so after three accepts nextId is 4 and the count is 3,
// whoever has left since.
std::size_t TankServer::acceptedCount() const {
    std::lock_guard lock(_impl->mutex);
    return static_cast<std::size_t>(_impl->nextId - 1);
}

std::size_t TankServer::roomCount() const {
    return _impl->rooms.roomCount();
}

// One value per connected client in the order of acceptance, with -1 for those that have sent no
// valid pong.
std::vector<std::int32_t> TankServer::latencies() const {
    std::lock_guard lock(_impl->mutex);
    std::vector<std::int32_t> out;
    for (const auto& c : _impl->clients)
        out.push_back(c->latency);
    return out;
}

Bytes TankServer::Frame(std::int16_t cmd, std::int16_t stamp, Bytes body) const {
    return _impl->Frame(cmd, stamp, std::move(body));
}

Bytes TankServer::Impl::Frame(std::int16_t cmd, std::int16_t stamp, Bytes body) const {
    bool compressed = false;
    if (body.size() > options.compressAbove) {
        // Compressed first, then scrambled with the compressed length. An incompressible body near the
        // limit stays plain: compressed, it would no longer fit a client's receive buffer.
        uLongf size = compressBound(static_cast<uLong>(body.size()));
        Bytes packed(size);
        if (compress2(packed.data(), &size, body.data(), static_cast<uLong>(body.size()),
                      Z_DEFAULT_COMPRESSION) == Z_OK &&
            size <= static_cast<uLongf>(TcpBuffer::MAX_RECEIVE)) {
            packed.resize(size);
            body = std::move(packed);
            compressed = true;
        }
    }
    Bytes packet = TcpGameClient::TransBytes(cmd, stamp, body, options.modulus);
    packet[8] = compressed ? 1 : 0;
    return packet;
}

void TankServer::Impl::Run() {
    ::pthread_setname_np(::pthread_self(), "tank-server");
    while (!stop.IsSet() && Round(false)) {
    }
}

bool TankServer::Impl::Round(bool now) {
    fds.clear();
    order.clear();
    fds.push_back({stop.fd(), POLLIN, 0});
    const bool listening = listener >= 0 && (!acceptStalled || Clock::now() >= acceptResume);
    fds.push_back({listening ? listener : -1, POLLIN, 0});
    for (auto& c : clients) {
        const short events =
            static_cast<short>((c->WantsBytes() ? POLLIN : 0) | (c->outbox.empty() ? 0 : POLLOUT));
        fds.push_back({c->fd, events, 0});
        order.push_back(c.get());
    }
    if (::poll(fds.data(), fds.size(), now ? 0 : PollTimeout(work, listening)) < 0) {
        if (errno == EINTR) return true;
        Engine::Debug::LogErrorFormat("tankserver: poll failed: {}", std::strerror(errno));
        return false;
    }
    if (fds[0].revents) return false;
    if (fds[1].revents & POLLIN) Accept();
    for (std::size_t i = 0; i < order.size(); ++i) {
        Client& c = *order[i];
        const short events = fds[i + 2].revents;
        if (events & (POLLERR | POLLNVAL)) c.Close("socket error");
        if (events & (POLLIN | POLLHUP)) Receive(c);
    }
    // Each client's packets in turn, each within its share; then what that queued goes out at once
    // where the sockets take it.
    work = false;
    std::size_t open = 0;
    for (const auto& c : clients)
        open += c->closing ? 0 : 1;
    for (auto& c : clients) {
        Process(*c, open <= 1);
        work = work || (!c->closing && c->reader.HasPacket());
    }
    for (auto it = clients.begin(); it != clients.end();) {
        auto next = std::next(it);
        Client& c = **it;
        if (!c.closing && !c.outbox.empty()) WriteTo(c);
        if (c.closing) Drop(it);
        it = next;
    }
    // A drop may have queued leaves that found another member not reading: it goes next round, at once.
    for (const auto& c : clients)
        work = work || c->closing;
    return true;
}

int TankServer::Impl::PollTimeout(bool work, bool listening) const {
    if (work) return 0;
    // While the listener is polled, a waiting connection wakes the loop by itself.
    if (listening) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(acceptResume - Clock::now()).count();
    return static_cast<int>(std::max<std::int64_t>(left, 0));
}

void TankServer::Impl::Accept() {
    for (;;) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        const int fd =
            ::accept4(listener, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK) {
                // Every waiting connection is in: a stall, if there was one, is over.
                if (acceptStalled)
                    Engine::Debug::LogFormat("tankserver: accepting again; {} accept attempts had failed",
                                             failedAccepts);
                acceptStalled = false;
                failedAccepts = 0;
                acceptPause = kFirstAcceptPause;
                return;
            }
            // A connection that failed before it was taken is gone from the queue; the next one may do.
            if (error == EINTR || error == ECONNABORTED || error == EPROTO || error == EPERM) continue;
            // Out of descriptors (or memory): the connection stays queued and the listener stays readable,
            // so wait, once per stall in the log, and go on serving the clients already in.
            if (!acceptStalled)
                Engine::Debug::LogErrorFormat(
                    "tankserver: accept failed: {}; {} clients served, new connections "
                    "wait until accepting works again",
                    std::strerror(error), clients.size());
            acceptStalled = true;
            ++failedAccepts;
            acceptResume = Clock::now() + acceptPause;
            acceptPause = std::min<Clock::duration>(2 * acceptPause, kLongestAcceptPause);
            if (!OutOfResources(error)) acceptPause = kLongestAcceptPause;
            return;
        }
        // Pongs and relays go out as soon as a round queues them; the outbox already gathers small writes.
        const int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        Admit(fd, PeerName(address));
    }
}

void TankServer::Impl::Admit(int fd, std::string peer) {
    auto client = std::make_unique<Client>(fd, 0, std::move(peer));
    std::size_t open = 0;
    for (const auto& c : clients)
        open += c->closing ? 0 : 1;
    {
        std::lock_guard lock(mutex);
        client->id = nextId++;
        clients.push_back(std::move(client));
    }
    Client& added = *clients.back(); // only this thread changes the list
    Engine::Debug::LogFormat("tankserver: client {} connected from {}", added.id, added.peer);
    if (open >= options.maxClients) {
        // Told why (in rooms mode), then closed at the end of this round, before it is served.
        const std::string why = fmt::format("{} clients are connected, the most {} allows", open,
                                            TankServerOptions::MAX_CLIENTS_SETTING);
        if (options.rooms)
            rooms.Refuse(added, 0, RoomProtocol::Refusal::ServerFull, why); // logs it too
        else
            Engine::Debug::LogWarningFormat("tankserver: client {} ({}) refused: {}", added.id, added.peer,
                                            why);
        WriteTo(added);
        added.Close("server full", true);
    }
}

void TankServer::Impl::Receive(Client& client) {
    if (!client.WantsBytes()) return;
    std::uint8_t chunk[kRoundRead];
    for (;;) {
        const ssize_t got = ::recv(client.fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got > 0) {
            client.reader.Append({chunk, static_cast<std::size_t>(got)});
            return;
        }
        if (got == 0) {
            client.peerDone = true;
            return;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            Engine::Debug::LogWarningFormat("tankserver: client {}: receive failed: {}", client.id,
                                            std::strerror(errno));
            client.Close("receive failed");
        }
        return;
    }
}

void TankServer::Impl::Process(Client& client, bool alone) {
    if (client.closing) return;
    // Relayed packets mostly pass as they came: room for what was read, so the round's relay buffer is one
    // allocation and not a chain of growths.
    if (!options.rooms && !alone && client.relay.capacity() == 0)
        client.relay.reserve(std::min(client.reader.buffered(), kRoundRead + kRoundWork));
    std::size_t work = 0;
    try {
        while (!client.closing && work < kRoundWork) {
            const auto packet = client.reader.Next();
            if (!packet) break;
            work += packet->wire.size() + kPacketWork;
            Handle(client, *packet, alone, work);
        }
    } catch (const std::exception& e) {
        Engine::Debug::LogErrorFormat("tankserver: client {} ({}): protocol error: {}", client.id,
                                      client.peer, e.what());
        client.Close("protocol error", true);
    }
    if (options.rooms)
        rooms.Flush(client);
    else
        FlushRelay(client);
    if (client.peerDone && !client.reader.HasPacket()) client.Close("closed");
}

void TankServer::Impl::Open(const PacketReader::Packet& packet, Bytes& body) {
    opened.assign(packet.body.begin(), packet.body.end());
    TcpBuffer::Encrypt(packet.cmd, packet.stamp, static_cast<std::int32_t>(opened.size()), opened.data(),
                       options.modulus);
    if (!packet.compressed || opened.empty()) {
        if (&body != &opened) body = opened;
        return;
    }
    try {
        Inflate(opened, options.maxInflatedBytes, body);
    } catch (const InflateLimitError& e) {
        throw std::runtime_error(fmt::format("cmd={} stamp={}: {} (setting {})", packet.cmd, packet.stamp,
                                             e.what(), TankServerOptions::MAX_INFLATED_SETTING));
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(fmt::format("cmd={} stamp={}: {}", packet.cmd, packet.stamp, e.what()));
    }
}

void TankServer::Impl::Handle(Client& from, const PacketReader::Packet& packet, bool alone,
                              std::size_t& work) {
    if (packet.cmd == TcpGameClient::NET_PING || packet.cmd == TcpGameClient::NET_PONG) {
        Open(packet, scratch);
        work += scratch.size();
        if (packet.cmd == TcpGameClient::NET_PING)
            HandlePing(from, scratch);
        else
            HandlePong(from, scratch);
        return;
    }
    if (options.rooms) {
        Open(packet, scratch);
        work += scratch.size();
        rooms.Handle(from, packet.cmd, packet.stamp, scratch);
        return;
    }
    if (alone && !options.echo) return;
    // The packet goes on with its own cmd and stamp, so the bytes are the same for every recipient: as
    // they came when that is what framing would give (compressed ones only once they inflate within the
    // limit), else framed here, once.
    std::span<const std::uint8_t> bytes = packet.wire;
    Bytes framed;
    if (packet.compressed && !packet.body.empty()) {
        Open(packet, scratch);
        work += scratch.size();
    } else if (packet.length < 5 || packet.body.size() > options.compressAbove) {
        Open(packet, opened);
        work += opened.size();
        framed = Frame(packet.cmd, packet.stamp, opened);
        bytes = framed;
    }
    if (alone)
        Queue(from, bytes); // echoed in order with the pongs
    else
        from.relay.insert(from.relay.end(), bytes.begin(), bytes.end());
}

void TankServer::Impl::HandlePing(Client& from, const Bytes& body) {
    if (body.size() < 8) {
        Engine::Debug::LogWarningFormat("tankserver: client {}: ping of {} bytes", from.id, body.size());
        return;
    }
    // Framed in place: the answer to every ping costs no allocation of its own.
    from.stamp = static_cast<std::int16_t>(static_cast<std::uint16_t>(from.stamp) + 1);
    std::array<std::uint8_t, 25> pong{0, 0, 0, 21};
    pong[4] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(TcpGameClient::NET_PONG) >> 8);
    pong[5] = static_cast<std::uint8_t>(TcpGameClient::NET_PONG);
    pong[6] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(from.stamp) >> 8);
    pong[7] = static_cast<std::uint8_t>(from.stamp);
    WriteBigEndian64(pong.data() + 9, ReadBigEndian64(body, 0));
    WriteBigEndian64(pong.data() + 17, Now());
    TcpBuffer::Encrypt(TcpGameClient::NET_PONG, from.stamp, 16, pong.data() + 9, options.modulus);
    Queue(from, pong);
}

void TankServer::Impl::HandlePong(Client& from, const Bytes& body) {
    if (body.size() < 16) {
        Engine::Debug::LogWarningFormat("tankserver: client {}: pong of {} bytes", from.id, body.size());
        return;
    }
    const std::int64_t echoed = ReadBigEndian64(body, 8);
    // The client echoes any clock: the difference wraps rather than overflows.
    const auto elapsed =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(Now()) - static_cast<std::uint64_t>(echoed));
    const auto latency = static_cast<std::int32_t>(elapsed / 2);
    std::lock_guard lock(mutex);
    from.latency = latency < 0 ? 0 : latency;
}

void TankServer::Impl::FlushRelay(Client& from) {
    if (from.relay.empty()) return;
    // The round's bytes trade places with a spare buffer that every outbox has let go of: a steady relay
    // allocates nothing per round, and the client's relay buffer keeps a capacity for the next.
    std::shared_ptr<Bytes> buffer;
    for (const auto& spare : relaySpares)
        if (spare.use_count() == 1) {
            // One unusually large round does not stay held for good.
            if (spare->capacity() > kRoundRead + kRoundWork) Bytes().swap(*spare);
            buffer = spare;
            break;
        }
    if (!buffer) {
        buffer = std::make_shared<Bytes>();
        if (relaySpares.size() < kRelaySpares) relaySpares.push_back(buffer);
    }
    buffer->clear();
    buffer->swap(from.relay);
    const Outbox::Shared shared = std::move(buffer);
    for (auto& c : clients)
        if (c.get() != &from && !c->closing) Queue(*c, shared);
}

void TankServer::Impl::QueueOwn(Client& to, std::int16_t cmd, const Bytes& body) {
    to.stamp = static_cast<std::int16_t>(static_cast<std::uint16_t>(to.stamp) + 1);
    Queue(to, Frame(cmd, to.stamp, body));
}

void TankServer::Impl::Queue(Client& to, std::span<const std::uint8_t> bytes) {
    if (Room(to, bytes.size())) to.outbox.Append(bytes);
}

void TankServer::Impl::Queue(Client& to, const Outbox::Shared& bytes) {
    if (Room(to, bytes->size())) to.outbox.Push(bytes);
}

bool TankServer::Impl::Room(Client& to, std::size_t more) {
    if (to.closing) return false;
    if (to.outbox.size() + more <= options.maxOutboxBytes) return true;
    WriteTo(to); // what the socket takes now no longer counts
    if (to.closing) return false;
    if (to.outbox.size() + more <= options.maxOutboxBytes) return true;
    Engine::Debug::LogWarningFormat(
        "tankserver: client {} ({}) dropped: it is not reading; {} bytes would wait to "
        "be sent, more than {} ({})",
        to.id, to.peer, to.outbox.size() + more, options.maxOutboxBytes,
        TankServerOptions::MAX_OUTBOX_SETTING);
    to.Close("not reading", true);
    return false;
}

void TankServer::Impl::WriteTo(Client& client) {
    if (client.outbox.SendTo(client.fd) != Outbox::Sent::Failed) return;
    Engine::Debug::LogWarningFormat("tankserver: client {}: send failed: {}", client.id,
                                    std::strerror(errno));
    client.Close("send failed");
}

void TankServer::Impl::Drop(std::list<std::unique_ptr<Client>>::iterator it) {
    Engine::Debug::LogFormat("tankserver: client {} disconnected ({})", (*it)->id, (*it)->reason);
    rooms.Disconnected(**it);
    {
        std::lock_guard lock(mutex);
        clients.erase(it);
    }
    // A descriptor is free again: a stalled accept may go on now.
    if (acceptStalled) acceptResume = Clock::now();
}

} // namespace Game::Server
