/*
 * Serves a loopback port and treats each client that connects to one misbehaviour drawn at random,
 * from closing at once to floods of packets. A single thread does all the socket work: it accepts
 * a connection, prepares all its bytes up front, sends them as fast as the socket takes them, then
 * closes or holds the connection. The draws come from a seeded generator used on that thread, so a
 * seed fixes the order of acts over the connections accepted. Other threads see only the port, the
 * number of open connections and the counts of acts.
 */
#include "MisbehavingServer.h"

#include "net/TcpGameClient.h"

#include <zlib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <memory>
#include <stdexcept>

namespace Soak {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

namespace {

// A connection held open is closed after this, should the client never go.
constexpr auto kHoldLimit = std::chrono::seconds(10);

// Lets the client's own code build a correct packet, then sets the flag at offset 8, behind four
// bytes of length and two each of command and stamp. Flag 1 goes with a deflated body.
Bytes Framed(std::int16_t cmd, std::int16_t stamp, Bytes body, std::uint8_t flag = 0) {
    Bytes packet = Game::Net::TcpGameClient::TransBytes(cmd, stamp, body);
    packet[8] = flag;
    return packet;
}

Bytes Deflated(const Bytes& plain) {
    // compressBound gives the worst case, so the buffer always suffices; compress2 then puts the
    // real size into the same variable, and the buffer is cut to it.
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, plain.data(), static_cast<uLong>(plain.size()), Z_BEST_COMPRESSION) !=
        Z_OK)
        throw std::runtime_error("MisbehavingServer: compress2 failed");
    out.resize(size);
    return out;
}

// Writes the nine header bytes, high byte first, with whatever length is asked for, so that it can
// lie about the body. A length of -5 becomes FF FF FF FB.
Bytes Header(std::int32_t length, std::int16_t cmd, std::int16_t stamp, std::uint8_t flag) {
    const auto l = static_cast<std::uint32_t>(length);
    return {static_cast<std::uint8_t>(l >> 24),
            static_cast<std::uint8_t>(l >> 16),
            static_cast<std::uint8_t>(l >> 8),
            static_cast<std::uint8_t>(l),
            static_cast<std::uint8_t>(cmd >> 8),
            static_cast<std::uint8_t>(cmd),
            static_cast<std::uint8_t>(stamp >> 8),
            static_cast<std::uint8_t>(stamp),
            flag};
}

void Append(Bytes& to, const Bytes& more) {
    to.insert(to.end(), more.begin(), more.end());
}

} // namespace

// One client and what is still to be done to it. There is no destructor that closes the
// descriptor: Loop must do it, and marks the entry with -1 for removal.
struct MisbehavingServer::Connection {
    int fd = -1;
    Act act = Act::Stall;
    Bytes out;
    std::size_t sent = 0;
    bool closeWhenSent = false;
    bool reset = false;
    Clock::time_point until;
};

const char* MisbehavingServer::Name(Act act) {
    // In the order of Act, which is the index.
    static constexpr const char* names[kActs] = {
        "close at once", "reset",           "stall",       "garbage",   "huge length", "bad length",
        "inflate bomb",  "damaged deflate", "half header", "half body", "bad pong",    "flood"};
    const int i = static_cast<int>(act);
    return i >= 0 && i < kActs ? names[i] : "?";
}

MisbehavingServer::MisbehavingServer(std::uint32_t seed) : _random(seed) {
    // 64 MiB of zeros inflate from a body of about 64 KiB, well inside a receive and four times the limit.
    _bomb = Framed(900, 1, Deflated(Bytes(64u << 20, 0)), 1);
    // The port is left at zero, so the system picks a free one, and getsockname reads it back for
    // the clients.
    _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (_listener < 0 || ::bind(_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(_listener, 128) != 0 || ::getsockname(_listener, reinterpret_cast<sockaddr*>(&a), &n) != 0 ||
        ::pipe2(_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        // pipe2 comes last in the chain and leaves no descriptors when it fails, so only the
        // listener has to be closed.
        if (_listener >= 0) ::close(_listener);
        throw std::runtime_error("MisbehavingServer: cannot listen on 127.0.0.1");
    }
    _port = ntohs(a.sin_port);
    // Started last: Loop uses the listener, the pipe and the prepared bomb from its first round.
    _thread = std::thread([this] { Loop(); });
}

MisbehavingServer::~MisbehavingServer() {
    // The flag is set before the byte is written, so the woken thread finds it. The join must come
    // before the closes, as the thread still polls these descriptors.
    _stop.store(true);
    const char c = 0;
    [[maybe_unused]] const ssize_t ignored = ::write(_wake[1], &c, 1);
    if (_thread.joinable()) _thread.join();
    ::close(_listener);
    ::close(_wake[0]);
    ::close(_wake[1]);
}

std::array<long, MisbehavingServer::kActs> MisbehavingServer::acts() const {
    std::lock_guard lock(_countLock);
    return _acts;
}

// Draws the act and fills in the whole of what will be sent, before the connection joins the list.
void MisbehavingServer::Begin(Connection& c) {
    std::uniform_int_distribution<int> pick(0, kActs - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    auto coin = [this] { return std::uniform_int_distribution<int>(0, 1)(_random) == 1; };
    auto between = [this](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(_random);
    };
    c.act = static_cast<Act>(pick(_random));
    // Acts that do not override this close after their bytes half of the time and otherwise stay
    // open, so the client meets both endings.
    c.closeWhenSent = coin();
    c.until = Clock::now() + kHoldLimit;
    const auto stamp = static_cast<std::int16_t>(between(1, 32767));
    switch (c.act) {
    case Act::CloseAtOnce:
        c.closeWhenSent = true;
        break;
    case Act::Reset:
        c.closeWhenSent = c.reset = true;
        break;
    case Act::Stall:
        c.closeWhenSent = false;
        break;
    case Act::Garbage:
        c.out.resize(static_cast<std::size_t>(between(1, 4096)));
        for (std::uint8_t& b : c.out)
            b = static_cast<std::uint8_t>(byte(_random));
        break;
    case Act::HugeLength: {
        // Even the smallest of these announces more than a MiB, while at most 512 bytes of filler
        // follow.
        const std::int32_t lengths[] = {INT_MAX, (16 << 20) + 5, (1 << 20) + 6, 0x40000000};
        c.out = Header(lengths[between(0, 3)], static_cast<std::int16_t>(between(100, 999)), stamp,
                       static_cast<std::uint8_t>(between(0, 1)));
        c.out.resize(c.out.size() + static_cast<std::size_t>(between(0, 512)), 0xAB);
        break;
    }
    case Act::NegativeLength: {
        const std::int32_t lengths[] = {-1, INT_MIN, 0, 4, -5};
        c.out = Header(lengths[between(0, 4)], static_cast<std::int16_t>(between(100, 999)), stamp, 0);
        break;
    }
    case Act::InflateBomb:
        c.out = _bomb;
        break;
    case Act::DamagedDeflate: {
        Bytes body(static_cast<std::size_t>(between(1, 2048)));
        for (std::uint8_t& b : body)
            b = static_cast<std::uint8_t>(byte(_random));
        // The cut comes before the framing, so the packet's length is right and only the deflate
        // stream inside is broken.
        if (coin()) { // a real stream cut short
            body = Deflated(Bytes(static_cast<std::size_t>(between(1000, 100000)), 7));
            body.resize(body.size() / 2);
        }
        c.out = Framed(901, stamp, std::move(body), 1);
        break;
    }
    case Act::HalfHeader:
        c.out = Framed(902, stamp, Bytes(32, 1));
        // One to eight of the nine header bytes.
        c.out.resize(static_cast<std::size_t>(between(1, 8)));
        break;
    case Act::HalfBody:
        c.out = Framed(903, stamp, Bytes(static_cast<std::size_t>(between(16, 60000)), 2));
        // At least the whole header and at most all but the last byte, so the client is left
        // waiting inside the body.
        c.out.resize(static_cast<std::size_t>(between(9, static_cast<int>(c.out.size()) - 1)));
        break;
    case Act::BadPong:
        // Pongs too short to hold two times, then one whose times are far off.
        for (int i = between(1, 4); i > 0; --i)
            Append(c.out, Framed(Game::Net::TcpGameClient::NET_PONG, stamp,
                                 Bytes(static_cast<std::size_t>(between(0, 15)), 0xFF)));
        {
            Bytes times(16, 0);
            times[0] = 0x80; // the earliest time there is, so that "now minus then" has no room left
            times[8] = static_cast<std::uint8_t>(byte(_random));
            Append(c.out, Framed(Game::Net::TcpGameClient::NET_PONG, stamp, std::move(times)));
        }
        break;
    case Act::Flood:
        for (int i = between(100, 2000); i > 0; --i) {
            Bytes body(static_cast<std::size_t>(between(0, 64)), static_cast<std::uint8_t>(i));
            // An empty body is never deflated; the others are about half of the time, so both
            // kinds come mixed in one stream.
            const bool squeezed = !body.empty() && coin();
            Append(c.out, Framed(static_cast<std::int16_t>(between(100, 999)), static_cast<std::int16_t>(i),
                                 squeezed ? Deflated(body) : body, squeezed ? 1 : 0));
        }
        break;
    case Act::Count:
        break;
    }
    // Only the counts need the lock, since acts() reads them from other threads.
    std::lock_guard lock(_countLock);
    ++_acts[static_cast<int>(c.act)];
}

// Sends what the socket takes now and tells whether to keep the connection. Once all is sent, it
// is kept only if it is to be held and its time is not up.
bool MisbehavingServer::Pump(Connection& c) {
    while (c.sent < c.out.size()) {
        // Without MSG_NOSIGNAL, sending to a client that has gone would raise SIGPIPE and could
        // end the process.
        const ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
        if (n > 0) {
            c.sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The socket's buffer is full: Loop waits for POLLOUT and calls again, and sending
            // goes on from c.sent.
            return true;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false; // the client is gone
        }
    }
    return !c.closeWhenSent && Clock::now() < c.until;
}

void MisbehavingServer::Loop() {
    std::vector<std::unique_ptr<Connection>> open;
    std::vector<pollfd> polled;
    std::uint8_t sink[4096];
    auto finish = [&](Connection& c) {
        if (c.reset) {
            // Lingering for zero seconds makes the close send a reset instead of an orderly end.
            const linger hard{1, 0};
            ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        }
        ::close(c.fd);
        c.fd = -1;
    };
    while (!_stop.load()) {
        polled.clear();
        polled.push_back({_listener, POLLIN, 0});
        // Nobody reads the wake byte: its only use is to end the poll when the server stops.
        polled.push_back({_wake[0], POLLIN, 0});
        // Connection i sits at i + 2, behind the two fixed entries. POLLOUT is asked for only
        // while bytes are left; an idle socket is nearly always writable, and the loop would spin.
        for (const auto& c : open)
            polled.push_back(
                {c->fd, static_cast<short>(POLLIN | (c->sent < c->out.size() ? POLLOUT : 0)), 0});
        // The 50 ms limit lets held connections reach their time limit even when nothing happens
        // on any socket.
        if (::poll(polled.data(), polled.size(), 50) < 0 && errno != EINTR) break;
        for (std::size_t i = 0; i < open.size(); ++i) {
            Connection& c = *open[i];
            const short got = polled[i + 2].revents;
            bool keep = true;
            if (got & (POLLIN | POLLHUP | POLLERR)) {
                // A result of zero means the client has closed its side. Reading also matters for
                // the ending: on Linux, closing with unread bytes sends a reset.
                const ssize_t n = ::recv(c.fd, sink, sizeof sink, MSG_DONTWAIT); // read and dropped
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                    keep = false;
            }
            if (keep) keep = Pump(c);
            if (!keep) finish(c);
        }
        // Removed only after the walk, so the indexes into polled stay right during it; new
        // connections are accepted afterwards for the same reason.
        std::erase_if(open, [](const auto& c) { return c->fd < 0; });
        if (polled[0].revents & POLLIN) {
            for (;;) {
                const int fd = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0) break;
                auto c = std::make_unique<Connection>();
                c->fd = fd;
                Begin(*c);
                // The first send comes at once, so a connection to be closed immediately never
                // enters the list.
                if (Pump(*c))
                    open.push_back(std::move(c));
                else
                    finish(*c);
            }
        }
        _open.store(open.size());
    }
    for (auto& c : open)
        finish(*c);
    _open.store(0);
}

} // namespace Soak
