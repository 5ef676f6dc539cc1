/*
 * Runs a small TCP relay on one background thread. The thread polls a stop event, the listening
 * socket and the clients; received bytes go through each client's assembler, and the finished
 * packets are answered if they are pings, measured if they are pongs, and otherwise passed to the
 * other clients. Replies gather in a per-client outbox that is sent as the socket allows. Only
 * that thread changes the client list while it runs, and it does so under a mutex that the public
 * accessors also take. Start and Stop bracket the thread's life.
 */
#include "TankServer.h"

#include "engine/core/Debug.h"
#include "net/ManualResetEvent.h"
#include "net/SocketSource.h"
#include "net/TcpBuffer.h"
#include "net/TcpGameClient.h"
#include "util/GameUtil.h"

#include <fmt/format.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <list>
#include <mutex>
#include <stdexcept>

namespace Game::Server {

using Net::TcpBuffer;
using Net::TcpGameClient;

namespace {

// The caller must have checked that eight bytes follow offset; Handle does so for pings and pongs.
// The value is built unsigned so the shifts never touch a sign bit: six zero bytes, then 1 and 2,
// give 258.
std::int64_t ReadBigEndian64(const std::vector<std::uint8_t>& body, std::size_t offset) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < 8; ++i)
        v = (v << 8) | body[offset + i];
    return static_cast<std::int64_t>(v);
}

// Appends the most significant byte first, the inverse of ReadBigEndian64: 258 becomes six zero
// bytes, then 1 and 2.
void WriteBigEndian64(std::vector<std::uint8_t>& out, std::int64_t value) {
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> shift));
}

std::string PeerName(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return fmt::format("{}:{}", text, ntohs(address.sin_port));
}

// A complete packet on its way from a client's assembler to Handle.
struct Packet {
    std::int16_t cmd;
    std::int16_t stamp;
    std::vector<std::uint8_t> body;
};

// One connection, owning its socket: destroying the object closes it. The assembler is built with
// this object as its sink and Run keeps raw pointers for a round, so a Client must stay at one
// address; the list therefore holds it through unique_ptr.
struct Client : Net::IPacketSink {
    Client(int socket, int number, std::string peerName, const Net::KeyModulus& modulus)
        : fd(socket), id(number), peer(std::move(peerName)), assembler(*this, modulus) {}
    ~Client() override { ::close(fd); }

    // Only collects the packet; ReadFrom hands the collected ones to Handle after the assembler
    // has returned. A null body becomes an empty one.
    void EnqueueEvent(std::int16_t cmd, std::int16_t stamp, Events::NetDataEvent::Body body) override {
        received.push_back({cmd, stamp, body ? std::move(*body) : std::vector<std::uint8_t>()});
    }

    int fd;
    int id;
    std::string peer;
    Net::MemorySource inbox;
    TcpBuffer assembler;
    std::vector<Packet> received;
    // Framed bytes the socket has not taken yet. While it is not empty, Run also polls the client
    // for POLLOUT.
    std::vector<std::uint8_t> outbox;
    // Stamp of the last pong sent. It is raised before use, so the first pong carries 2.
    std::int16_t stamp = 1;
    // Half the last measured round trip, in the clock's units; -1 until a valid pong arrives.
    std::int32_t latency = -1;
    // Set when reading or writing finds the connection finished. The client is only marked, and
    // Run removes it at the end of the round, when no pointer to it is in use any more.
    bool closing = false;
};

} // namespace

struct TankServer::Impl {
    explicit Impl(TankServerOptions o) : options(std::move(o)) {}

    // The clock option, when set, replaces the system time, and Handle calls it on the server
    // thread.
    std::int64_t Now() const { return options.clock ? options.clock() : GameUtil::GetTime(); }

    void Run();
    void Accept();
    void ReadFrom(Client& client);
    void Handle(Client& from, Packet& packet);
    void Queue(Client& to, std::int16_t cmd, std::int16_t stamp, std::vector<std::uint8_t> body);
    void WriteTo(Client& client);
    void Drop(std::list<std::unique_ptr<Client>>::iterator it, const std::string& why);

    std::vector<std::uint8_t> Frame(std::int16_t cmd, std::int16_t stamp,
                                    std::vector<std::uint8_t> body) const;

    TankServerOptions options;
    int listener = -1;
    // Its descriptor is part of the poll set, so setting it wakes a poll that has no timeout.
    Net::ManualResetEvent stop;
    std::thread thread;
    // Also held when a latency is written. The server thread reads the list without it, being the
    // only one to change the list while it runs.
    mutable std::mutex mutex; // the client list and the id counter, for the accessors
    int nextId = 1;
    std::list<std::unique_ptr<Client>> clients;
};

TankServer::TankServer(TankServerOptions options) : _impl(std::make_unique<Impl>(std::move(options))) {}

// The thread uses Impl, so it has to be joined before Impl is destroyed.
TankServer::~TankServer() {
    Stop();
}

// Throws if already started. A failed bind or listen closes the socket again and leaves no thread,
// so Start can be called anew.
void TankServer::Start() {
    Impl& s = *_impl;
    if (s.thread.joinable()) throw std::logic_error("TankServer.Start: already started");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(s.options.port);
    if (::inet_pton(AF_INET, s.options.bind.c_str(), &address.sin_addr) != 1)
        throw std::runtime_error(
            fmt::format("tankserver: bind address '{}' is not an IPv4 address", s.options.bind));
    // Non-blocking, because Accept calls accept4 until nothing is pending and must not hang on the
    // last call.
    s.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s.listener < 0) throw std::runtime_error(fmt::format("tankserver: socket: {}", std::strerror(errno)));
    // Lets a restarted server bind its port again while connections of the previous run are still
    // in TIME_WAIT.
    const int yes = 1;
    ::setsockopt(s.listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(s.listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(s.listener, 64) != 0) {
        // Copied before close, which may change errno.
        const std::string reason = std::strerror(errno);
        ::close(s.listener);
        s.listener = -1;
        throw std::runtime_error(
            fmt::format("tankserver: cannot listen on {}:{}: {}", s.options.bind, s.options.port, reason));
    }
    // With port 0 the system picks a free port; reading the address back gives the real one for
    // _port and the log.
    socklen_t length = sizeof address;
    ::getsockname(s.listener, reinterpret_cast<sockaddr*>(&address), &length);
    _port = ntohs(address.sin_port);
    Engine::Debug::LogFormat("tankserver: listening on {}:{}", s.options.bind, _port);
    // The reference stays valid because Impl is on the heap and Stop joins the thread before it
    // goes away.
    s.thread = std::thread([&s] { s.Run(); });
}

// Does nothing when no thread was started. The order matters: the thread is woken and joined
// first, and only then are the clients and the listener closed, since the loop uses both.
void TankServer::Stop() {
    Impl& s = *_impl;
    if (!s.thread.joinable()) return;
    s.stop.Set();
    s.thread.join();
    {
        std::lock_guard lock(s.mutex);
        s.clients.clear();
    }
    ::close(s.listener);
    s.listener = -1;
    // Cleared so that a later Start does not end at once. The id counter is not reset, so
    // acceptedCount goes on across restarts.
    s.stop.Reset();
    Engine::Debug::Log("tankserver: stopped");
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

// One value per connected client in the order of acceptance, with -1 for those that have sent no
// valid pong.
std::vector<std::int32_t> TankServer::latencies() const {
    std::lock_guard lock(_impl->mutex);
    std::vector<std::int32_t> out;
    for (const auto& c : _impl->clients)
        out.push_back(c->latency);
    return out;
}

std::vector<std::uint8_t> TankServer::Frame(std::int16_t cmd, std::int16_t stamp,
                                            std::vector<std::uint8_t> body) const {
    return _impl->Frame(cmd, stamp, std::move(body));
}

// Builds the bytes of one packet. Only a body larger than compressAbove is compressed; if zlib
// reports an error, the plain body is sent and the flag stays 0.
std::vector<std::uint8_t> TankServer::Impl::Frame(std::int16_t cmd, std::int16_t stamp,
                                                  std::vector<std::uint8_t> body) const {
    bool compressed = false;
    if (body.size() > options.compressAbove) {
        // Compressed first, then scrambled with the compressed length.
        uLongf size = compressBound(static_cast<uLong>(body.size()));
        std::vector<std::uint8_t> packed(size);
        if (compress2(packed.data(), &size, body.data(), static_cast<uLong>(body.size()),
                      Z_DEFAULT_COMPRESSION) == Z_OK) {
            // compressBound gave the worst case; compress2 has put the real length in size.
            packed.resize(size);
            body = std::move(packed);
            compressed = true;
        }
    }
    std::vector<std::uint8_t> packet = TcpGameClient::TransBytes(cmd, stamp, body, options.modulus);
    // The compression flag is byte 8 of the packet. TransBytes is not told about the compression,
    // so the flag is set afterwards.
    packet[8] = compressed ? 1 : 0;
    return packet;
}

// The thread's loop. Each round rebuilds the poll set, waits, accepts, reads, writes and finally
// removes finished clients. It returns when the stop event is signalled or poll fails.
void TankServer::Impl::Run() {
    ::pthread_setname_np(::pthread_self(), "tank-server");
    std::vector<pollfd> fds;
    std::vector<Client*> order;
    while (!stop.IsSet()) {
        fds.clear();
        order.clear();
        // The positions are fixed: 0 is the stop event, 1 the listener, and order[i] belongs to
        // fds[i + 2], so the first client is at index 2.
        fds.push_back({stop.fd(), POLLIN, 0});
        fds.push_back({listener, POLLIN, 0});
        for (auto& c : clients) {
            fds.push_back({c->fd, static_cast<short>(POLLIN | (c->outbox.empty() ? 0 : POLLOUT)), 0});
            order.push_back(c.get());
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            Engine::Debug::LogErrorFormat("tankserver: poll failed: {}", std::strerror(errno));
            return;
        }
        if (fds[0].revents) return;
        // New clients join the list but not order. They have no poll result this round, which is
        // why the next loop runs over order.
        if (fds[1].revents & POLLIN) Accept();
        for (std::size_t i = 0; i < order.size(); ++i) {
            const short events = fds[i + 2].revents;
            // Hang-ups and errors go to ReadFrom as well: its recv reports the end or the error
            // and marks the client as closing.
            if (events & (POLLIN | POLLHUP | POLLERR)) ReadFrom(*order[i]);
            if ((events & POLLOUT) && !order[i]->closing) WriteTo(*order[i]);
        }
        // Writes queued by this round's relays go out at once where the socket takes them.
        for (auto it = clients.begin(); it != clients.end();) {
            // Taken before Drop, which erases the element and makes its iterator invalid.
            auto next = std::next(it);
            Client& c = **it;
            if (!c.closing && !c.outbox.empty()) WriteTo(c);
            // Bytes still in the outbox of a closing client are discarded with it.
            if (c.closing) Drop(it, "closed");
            it = next;
        }
    }
}

// Takes every pending connection, until accept4 has no more to give or fails.
void TankServer::Impl::Accept() {
    for (;;) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        const int fd =
            ::accept4(listener, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // The first two codes mean that nothing is pending, and after an interruption the next
            // poll reports the listener again, so none of them is logged.
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                Engine::Debug::LogErrorFormat("tankserver: accept failed: {}", std::strerror(errno));
            return;
        }
        auto client = std::make_unique<Client>(fd, 0, PeerName(address), options.modulus);
        {
            std::lock_guard lock(mutex);
            // The id is given under the lock because acceptedCount reads the counter from other
            // threads.
            client->id = nextId++;
            clients.push_back(std::move(client));
        }
        const Client& added = *clients.back(); // only this thread changes the list
        Engine::Debug::LogFormat("tankserver: client {} connected from {}", added.id, added.peer);
    }
}

// Empties the socket into the inbox, lets the assembler cut packets from it, then handles them.
// Packets that arrived before the peer closed are still handled, so a last message reaches the
// other clients.
void TankServer::Impl::ReadFrom(Client& client) {
    if (client.closing) return;
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t got = ::recv(client.fd, chunk, sizeof chunk, 0);
        if (got > 0) {
            client.inbox.Append({chunk, static_cast<std::size_t>(got)});
            continue;
        }
        // Zero bytes mean that the peer has ended its side in an orderly way.
        if (got == 0) {
            client.closing = true;
            break;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            Engine::Debug::LogWarningFormat("tankserver: client {}: receive failed: {}", client.id,
                                            std::strerror(errno));
            client.closing = true;
        }
        break;
    }
    try {
        client.assembler.TryGetSocketData(client.inbox);
    } catch (const std::exception& e) {
        Engine::Debug::LogErrorFormat("tankserver: client {}: protocol error: {}", client.id, e.what());
        // After a protocol error the connection is given up, but packets completed before it are
        // still handled below.
        client.closing = true;
    }
    std::vector<Packet> packets;
    // The swap leaves received empty for the next read.
    packets.swap(client.received);
    for (Packet& p : packets)
        Handle(client, p);
}

// Pings and pongs end here and are not relayed; one that is too short is logged and dropped, and
// the connection stays open.
void TankServer::Impl::Handle(Client& from, Packet& packet) {
    if (packet.cmd == TcpGameClient::NET_PING) {
        if (packet.body.size() < 8) {
            Engine::Debug::LogWarningFormat("tankserver: client {}: ping of {} bytes", from.id,
                                            packet.body.size());
            return;
        }
        // A pong is 16 bytes: the time from the ping, returned unchanged, then the server's own
        // time.
        std::vector<std::uint8_t> pong;
        WriteBigEndian64(pong, ReadBigEndian64(packet.body, 0));
        WriteBigEndian64(pong, Now());
        // Counted as unsigned so that the stamp wraps without signed overflow: after 32767 comes
        // -32768.
        from.stamp = static_cast<std::int16_t>(static_cast<std::uint16_t>(from.stamp) + 1);
        Queue(from, TcpGameClient::NET_PONG, from.stamp, std::move(pong));
        return;
    }
    if (packet.cmd == TcpGameClient::NET_PONG) {
        if (packet.body.size() < 16) {
            Engine::Debug::LogWarningFormat("tankserver: client {}: pong of {} bytes", from.id,
                                            packet.body.size());
            return;
        }
        const std::int64_t echoed = ReadBigEndian64(packet.body, 8);
        // Half the round trip: a server time of 1000 that comes back at 1100 gives 50. A time
        // ahead of the clock would give a negative value, which is stored as 0 because -1 means no
        // measurement.
        const auto latency = static_cast<std::int32_t>((Now() - echoed) / 2);
        std::lock_guard lock(mutex);
        from.latency = latency < 0 ? 0 : latency;
        return;
    }
    bool relayed = false;
    for (auto& c : clients) {
        if (c.get() == &from || c->closing) continue;
        // Each receiver gets its own copy of the body, framed again with the sender's command and
        // stamp.
        Queue(*c, packet.cmd, packet.stamp, packet.body);
        relayed = true;
    }
    // The echo is only for a client with no one to relay to. The body can be moved, since no relay
    // needed it.
    if (!relayed && options.echo) Queue(from, packet.cmd, packet.stamp, std::move(packet.body));
}

// Only appends to the outbox; Run sends it later, at the latest attempt in the same round.
void TankServer::Impl::Queue(Client& to, std::int16_t cmd, std::int16_t stamp,
                             std::vector<std::uint8_t> body) {
    const std::vector<std::uint8_t> packet = Frame(cmd, stamp, std::move(body));
    to.outbox.insert(to.outbox.end(), packet.begin(), packet.end());
}

void TankServer::Impl::WriteTo(Client& client) {
    std::size_t done = 0;
    while (done < client.outbox.size()) {
        // MSG_NOSIGNAL makes a send on a broken connection fail with EPIPE instead of raising
        // SIGPIPE, which by default would end the process.
        const ssize_t sent =
            ::send(client.fd, client.outbox.data() + done, client.outbox.size() - done, MSG_NOSIGNAL);
        if (sent > 0) {
            done += static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        // The socket's buffer is full; what is left waits for POLLOUT.
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        Engine::Debug::LogWarningFormat("tankserver: client {}: send failed: {}", client.id,
                                        std::strerror(errno));
        client.closing = true;
        break;
    }
    // Removes just the part that was sent: of 1,000 bytes with 600 taken, 400 stay at the front
    // for the next call.
    client.outbox.erase(client.outbox.begin(), client.outbox.begin() + static_cast<std::ptrdiff_t>(done));
}

void TankServer::Impl::Drop(std::list<std::unique_ptr<Client>>::iterator it, const std::string& why) {
    // Logged before the erase, which destroys the client and closes its socket.
    Engine::Debug::LogFormat("tankserver: client {} disconnected ({})", (*it)->id, why);
    std::lock_guard lock(mutex);
    clients.erase(it);
}

} // namespace Game::Server
