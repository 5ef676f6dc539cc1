#pragma once

#include "net/KeyModulus.h"
#include "net/ManualResetEvent.h"
#include "net/NetDelegates.h"
#include "net/RingQueue.h"
#include "net/SendBuffer.h"
#include "net/SocketSource.h"
#include "net/TcpBuffer.h"
#include "net/Threader.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace Game::Net {

// What a test may shorten or fix; the defaults are the client's constants and the wall clock.
struct TcpGameClientOptions {
    std::int32_t connectTimeoutMs = 5000;
    std::int32_t heartbeatDelayMs = 2000;
    // Milliseconds since 1970 (GameUtil::GetTime when empty).
    std::function<std::int64_t()> clock;
};

// The connection to the game server: a connect thread per attempt, a network thread per connection that
// reads and writes the socket (it waits at most 10 ms, and wakes sooner for bytes to read, for a send
// into an empty send buffer, or for room to write), a heartbeat thread pinging every 2 s, and one locked
// queue of events that the main thread drains.
class TcpGameClient : public IPacketSink {
public:
    static constexpr std::int16_t NET_PING = 5;
    static constexpr std::int16_t NET_PONG = 6;
    static constexpr std::int32_t CONNECT_TIMEOUT = 5000;
    static constexpr std::int32_t HEARTBEAT_DELAY = 2000;
    static constexpr std::int32_t HEAD_SIZE = 9;

    // The process-wide client, made on first call.
    static std::shared_ptr<TcpGameClient> GetInstance();

    TcpGameClient();
    explicit TcpGameClient(TcpGameClientOptions options);
    ~TcpGameClient() override;
    TcpGameClient(const TcpGameClient&) = delete;
    TcpGameClient& operator=(const TcpGameClient&) = delete;

    // Starts an attempt on its own thread and returns; the outcome arrives as a status event. Reads the key
    // modulus and the send buffer settings (throws std::invalid_argument naming the setting when one is not
    // a positive integer, or naming "port" when the port is outside 1..65535; nothing changes then).
    void Connect(const std::string& ip, std::int32_t port);
    // Returns the stamp the packet carries. `bytes` is scrambled in place. Dropped when not connected.
    // Never blocks and makes no system call of its own, except to wake the receive thread when the send
    // buffer was empty: that thread writes everything queued meanwhile at once. A packet that does not fit
    // the buffer, or a peer that takes nothing for the stall time, breaks the connection (EVENT_DISCONNECT).
    std::int32_t Send(std::int16_t cmd, std::span<std::uint8_t> bytes);
    std::int32_t SendBytes(std::int16_t cmd, std::span<std::uint8_t> bytes) { return Send(cmd, bytes); }
    std::int32_t SendString(std::int16_t cmd, std::string_view json);

    bool isConnected() const { return _isConnectSuccess.load(); }
    // Mean latency in ms; 999 with no sample.
    std::int32_t GetPing() const;
    // Main thread: hands every queued event to its handler, the events queued meanwhile too.
    void HandleEvent();
    // Closes the connection without an event of its own; a pending attempt that it ends reports
    // EVENT_CONNECTION_FAIL. Warns only when there was something to close.
    void Close();
    // Full reset: closes, drops queued events, restarts the stamps; queues EVENT_CONNECTION_FAIL when it
    // ended a pending attempt, then EVENT_DISCONNECT when asked.
    void Clear(bool fireEvent);

    void EnqueueEvent(std::int16_t cmd, std::int16_t stamp, Events::NetDataEvent::Body body) override;
    void EnqueueEvent(std::shared_ptr<Events::NetDataEvent> evt);
    void EnqueueEvent(std::shared_ptr<Events::NetStatusEvent> evt);

    // The whole packet for sending; scrambles `data` in place.
    static std::vector<std::uint8_t> TransBytes(std::int16_t cmd, std::int16_t stamp,
                                                std::span<std::uint8_t> data);
    static std::vector<std::uint8_t> TransBytes(std::int16_t cmd, std::int16_t stamp,
                                                std::span<std::uint8_t> data, const KeyModulus& modulus);
    static std::array<std::uint8_t, 4> intC2S(std::int32_t val);
    static std::array<std::uint8_t, 2> shortC2S(std::int16_t val);

    // The scripts' handlers; either may be absent. Main thread.
    void SetDataHandler(LuaNetDataEventHandle handler);
    void SetStatusHandler(LuaNetStatusEventHandle handler);
    bool hasDataHandler() const { return _netDataEventCallback != nullptr; }
    bool hasStatusHandler() const { return _netStatusEventCallback != nullptr; }

    // Main thread (written by the drain, reset by Close).
    std::int64_t lastPongMsgTime = 0;
    std::int64_t lastPongRemoteTime = 0;
    const std::vector<std::int32_t>& pings() const { return _pings; }
    void AddPing(std::int32_t ping);

    const std::string& ip() const { return _ip; }
    std::int32_t port() const { return _port; }
    // Events waiting for the next drain. Main thread.
    std::size_t pendingEvents() const;
    // Bytes sent that the socket has not taken yet.
    std::size_t waitingToSend() const;

    // The client's clock: milliseconds since 1970 (or the test's clock).
    std::int64_t Now() const;

private:
    struct QueuedEvent {
        std::shared_ptr<Events::NetDataEvent> data;
        std::shared_ptr<Events::NetStatusEvent> status;
    };
    // The receive thread's packets of one read, queued together under one take of the queue lock.
    struct Incoming : IPacketSink {
        void EnqueueEvent(std::int16_t cmd, std::int16_t stamp, Events::NetDataEvent::Body body) override;
        std::vector<QueuedEvent> events;
    };

    void ConnectHandler(std::uint64_t generation, std::string ip, std::int32_t port, std::stop_token stop);
    void ConnectCallback(std::uint64_t generation, int fd);
    void AsynReceive(std::stop_token stop);
    void Receive(SocketSource& source);
    void Heartbeat(std::stop_token stop);
    void SendPing();
    void HandPong(const Events::NetDataEvent& evt);
    void SendPong(std::int64_t remote);
    // Under the send lock: queues the packet, its body scrambled already; true when the receive thread has
    // to be woken to write it.
    bool Sending(std::int16_t cmd, std::int16_t stamp, std::span<const std::uint8_t> bytes);
    // Receive thread: hands waiting bytes to the socket; true while some still wait. `wrote`: it wrote some.
    bool FlushSends(bool& wrote);
    bool HasQueuedSends();
    // Receive thread: queues the packets of the last read.
    void DeliverIncoming();
    // Clear's work; a pending attempt that the close ends is reported failed only when asked (not when a new
    // Connect supersedes it).
    void Reset(bool fireEvent, bool reportEndedAttempt);
    void HandleNetDataEvent(const std::shared_ptr<Events::NetDataEvent>& evt);
    void HandleNetStatusEvent(const std::shared_ptr<Events::NetStatusEvent>& evt);
    void QueueStatus(std::int32_t type);
    // Marks the connection broken once; the first caller reports EVENT_DISCONNECT.
    void Broken(const char* where, const std::exception* error);

    const TcpGameClientOptions _options;

    std::string _ip;
    std::int32_t _port = 0;
    std::string _newIp; // guarded by _stateLock

    mutable std::mutex _sendLock; // the stamp, the turns, the modulus, the send buffer and the socket writes
    std::int16_t _stamp = 1;
    // A send scrambles its body between taking its stamp and queuing it, with the lock released; turns
    // drawn with the stamp keep the queue in stamp order. A sender waits only behind another one's turn.
    std::uint64_t _nextTurn = 0;
    std::uint64_t _servingTurn = 0;
    int _turnWaiters = 0;
    std::condition_variable _turn;
    // Advanced by every reset: a send whose stamp was taken before it queues nothing.
    std::uint64_t _sendEpoch = 0;
    KeyModulus _modulus;
    SendBuffer _sendBuffer;

    std::mutex _stateLock; // attempt generation, socket creation, receive thread start
    std::uint64_t _generation = 0;
    bool _closedAttemptFailed = false; // an attempt ended by the last Close
    std::atomic<int> _socket{-1};
    std::shared_ptr<DedicatedThread> _connectThread;
    std::jthread _receiveThread;
    ManualResetEvent _wake; // a send into an empty buffer, or Close: the receive thread looks at once
    std::atomic<bool> _writerWaiting{false}; // the receive thread waits, or is about to
    std::atomic<bool> _sendPending{false};   // written under the send lock: the queue has a packet

    Incoming _incoming;
    TcpBuffer _dataBuffer;
    std::atomic<bool> _isConnectSuccess{false};
    std::atomic<bool> runing{true};
    ManualResetEvent _timeoutObject;
    std::shared_ptr<DedicatedThread> _heartbeatThread;

    std::vector<std::int32_t> _pings;

    mutable std::mutex _queueLock;
    RingQueue<QueuedEvent> _eventQueues;
    // Events queued, readable without the lock: an empty drain takes no lock and never holds up the
    // receive thread.
    std::atomic<std::size_t> _queuedCount{0};
    // Main thread: the events HandleEvent took from the queue in one step and has not handed out yet.
    RingQueue<QueuedEvent> _draining;

    std::shared_ptr<LuaNetDataEventHandle> _netDataEventCallback;
    std::shared_ptr<LuaNetStatusEventHandle> _netStatusEventCallback;
};

} // namespace Game::Net
