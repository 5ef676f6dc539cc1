#pragma once

// A game server that misbehaves at random, for the client's long runs: each connection it accepts gets one
// act drawn from a seeded generator (closing at once, a reset, a stall, garbage, impossible lengths,
// compression bombs, half-written frames, floods), then is closed or held until the client goes. One thread
// polls the listener and every connection; nothing it does blocks.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace Soak {

class MisbehavingServer {
public:
    enum class Act : int {
        CloseAtOnce,
        Reset,
        Stall,
        Garbage,
        HugeLength,
        NegativeLength,
        InflateBomb,
        DamagedDeflate,
        HalfHeader,
        HalfBody,
        BadPong,
        Flood,
        Count
    };
    static constexpr int kActs = static_cast<int>(Act::Count);
    static const char* Name(Act act);

    explicit MisbehavingServer(std::uint32_t seed);
    ~MisbehavingServer();
    MisbehavingServer(const MisbehavingServer&) = delete;
    MisbehavingServer& operator=(const MisbehavingServer&) = delete;

    std::uint16_t port() const { return _port; }
    // Connections accepted per act so far.
    std::array<long, kActs> acts() const;
    // Connections still open on the server's side.
    std::size_t openConnections() const { return _open.load(); }

private:
    struct Connection;
    void Loop();
    void Begin(Connection& c);
    // Writes what the connection still owes; false once it is done with (closed).
    bool Pump(Connection& c);

    int _listener = -1;
    int _wake[2] = {-1, -1};
    std::uint16_t _port = 0;
    std::mt19937 _random;
    std::vector<std::uint8_t> _bomb; // a whole framed packet whose body inflates far past the client's limit
    mutable std::mutex _countLock;
    std::array<long, kActs> _acts{};
    std::atomic<std::size_t> _open{0};
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

} // namespace Soak
