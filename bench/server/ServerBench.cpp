// The server under load: ping round trips of 200 clients alone (the baseline) and beside a client that
// never reads and one that sends compressed bombs, with the growth of the process's resident memory; and
// draining a long outbox through partial writes, from a cursor against moving what is left each time.
#include "Outbox.h"
#include "TankServer.h"
#include "engine/core/LogCapture.h"
#include "net/ServerLoad.h"

#include <poll.h>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

double Min(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}
double Max(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// Arg 0: 200 clients alone; 1: the same beside the two hostile clients.
void BM_ServerLoad(benchmark::State& state) {
    const bool hostile = state.range(0) != 0;
    Engine::LogCapture quiet;
    ServerLoad::Config config;
    config.clients = 200;
    config.pingEvery = std::chrono::milliseconds(20);
    config.chatEvery = std::chrono::milliseconds(500);
    config.duration = std::chrono::milliseconds(4000);
    config.limit = std::chrono::milliseconds(30000);
    config.nonReader = hostile;
    config.bomber = hostile;
    config.nonReaderBytes = 64u << 20;
    config.visits = 3;
    ServerLoad::Result r;
    long growthKb = 0;
    for (auto _ : state) {
        Game::Server::TankServer server(Game::Server::TankServerOptions{});
        server.Start();
        const long before = ServerLoad::ResidentKb();
        long peak = before;
        int tick = 0;
        r = ServerLoad::Run(server.port(), config, [&] {
            if (++tick % 64 == 0) peak = std::max(peak, ServerLoad::ResidentKb());
        });
        growthKb = std::max(peak, ServerLoad::ResidentKb()) - before;
        if (r.lostClients > 0 || (hostile && (!r.nonReaderDropped || r.bomberDropped != config.visits)))
            state.SkipWithError(
                fmt::format("{} clients lost; the one that never reads {}; the bomber dropped {} "
                            "times of {}",
                            r.lostClients, r.nonReaderDropped ? "dropped" : "not dropped", r.bomberDropped,
                            config.visits)
                    .c_str());
    }
    state.counters["rtt_p50_ms"] = ServerLoad::Percentile(r.rttMs, 50);
    state.counters["rtt_p99_ms"] = ServerLoad::Percentile(r.rttMs, 99);
    state.counters["rtt_max_ms"] = Max(r.rttMs);
    state.counters["pongs"] = static_cast<double>(r.rttMs.size());
    state.counters["rss_growth_MiB"] = static_cast<double>(growthKb) / 1024.0;
}
BENCHMARK(BM_ServerLoad)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", Min)
    ->ComputeStatistics("max", Max)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 16 MiB queued for a socket that a reader drains in 64 KiB reads: each send takes only part of it.
template <class Drain> void DrainThroughPartialWrites(benchmark::State& state, Drain&& drain) {
    constexpr std::size_t kQueued = 16u << 20;
    for (auto _ : state) {
        int pair[2];
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
        std::atomic<std::size_t> received{0};
        std::thread reader([&] {
            std::vector<std::uint8_t> chunk(65536);
            while (received < kQueued) {
                const ssize_t got = ::recv(pair[1], chunk.data(), chunk.size(), 0);
                if (got <= 0) break;
                received += static_cast<std::size_t>(got);
            }
        });
        drain(pair[0], kQueued);
        reader.join();
        ::close(pair[0]);
        ::close(pair[1]);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kQueued));
}

void BM_OutboxCursor(benchmark::State& state) {
    DrainThroughPartialWrites(state, [](int fd, std::size_t total) {
        Game::Server::Outbox outbox;
        const auto piece = std::make_shared<const std::vector<std::uint8_t>>(4096, 0x44);
        for (std::size_t queued = 0; queued < total; queued += piece->size())
            outbox.Push(piece);
        while (!outbox.empty())
            if (outbox.SendTo(fd) == Game::Server::Outbox::Sent::Blocked) {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 100);
            }
    });
}

// The baseline: one vector, the front erased after each send.
void BM_OutboxEraseFront(benchmark::State& state) {
    DrainThroughPartialWrites(state, [](int fd, std::size_t total) {
        std::vector<std::uint8_t> outbox;
        for (std::size_t queued = 0; queued < total; queued += 4096)
            outbox.insert(outbox.end(), 4096, 0x44);
        while (!outbox.empty()) {
            const ssize_t sent = ::send(fd, outbox.data(), outbox.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) {
                outbox.erase(outbox.begin(), outbox.begin() + sent);
            } else {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 100);
            }
        }
    });
}
BENCHMARK(BM_OutboxCursor)
    ->Repetitions(5)
    ->ComputeStatistics("min", Min)
    ->ComputeStatistics("max", Max)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_OutboxEraseFront)
    ->Repetitions(5)
    ->ComputeStatistics("min", Min)
    ->ComputeStatistics("max", Max)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
