#include "net/TcpGameClient.h"
#include "net/NetReplayHook.h"

#include "engine/core/Debug.h"
#include "net/ByteBuffer.h"
#include "net/ByteConverter.h"
#include "net/IPv6SupportMidleware.h"
#include "net/ObjectPool.h"
#include "util/GameUtil.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>

namespace Game::Net {

using Events::NetDataEvent;
using Events::NetStatusEvent;

namespace {

// Names show in debuggers and in /proc; Linux keeps the first 15 characters.
void NameThread(const char* name) {
    ::pthread_setname_np(::pthread_self(), name);
}

// Sleeps, or less when the thread is asked to stop. One per thread: making the condition allocates.
class Sleeper {
public:
    void For(std::stop_token stop, int ms) {
        std::unique_lock lock(_mutex);
        // The predicate is constantly false, so spurious wake-ups do not end the sleep; only the
        // time-out or a stop request does.
        _wake.wait_for(lock, stop, std::chrono::milliseconds(ms), [] { return false; });
    }

private:
    std::mutex _mutex;
    std::condition_variable_any _wake;
};

// A hint to the processor inside a spin.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// How long the network thread keeps looking at the send queue after a write before it waits.
constexpr auto kBurstLinger = std::chrono::microseconds(50);

// The 9-byte header: length (body + 5), cmd, stamp, big-endian, and the compressed flag (clear).
std::array<std::uint8_t, TcpGameClient::HEAD_SIZE> Head(std::int16_t cmd, std::int16_t stamp,
                                                        std::int32_t n) {
    std::array<std::uint8_t, TcpGameClient::HEAD_SIZE> head{};
    const auto length = TcpGameClient::intC2S(n + 5);
    const auto c = TcpGameClient::shortC2S(cmd);
    const auto s = TcpGameClient::shortC2S(stamp);
    std::copy(length.begin(), length.end(), head.begin());
    std::copy(c.begin(), c.end(), head.begin() + 4);
    std::copy(s.begin(), s.end(), head.begin() + 6);
    return head;
}

std::vector<std::uint8_t> BigEndianLongs(std::initializer_list<std::int64_t> values) {
    ByteBuffer buffer;
    for (std::int64_t v : values)
        buffer.WriteLong(ByteConverter::GetBigEndian(v));
    return buffer.ToBytes();
}

} // namespace

std::shared_ptr<TcpGameClient> TcpGameClient::GetInstance() {
    // The static holds a reference, so the instance outlives callers that drop theirs.
    static std::shared_ptr<TcpGameClient> instance = std::make_shared<TcpGameClient>();
    return instance;
}

TcpGameClient::TcpGameClient() : TcpGameClient(TcpGameClientOptions{}) {}

TcpGameClient::TcpGameClient(TcpGameClientOptions options)
    : _options(std::move(options)), _modulus(KeyModulus::Current()), _dataBuffer(_incoming, _modulus) {
    _heartbeatThread = Threader::RunFunc([this](std::stop_token stop) { Heartbeat(stop); }, true);
}

TcpGameClient::~TcpGameClient() {
    // Clear joins the connect and receive threads, and the heartbeat is joined below. All three
    // capture this, so none may outlive the object.
    Clear(false);
    runing = false;
    if (_heartbeatThread) {
        _heartbeatThread->RequestStop();
        _heartbeatThread->Join();
    }
}

std::int64_t TcpGameClient::Now() const {
    return _options.clock ? _options.clock() : GameUtil::GetTime();
}

void TcpGameClient::SetDataHandler(LuaNetDataEventHandle handler) {
    // Held by shared_ptr so a running handler can replace itself: HandleNetDataEvent keeps its own
    // reference during the call. No lock guards the pointer, so set it on the thread that runs
    // HandleEvent.
    _netDataEventCallback = handler ? std::make_shared<LuaNetDataEventHandle>(std::move(handler)) : nullptr;
}

void TcpGameClient::SetStatusHandler(LuaNetStatusEventHandle handler) {
    _netStatusEventCallback =
        handler ? std::make_shared<LuaNetStatusEventHandle>(std::move(handler)) : nullptr;
}

void TcpGameClient::Connect(const std::string& ip, std::int32_t port) {
    if (port < 1 || port > 65535)
        throw std::invalid_argument(
            fmt::format("TcpGameClient.Connect: port {} is outside 1..65535 (ip {})", port, ip));
    if (ip == _ip && port == _port && isConnected()) {
        QueueStatus(NetStatusEvent::EVENT_ALREADY_CONNECT);
        return;
    }
    const SendBuffer::Limits limits = SendBuffer::Limits::FromSettings();
    const KeyModulus modulus = KeyModulus::LoadCurrent(); // the static framing helpers follow the setting too
    // A new attempt supersedes one still pending: that one's failure would read as this one's.
    Reset(false, false);
    _ip = ip;
    _port = port;
    {
        std::lock_guard lock(_sendLock);
        _modulus = modulus;
        _sendBuffer.SetLimits(limits);
    }
    _dataBuffer.SetKeyModulus(modulus); // no receive thread runs after the reset
    std::uint64_t generation;
    {
        std::lock_guard lock(_stateLock);
        generation = ++_generation;
    }
    _connectThread = Threader::RunFunc(
        [this, generation, ip, port](std::stop_token stop) { ConnectHandler(generation, ip, port, stop); },
        true);
}

void TcpGameClient::ConnectHandler(std::uint64_t generation, std::string ip, std::int32_t port,
                                   std::stop_token /*stop*/) {
    NameThread("tank-connect");
    std::string newIp;
    AddressFamily family = AddressFamily::InterNetwork;
    IPv6SupportMidleware::GetIPType(ip, std::to_string(port), newIp, family);
    if (newIp.empty()) newIp = ip;
    Engine::Debug::LogWarningFormat("TryConnect :{} {}", newIp, port);

    const int domain = family == AddressFamily::InterNetworkV6 ? AF_INET6 : AF_INET;
    int fd = -1;
    {
        std::lock_guard lock(_stateLock);
        _newIp = newIp;
        if (generation != _generation) { // closed before it began
            _closedAttemptFailed = true;
            QueueStatus(NetStatusEvent::EVENT_CONNECTION_FAIL);
            return;
        }
        fd = ::socket(domain, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
        if (fd >= 0) {
            const int size = TcpBuffer::MAX_RECEIVE;
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
            // Writes are batched here already (one per drained send queue); holding back a short one for
            // the peer's delayed acknowledgement would only add up to 40 ms to the last packet of a burst.
            const int yes = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
        _socket = fd;
        // Under the lock: a Close that comes later sets the signal after this reset, never before it.
        _timeoutObject.Reset();
    }

    bool waitForSocket = false;
    try {
        if (fd < 0) throw std::runtime_error(fmt::format("socket: {}", std::strerror(errno)));
        addrinfo hints{};
        hints.ai_family = domain;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int resolved = ::getaddrinfo(newIp.c_str(), std::to_string(port).c_str(), &hints, &found);
        if (resolved != 0 || !found)
            throw std::runtime_error(fmt::format("{}: {}", newIp, ::gai_strerror(resolved)));
        const int started = ::connect(fd, found->ai_addr, found->ai_addrlen);
        const int error = errno;
        ::freeaddrinfo(found);
        if (started == 0 || error == EINPROGRESS)
            waitForSocket = true;
        else if (error == ECONNREFUSED || error == ENETUNREACH || error == EHOSTUNREACH || error == ETIMEDOUT)
            ConnectCallback(generation, fd); // completed at once, unconnected
        else
            throw std::runtime_error(std::strerror(error));
    } catch (const std::exception& e) {
        Engine::Debug::LogError(std::string("连接失败:") + e.what());
    }

    // Waits for the completion or the signal (Close sets it), at most the time-out.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(_options.connectTimeoutMs);
    bool signalled = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd fds[2] = {{_timeoutObject.fd(), POLLIN, 0}, {fd, POLLOUT, 0}};
        const int ready = ::poll(fds, waitForSocket ? 2 : 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) {
            signalled = true;
            break;
        }
        if (waitForSocket && fds[1].revents) {
            waitForSocket = false;
            ConnectCallback(generation, fd);
        }
    }

    std::lock_guard lock(_stateLock);
    if (signalled && generation == _generation && isConnected()) {
        // Queued before the receive thread starts, so the handler sees the success before any packet.
        QueueStatus(NetStatusEvent::EVENT_CONNECTION_SUCCEED);
        if (!_receiveThread.joinable())
            _receiveThread = std::jthread([this](std::stop_token stop) { AsynReceive(stop); });
    } else {
        if (generation != _generation) _closedAttemptFailed = true;
        QueueStatus(NetStatusEvent::EVENT_CONNECTION_FAIL);
    }
}

void TcpGameClient::ConnectCallback(std::uint64_t generation, int fd) {
    int error = 0;
    socklen_t length = sizeof error;
    // A socket also becomes writable when connecting fails; SO_ERROR holds the actual result.
    const bool connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    if (connected) {
        // Blocking for the reads, which only take what FIONREAD reports; every write says MSG_DONTWAIT.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    {
        // A Close that came first has the last word.
        std::lock_guard lock(_stateLock);
        if (generation == _generation) _isConnectSuccess = connected;
    }
    // Set after the flag is stored, so whoever sees the signal also finds the outcome.
    _timeoutObject.Set();
}

void TcpGameClient::AsynReceive(std::stop_token stop) {
    NameThread("tank-receive");
    const int fd = _socket.load();
    SocketSource source(fd);
    while (isConnected() && !stop.stop_requested()) {
        Receive(source);
        bool wrote = false;
        const bool waiting = FlushSends(wrote);
        // While a burst goes on, a moment's look at the queue before waiting catches its next packet, which
        // then needs no wake-up (a wake-up costs the sender more than the send itself).
        if (wrote && !waiting) {
            const auto until = std::chrono::steady_clock::now() + kBurstLinger;
            // Spins rather than yields: a yielded thread may be off the processor for a whole time slice,
            // with no wake-up on its way.
            while (!_sendPending.load(std::memory_order_acquire) && !stop.stop_requested() &&
                   std::chrono::steady_clock::now() < until)
                CpuRelax();
        }
        // Senders signal only a thread that is about to wait: it says so first, then looks at the queue
        // once more, so a send that saw it awake is taken by that look.
        _writerWaiting.store(true);
        if (!waiting && HasQueuedSends()) {
            _writerWaiting.store(false);
            continue;
        }
        // At most 10 ms between looks; sooner when bytes arrive, when waiting bytes can go out, or when a
        // send or Close sets the wake signal. The signal is cleared before the next look, so a send made
        // meanwhile is seen then or wakes the next wait.
        pollfd p[2] = {{fd, static_cast<short>(POLLIN | (waiting ? POLLOUT : 0)), 0},
                       {_wake.fd(), POLLIN, 0}};
        ::poll(p, 2, 10);
        _writerWaiting.store(false);
        if (p[1].revents & POLLIN) _wake.Reset();
    }
}

void TcpGameClient::Receive(SocketSource& source) {
    if (!isConnected()) return;
    try {
        // Another read only after one that filled the buffer: one that took less has emptied the socket.
        // A few in a row at most, so the sends still get their turn.
        for (int round = 0; round < 4; ++round) {
            const std::size_t got = source.Fill();
            _dataBuffer.TryGetSocketData(source);
            DeliverIncoming();
            if (got == 0 || !source.MoreMayWait()) break;
        }
        if (source.PeerClosed()) throw std::runtime_error("connection closed by the server");
    } catch (const std::exception& e) {
        DeliverIncoming(); // the packets before the failure are news still
        Broken("TcpGameClient.Receive", &e);
    }
}

void TcpGameClient::Incoming::EnqueueEvent(std::int16_t cmd, std::int16_t stamp, NetDataEvent::Body body) {
    // Taken from the pool here, before the queue lock (the lock order).
    std::shared_ptr<NetDataEvent> evt = ObjectPool::GetInstance<NetDataEvent>();
    evt->Init(cmd, stamp, std::move(body));
    events.push_back({std::move(evt), nullptr});
}

void TcpGameClient::DeliverIncoming() {
    if (_incoming.events.empty()) return;
    {
        std::lock_guard lock(_queueLock);
        for (QueuedEvent& e : _incoming.events)
            _eventQueues.push(std::move(e));
        _queuedCount.store(_eventQueues.size(), std::memory_order_release);
    }
    _incoming.events.clear(); // keeps its capacity for the next read
}

void TcpGameClient::Broken(const char* where, const std::exception* error) {
    // The receive thread and a sender can both notice the same failure. The exchange lets only the
    // first report it, and after Close has cleared the flag, errors caused by its shutdown stay
    // silent.
    if (!_isConnectSuccess.exchange(false)) return;
    Engine::Debug::LogWarningFormat("{}: {}", where, error ? error->what() : "failed");
    // The peer learns at once; the descriptor itself goes with the next Connect or Close.
    const int fd = _socket.load();
    // Only shut down, not closed: another thread may still be using the descriptor.
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    QueueStatus(NetStatusEvent::EVENT_DISCONNECT);
}

void TcpGameClient::Heartbeat(std::stop_token stop) {
    NameThread("tank-heartbeat");
    // The client is never connected when this thread starts, so it waits first: a late start cannot
    // put a ping before the first packet of a connection made meanwhile.
    Sleeper sleep;
    for (;;) {
        sleep.For(stop, _options.heartbeatDelayMs);
        if (!runing || stop.stop_requested()) return;
        if (isConnected()) SendPing();
    }
}

void TcpGameClient::SendPing() {
    // Carries the local clock, from which HandPong later derives the round trip.
    std::vector<std::uint8_t> body = BigEndianLongs({Now()});
    Send(NET_PING, body);
}

std::int32_t TcpGameClient::Send(std::int16_t cmd, std::span<std::uint8_t> bytes) {
    std::int16_t stamp;
    std::uint64_t turn, epoch;
    std::optional<KeyModulus> modulus;
    {
        std::lock_guard lock(_sendLock);
        _stamp = static_cast<std::int16_t>(static_cast<std::uint16_t>(_stamp) + 1);
        stamp = _stamp;
        turn = _nextTurn++;
        epoch = _sendEpoch;
        modulus = _modulus;
    }
    // The key stream is most of a send's cost: run without the lock, the receive thread can take the
    // buffer meanwhile instead of queuing behind every packet of a burst.
    TcpBuffer::Encrypt(cmd, stamp, static_cast<std::int32_t>(bytes.size()), bytes.data(), *modulus);
    bool wake = false;
    {
        // Queued in the order the stamps were taken: stamps go out in wire order.
        std::unique_lock lock(_sendLock);
        if (_servingTurn != turn) {
            ++_turnWaiters;
            _turn.wait(lock, [&] { return _servingTurn == turn; });
            --_turnWaiters;
        }
        if (epoch == _sendEpoch) wake = Sending(cmd, stamp, bytes);
        ++_servingTurn;
        if (_turnWaiters > 0) _turn.notify_all();
    }
    // Only the send into an empty buffer wakes the writer: the ones behind it go in the same write.
    if (wake && _writerWaiting.load()) _wake.Set();
    return stamp;
}

std::int32_t TcpGameClient::SendString(std::int16_t cmd, std::string_view json) {
    // Send scrambles its bytes in place, so the text is copied first.
    std::vector<std::uint8_t> bytes(json.begin(), json.end());
    return Send(cmd, bytes);
}

bool TcpGameClient::Sending(std::int16_t cmd, std::int16_t stamp, std::span<const std::uint8_t> bytes) {
    const auto n = static_cast<std::int32_t>(bytes.size());
    if (!isConnected()) return false;
    try {
        // Framed straight into the buffer: sending costs no allocation once the buffer has its size.
        const auto head = Head(cmd, stamp, n);
        const bool first = _sendBuffer.Queue(head, bytes, SendBuffer::Clock::now());
        if (first) _sendPending.store(true, std::memory_order_release);
        return first;
    } catch (const std::exception& e) {
        Broken("TcpGameClient.Sending", &e);
        return false;
    }
}

bool TcpGameClient::HasQueuedSends() {
    std::lock_guard lock(_sendLock);
    return isConnected() && !_sendBuffer.empty();
}

bool TcpGameClient::FlushSends(bool& wrote) {
    const int fd = _socket.load();
    // A few batches in a row while the socket takes them all; then the reads get their turn.
    for (int round = 0; round < 4; ++round) {
        {
            std::lock_guard lock(_sendLock);
            _sendPending.store(false, std::memory_order_relaxed);
            if (!isConnected() || !_sendBuffer.TakeQueued()) return false;
        }
        wrote = true;
        try {
            if (!_sendBuffer.WriteTaken(fd, SendBuffer::Clock::now())) return true;
        } catch (const std::exception& e) {
            Broken("TcpGameClient.Sending", &e);
            return false;
        }
    }
    return false; // the loop looks at the queue again before it waits
}

std::size_t TcpGameClient::waitingToSend() const {
    std::lock_guard lock(_sendLock);
    return _sendBuffer.size();
}

void TcpGameClient::HandPong(const NetDataEvent& evt) {
    const auto& body = evt.data();
    ByteBuffer reader(body ? std::span<const std::uint8_t>(*body) : std::span<const std::uint8_t>());
    const std::int64_t a = ByteConverter::GetLocalEndian(reader.ReadLong());
    const std::int64_t remote = ByteConverter::GetLocalEndian(reader.ReadLong());
    // The server echoes any time it likes: one far off must neither overflow the difference nor wrap it
    // into a small sample, so the round trip is clamped to what a sample holds.
    std::int64_t elapsed = 0;
    if (__builtin_sub_overflow(Now(), a, &elapsed)) elapsed = std::numeric_limits<std::int64_t>::max();
    elapsed = std::clamp<std::int64_t>(elapsed, 0, std::numeric_limits<std::int32_t>::max());
    AddPing(static_cast<std::int32_t>(elapsed / 2));
    lastPongMsgTime = a;
    lastPongRemoteTime = remote;
    SendPong(remote);
}

void TcpGameClient::SendPong(std::int64_t remote) {
    std::vector<std::uint8_t> body = BigEndianLongs({Now(), remote});
    Send(NET_PONG, body);
}

void TcpGameClient::AddPing(std::int32_t ping) {
    // A local clock that was set back between ping and pong would give a negative time.
    if (ping < 0) ping = 0;
    // Trims to 8 before adding, so at most 9 samples are averaged and the newest is last, where
    // NetManager reads it.
    while (_pings.size() > 8)
        _pings.erase(_pings.begin());
    _pings.push_back(ping);
}

std::int32_t TcpGameClient::GetPing() const {
    if (_pings.empty()) return 999;
    std::int64_t sum = 0;
    for (std::int32_t p : _pings)
        sum += p;
    // The 64-bit sum cannot overflow here. Integer division rounds down: 40, 50 and 61 give 151 /
    // 3 = 50.
    return static_cast<std::int32_t>(sum / static_cast<std::int64_t>(_pings.size()));
}

void TcpGameClient::HandleEvent() {
    for (;;) {
        if (_draining.empty()) {
            if (_queuedCount.load(std::memory_order_acquire) == 0) return;
            // Everything queued in one take of the lock; the two rings trade places, so neither allocates.
            std::lock_guard lock(_queueLock);
            std::swap(_draining, _eventQueues);
            _queuedCount.store(0, std::memory_order_relaxed);
            if (_draining.empty()) return;
        }
        // Popped before the handler runs: a handler that fails has had its event, the rest stay for the next
        // drain, and a handler that resets the client empties what is left.
        QueuedEvent next = _draining.pop();
        if (next.data)
            HandleNetDataEvent(next.data);
        else
            HandleNetStatusEvent(next.status);
    }
}

void TcpGameClient::HandleNetDataEvent(const std::shared_ptr<NetDataEvent>& evt) {
    if (INetReplay* replay = NetReplay()) replay->Received(*evt);
    if (evt->cmd() == NET_PONG) {
        try {
            HandPong(*evt);
        } catch (const std::exception& e) {
            Engine::Debug::LogWarningFormat("TcpGameClient.HandPong: malformed pong: {}", e.what());
        }
    } else if (std::shared_ptr<LuaNetDataEventHandle> handler = _netDataEventCallback) {
        (*handler)(evt);
    }
    ObjectPool::ReturnInstance(evt);
}

void TcpGameClient::HandleNetStatusEvent(const std::shared_ptr<NetStatusEvent>& evt) {
    if (INetReplay* replay = NetReplay()) replay->Received(*evt);
    if (std::shared_ptr<LuaNetStatusEventHandle> handler = _netStatusEventCallback) (*handler)(evt);
    ObjectPool::ReturnInstance(evt);
}

void TcpGameClient::EnqueueEvent(std::int16_t cmd, std::int16_t stamp, NetDataEvent::Body body) {
    // The assembler calls this on the receive thread; the pool has its own lock.
    std::shared_ptr<NetDataEvent> evt = ObjectPool::GetInstance<NetDataEvent>();
    evt->Init(cmd, stamp, std::move(body));
    EnqueueEvent(std::move(evt));
}

void TcpGameClient::EnqueueEvent(std::shared_ptr<NetDataEvent> evt) {
    std::lock_guard lock(_queueLock);
    _eventQueues.push({std::move(evt), nullptr});
    _queuedCount.store(_eventQueues.size(), std::memory_order_release);
}

void TcpGameClient::EnqueueEvent(std::shared_ptr<NetStatusEvent> evt) {
    std::lock_guard lock(_queueLock);
    _eventQueues.push({nullptr, std::move(evt)});
    _queuedCount.store(_eventQueues.size(), std::memory_order_release);
}

void TcpGameClient::QueueStatus(std::int32_t type) {
    // Callable with _stateLock or _sendLock held, because it takes only the pool's lock and then
    // _queueLock.
    std::shared_ptr<NetStatusEvent> evt = ObjectPool::GetInstance<NetStatusEvent>();
    evt->Init(type);
    EnqueueEvent(std::move(evt));
}

std::size_t TcpGameClient::pendingEvents() const {
    std::lock_guard lock(_queueLock);
    return _eventQueues.size() + _draining.size();
}

void TcpGameClient::Close() {
    {
        std::lock_guard lock(_stateLock);
        // Only a close that ends something is worth a warning: resets of an idle client (every quit, the
        // process's end) stay silent.
        if (_socket.load() >= 0 || _connectThread)
            Engine::Debug::LogWarningFormat("TcpGameClient.Close:socket={}:{},connect={}", _ip, _port,
                                            isConnected() ? "True" : "False");
        ++_generation; // an attempt still running reports failure and starts nothing
        _isConnectSuccess = false;
        _closedAttemptFailed = false;
    }
    lastPongMsgTime = 0;
    lastPongRemoteTime = 0;
    _pings.clear();
    _timeoutObject.Set();
    _wake.Set(); // ends the receive thread's wait at once
    if (_connectThread) {
        _connectThread->Join();
        _connectThread.reset();
    }
    if (_receiveThread.joinable()) {
        _receiveThread.request_stop();
        _receiveThread.join();
    }
    _receiveThread = std::jthread();
    _wake.Reset();
    std::lock_guard lock(_sendLock);
    const int fd = _socket.exchange(-1);
    if (fd >= 0) {
        // What was sent before the close goes out as far as the socket takes it now, as if written at once;
        // a connection that broke refuses it.
        try {
            _sendBuffer.Flush(fd, SendBuffer::Clock::now());
        } catch (const std::exception&) {
        }
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
    _sendBuffer.Clear();
}

void TcpGameClient::Clear(bool fireEvent) {
    Reset(fireEvent, true);
}

void TcpGameClient::Reset(bool fireEvent, bool reportEndedAttempt) {
    Close();
    bool endedAttempt = false;
    {
        std::lock_guard lock(_stateLock);
        endedAttempt = std::exchange(_closedAttemptFailed, false);
    }
    _pings.clear();
    {
        std::lock_guard lock(_queueLock);
        _eventQueues.clear();
        _queuedCount.store(0, std::memory_order_relaxed);
    }
    _draining.clear();
    // The attempt this close woke has failed after the reset began: that failure is news, not a leftover.
    if (endedAttempt && reportEndedAttempt) QueueStatus(NetStatusEvent::EVENT_CONNECTION_FAIL);
    _dataBuffer.Clear();
    {
        std::lock_guard lock(_sendLock);
        _stamp = 1;
        ++_sendEpoch;
    }
    if (fireEvent) QueueStatus(NetStatusEvent::EVENT_DISCONNECT);
}

std::vector<std::uint8_t> TcpGameClient::TransBytes(std::int16_t cmd, std::int16_t stamp,
                                                    std::span<std::uint8_t> data) {
    return TransBytes(cmd, stamp, data, KeyModulus::Current());
}

std::vector<std::uint8_t> TcpGameClient::TransBytes(std::int16_t cmd, std::int16_t stamp,
                                                    std::span<std::uint8_t> data, const KeyModulus& modulus) {
    const auto n = static_cast<std::int32_t>(data.size());
    TcpBuffer::Encrypt(cmd, stamp, n, data.data(), modulus);
    const auto head = Head(cmd, stamp, n);
    std::vector<std::uint8_t> packet(data.size() + HEAD_SIZE);
    std::copy(head.begin(), head.end(), packet.begin());
    std::copy(data.begin(), data.end(), packet.begin() + HEAD_SIZE);
    return packet;
}

std::array<std::uint8_t, 4> TcpGameClient::intC2S(std::int32_t val) {
    // Shifting the unsigned form gives big-endian order on any host: 25 becomes 00 00 00 19.
    const auto u = static_cast<std::uint32_t>(val);
    return {static_cast<std::uint8_t>(u >> 24), static_cast<std::uint8_t>(u >> 16),
            static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u)};
}

std::array<std::uint8_t, 2> TcpGameClient::shortC2S(std::int16_t val) {
    // Negative values keep their two's complement bits: -2 becomes FF FE, which ReadInt16 turns
    // back into -2.
    const auto u = static_cast<std::uint16_t>(val);
    return {static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u)};
}

} // namespace Game::Net
