// The room relay under load: 200 clients in 20 rooms of 10, each posing at 50 Hz through
// `tankserver --rooms` on loopback; every pose goes to the 9 others of its room (90,000 relayed packets a
// second are due). Measured: relayed packets per second received, and the relay latency from a pose's send
// to its arrival at another member (median, 99th percentile).
//
// Baseline, in the same run: the same 200 clients at the same 50 Hz sending pings through the plain
// server, each answered by a pong: the same one pass through the server and two loopback hops, with no
// rooms and no fan-out. Its latency is the floor the relay's latency stands on; its packets per second
// are the 10,000 pongs a second due.
#include "Repeated.h"
#include "RoomProtocol.h"
#include "TankServer.h"
#include "engine/core/LogCapture.h"
#include "net/ServerLoad.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

namespace P = Game::Server::RoomProtocol;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using Game::Net::TcpBuffer;
using Game::Net::TcpGameClient;

constexpr int kClients = 200;
constexpr int kRoomSize = 10;
constexpr auto kPeriod = std::chrono::milliseconds(20); // 50 Hz
constexpr auto kDuration = std::chrono::milliseconds(3000);
constexpr auto kDrain = std::chrono::milliseconds(300); // after the last send, for what is still on its way

struct Member {
    int fd = -1;
    Bytes in;
    ServerLoad::Pending out;
    std::int16_t stamp = 1;
    std::uint32_t seq = 0;
    Clock::time_point next;
    std::vector<std::int64_t> sentUs; // by seq
    int answers = 0;                  // joined and joins received while the rooms fill
};

struct Result {
    double sentPerS = 0;
    double receivedPerS = 0;
    double duePerS = 0;
    std::vector<double> latencyMs;
    long lost = 0;
};

Bytes Pose(std::uint32_t seq) {
    Bytes b(P::POSE_SIZE, 0);
    for (int i = 0; i < 4; ++i)
        b[2 + i] = static_cast<std::uint8_t>(seq >> (24 - 8 * i));
    return b;
}

// Drives the clients from this thread until `kDuration` of sending and `kDrain` after it.
Result Run(std::uint16_t port, bool rooms) {
    const Clock::time_point origin = Clock::now();
    auto micros = [origin] {
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - origin).count();
    };
    std::vector<Member> members(kClients);
    const std::size_t perClient = static_cast<std::size_t>(kDuration / kPeriod) + 64;
    for (int i = 0; i < kClients; ++i) {
        Member& m = members[static_cast<std::size_t>(i)];
        m.fd = ServerLoad::Open(port);
        if (m.fd < 0) throw std::runtime_error("a client could not connect");
        m.sentUs.assign(perClient, -1);
        if (rooms) {
            m.stamp = static_cast<std::int16_t>(m.stamp + 1);
            m.out.Add(ServerLoad::Packet(
                P::JOIN, m.stamp,
                P::EncodeJoin({static_cast<std::uint16_t>(i / kRoomSize), static_cast<std::uint16_t>(i + 1),
                               static_cast<std::uint8_t>(i % 2), "T-34"})));
        }
    }
    Result r;
    long sent = 0, received = 0;
    std::vector<pollfd> fds(members.size());
    auto turn = [&](bool counting) {
        for (std::size_t i = 0; i < members.size(); ++i)
            fds[i] = {members[i].fd, static_cast<short>(POLLIN | (members[i].out.empty() ? 0 : POLLOUT)), 0};
        ::poll(fds.data(), fds.size(), 1);
        for (Member& m : members) {
            if (!m.out.Push(m.fd) || !ServerLoad::Take(m.fd, m.in))
                throw std::runtime_error("a client was lost");
            std::size_t at = 0;
            while (m.in.size() - at >= 9) {
                const std::int32_t length = TcpBuffer::ReadInt32(m.in, at);
                const std::size_t size = length > 5 ? static_cast<std::size_t>(length - 5) : 0;
                if (m.in.size() - at < 9 + size) break;
                const std::int16_t cmd = TcpBuffer::ReadInt16(m.in, at + 4);
                std::uint8_t* body = m.in.data() + at + 9;
                TcpBuffer::Encrypt(cmd, TcpBuffer::ReadInt16(m.in, at + 6), static_cast<std::int32_t>(size),
                                   body);
                std::int64_t sentAt = -1;
                if (cmd == P::POSE && size == P::POSE_SIZE) {
                    const std::size_t from = static_cast<std::size_t>(P::Get16({body, size}, 0)) - 1;
                    const std::uint32_t seq = (std::uint32_t{body[2]} << 24) |
                                              (std::uint32_t{body[3]} << 16) | (std::uint32_t{body[4]} << 8) |
                                              body[5];
                    if (from < members.size() && seq < perClient) sentAt = members[from].sentUs[seq];
                } else if (cmd == TcpGameClient::NET_PONG && size == 16) {
                    sentAt = 0;
                    for (int b = 0; b < 8; ++b)
                        sentAt = (sentAt << 8) | body[b];
                } else if (cmd == P::JOINED || cmd == P::JOIN) {
                    ++m.answers;
                }
                if (sentAt >= 0 && counting) {
                    ++received;
                    r.latencyMs.push_back(static_cast<double>(micros() - sentAt) / 1000.0);
                }
                at += 9 + size;
            }
            m.in.erase(m.in.begin(), m.in.begin() + static_cast<std::ptrdiff_t>(at));
        }
    };
    // The rooms fill first: each member has its joined and the joins of the nine others.
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(20);
    while (rooms &&
           std::any_of(members.begin(), members.end(), [](const Member& m) { return m.answers < kRoomSize; }))
        if (Clock::now() > limit)
            throw std::runtime_error("the rooms did not fill");
        else
            turn(false);
    const Clock::time_point start = Clock::now();
    for (std::size_t i = 0; i < members.size(); ++i)
        members[i].next = start + kPeriod * static_cast<int>(i) / kClients; // spread over the period
    const Clock::time_point stop = start + kDuration;
    while (Clock::now() < stop + kDrain) {
        const Clock::time_point now = Clock::now();
        for (Member& m : members) {
            if (now >= stop || now < m.next) continue;
            m.next += kPeriod;
            m.stamp = static_cast<std::int16_t>(m.stamp + 1);
            if (rooms) {
                m.sentUs[m.seq] = micros();
                m.out.Add(ServerLoad::Packet(P::POSE, m.stamp, Pose(m.seq++)));
            } else {
                m.out.Add(
                    ServerLoad::Packet(TcpGameClient::NET_PING, m.stamp, ServerLoad::BigEndian64(micros())));
            }
            ++sent;
        }
        turn(true);
    }
    for (Member& m : members)
        ::close(m.fd);
    const double seconds = std::chrono::duration<double>(kDuration).count();
    const int fanOut = rooms ? kRoomSize - 1 : 1;
    r.sentPerS = static_cast<double>(sent) / seconds;
    r.receivedPerS = static_cast<double>(received) / seconds;
    r.duePerS = static_cast<double>(kClients) * fanOut * (1000.0 / static_cast<double>(kPeriod.count()));
    r.lost = sent * fanOut - received;
    return r;
}

// Each repetition's figures, for the summary printed at the end.
std::map<std::string, std::vector<Result>>& Runs() {
    static std::map<std::string, std::vector<Result>> runs;
    return runs;
}

void Load(benchmark::State& state, bool rooms) {
    Engine::LogCapture quiet;
    Result r;
    for (auto _ : state) {
        Game::Server::TankServerOptions o;
        o.rooms = rooms;
        Game::Server::TankServer server(o);
        server.Start();
        try {
            r = Run(server.port(), rooms);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
    state.counters["packets_per_s"] = r.receivedPerS;
    state.counters["due_per_s"] = r.duePerS;
    state.counters["lost"] = static_cast<double>(r.lost);
    state.counters["latency_p50_ms"] = ServerLoad::Percentile(r.latencyMs, 50);
    state.counters["latency_p99_ms"] = ServerLoad::Percentile(r.latencyMs, 99);
    Runs()[rooms ? "rooms relay (200 clients, rooms of 10, 50 Hz poses)"
                 : "baseline: pings through the plain server (200 clients, 50 Hz)"]
        .push_back(std::move(r));
}

void BM_RoomsRelay(benchmark::State& state) {
    Load(state, true);
}
void BM_PingBaseline(benchmark::State& state) {
    Load(state, false);
}
BENCHMARK(BM_RoomsRelay)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply([](auto* b) {
    Repeated(b);
});
BENCHMARK(BM_PingBaseline)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply([](auto* b) {
    Repeated(b);
});

// "median (min .. max)" of one figure over the repetitions.
template <class Figure>
std::string Spread(const std::vector<Result>& runs, Figure figure, const char* format) {
    std::vector<double> v;
    for (const Result& r : runs)
        v.push_back(figure(r));
    std::sort(v.begin(), v.end());
    return fmt::format(fmt::runtime(format), v[v.size() / 2]) + " (" +
           fmt::format(fmt::runtime(format), v.front()) + " .. " +
           fmt::format(fmt::runtime(format), v.back()) + ")";
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!Runs().empty())
        std::printf("\nEach figure: the median of the repetitions, then (least .. greatest).\n");
    for (const auto& [name, runs] : Runs()) {
        if (runs.empty()) continue;
        std::printf("%s, %zu runs:\n", name.c_str(), runs.size());
        std::printf("  packets per second received %s, due %.0f; sent %s\n",
                    Spread(
                        runs, [](const Result& r) { return r.receivedPerS; }, "{:.0f}")
                        .c_str(),
                    runs.front().duePerS,
                    Spread(
                        runs, [](const Result& r) { return r.sentPerS; }, "{:.0f}")
                        .c_str());
        std::printf(
            "  latency median %s ms, 99th percentile %s ms; lost %s\n",
            Spread(
                runs, [](const Result& r) { return ServerLoad::Percentile(r.latencyMs, 50); }, "{:.3f}")
                .c_str(),
            Spread(
                runs, [](const Result& r) { return ServerLoad::Percentile(r.latencyMs, 99); }, "{:.3f}")
                .c_str(),
            Spread(
                runs, [](const Result& r) { return static_cast<double>(r.lost); }, "{:.0f}")
                .c_str());
    }
    return 0;
}
