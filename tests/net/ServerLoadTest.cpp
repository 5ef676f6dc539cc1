// The server under a load with two hostile clients: one never reads, one sends compressed bombs. The
// others' pings must stay quick and the server's memory bounded.
#include "ServerLoad.h"
#include "LiveHeap.h"

#include "TankServer.h"
#include "engine/core/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
// Instrumented builds run the server and these clients several times slower; the faults this catches
// are stalls of seconds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kSlowBuild = 4;
#else
constexpr double kSlowBuild = 1;
#endif
} // namespace

TEST(ServerThreadsLoadTest, PingsStayQuickAndMemoryBoundedBesideAClientThatNeverReadsAndABomber) {
    Engine::LogCapture log;
    Game::Server::TankServerOptions o;
    o.maxOutboxBytes = 1u << 20;
    Game::Server::TankServer server(o);
    server.Start();
    ServerLoad::Config config;
    config.clients = 20;
    const std::int64_t before = LiveHeapBytes();
    std::int64_t peak = before;
    const long residentBefore = ServerLoad::ResidentKb();
    long residentPeak = residentBefore;
    int tick = 0;
    const ServerLoad::Result r = ServerLoad::Run(server.port(), config, [&] {
        peak = std::max(peak, LiveHeapBytes());
        if (++tick % 64 == 0) residentPeak = std::max(residentPeak, ServerLoad::ResidentKb());
    });
    ASSERT_GT(r.rttMs.size(), 1000u);
    const double p99 = ServerLoad::Percentile(r.rttMs, 99);
    const double worst = *std::max_element(r.rttMs.begin(), r.rttMs.end());
    std::printf("%zu round trips: median %.2f ms, 99th percentile %.2f ms, most %.2f ms; heap grew by at "
                "most %.1f MiB, resident memory by %.1f MiB\n",
                r.rttMs.size(), ServerLoad::Percentile(r.rttMs, 50), p99, worst,
                static_cast<double>(peak - before) / (1 << 20),
                static_cast<double>(residentPeak - residentBefore) / 1024);
    EXPECT_LT(p99, 100.0 * kSlowBuild);
    // A loaded machine may hold one turn up; a stalled server holds them all.
    EXPECT_LT(worst, 250.0 * kSlowBuild);
    EXPECT_EQ(r.lostClients, 0);
    EXPECT_TRUE(r.nonReaderDropped);
    EXPECT_TRUE(log.Contains("dropped: it is not reading"));
    EXPECT_EQ(r.bomberDropped, config.visits);
    EXPECT_TRUE(log.Contains("inflates past 1048576 bytes"));
    // The client that never reads had 24 MiB of pings answered; what the server keeps for it is its limit.
    EXPECT_LT(peak - before, std::int64_t{16} << 20);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Sanitizers keep freed memory aside and map shadow memory: only a plain build's figure means this.
    EXPECT_LT(residentPeak - residentBefore, 32 * 1024);
#endif
}
