// Scrambling throughput beside its two bounds, end-to-end packet rate, and heap allocations per packet.
#include "TankServer.h"
#include "net/KeyModulus.h"
#include "net/NetDataEvent.h"
#include "net/TcpBuffer.h"
#include "net/TcpGameClient.h"

#include "HeapAllocations.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

using Game::Net::KeyModulus;
using Game::Net::TcpBuffer;
using Game::Net::TcpGameClient;
using Bytes = std::vector<std::uint8_t>;

// Times the body scrambling by three methods at three sizes, then sends packets over loopback
// sockets to get the relayed packet rate and the client's heap allocations. The scrambling cases
// use the same default modulus and the same inputs 17 and 1234, so they differ in method and not
// in key. Their bytes-per-second figures go through Collecting into a map that main reads back by
// benchmark name after the runs. The socket cases connect before their timed loops and wait with
// Until.
const KeyModulus kModulus(KeyModulus::DEFAULT);

// The key algorithm written down directly: a hardware division for each of the two remainders a byte.
void EncryptStraight(std::int16_t cmd16, std::int16_t stamp16, std::int32_t n, std::uint8_t* data,
                     std::int32_t m) {
    // Both 16-bit inputs are sign-extended. With m = 1000, cmd 17, stamp 1234 and n = 64, a starts
    // as (0 + 1219) % 1000 = 219. The first pass makes cmd 17 - 12818 % 1000 = -801, and the low
    // byte of that remainder, 0xDF, is XORed into data[0].
    std::int32_t cmd = cmd16, stamp = stamp16;
    // Sums and products are formed in 64 bits and cut to the low 32, so 2147483648 becomes
    // -2147483648 where a signed int would overflow, which is undefined.
    auto wrap = [](std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); };
    std::int32_t a = wrap(std::int64_t{cmd & n} + (cmd ^ stamp)) % m;
    for (std::int32_t i = 0; i < n; ++i) {
        cmd = wrap(std::int64_t{cmd} - (stamp ^ wrap(std::int64_t{n} * a)) % m);
        const std::int32_t b = cmd % m;
        data[i] ^= static_cast<std::uint8_t>(b);
        // stamp must take the old a before b replaces it; with these two lines swapped the key
        // changes from the second byte on.
        stamp = wrap(std::int64_t{stamp} - a);
        a = b;
    }
}

void BM_Encrypt(benchmark::State& state) {
    Bytes body(static_cast<std::size_t>(state.range(0)), 0x5A);
    for (auto _ : state) {
        TcpBuffer::Encrypt(17, 1234, static_cast<std::int32_t>(body.size()), body.data(), kModulus);
        benchmark::DoNotOptimize(body.data());
    }
    // Gives the run its bytes_per_second counter; without it main finds no figure and leaves out
    // the size's row.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_EncryptStraight(benchmark::State& state) {
    Bytes body(static_cast<std::size_t>(state.range(0)), 0x5A);
    // The modulus comes from a setting, so the compiler cannot turn the divisions into multiplications.
    volatile std::int32_t modulus = KeyModulus::DEFAULT;
    for (auto _ : state) {
        EncryptStraight(17, 1234, static_cast<std::int32_t>(body.size()), body.data(), modulus);
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_XorPrecomputedKey(benchmark::State& state) {
    Bytes body(static_cast<std::size_t>(state.range(0)), 0x5A);
    // The key is made once, outside the timing, so each byte costs a load, an XOR and a store: the
    // memory bound.
    const Bytes key = TcpBuffer::GetKey(17, 1234, static_cast<std::int32_t>(body.size()), kModulus);
    for (auto _ : state) {
        for (std::size_t i = 0; i < body.size(); ++i)
            body[i] ^= key[i];
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// The sizes become part of the names, as in BM_Encrypt/64, and main looks up the same three, so
// change both together.
BENCHMARK(BM_Encrypt)->Arg(64)->Arg(1024)->Arg(65536);
BENCHMARK(BM_EncryptStraight)->Arg(64)->Arg(1024)->Arg(65536);
BENCHMARK(BM_XorPrecomputedKey)->Arg(64)->Arg(1024)->Arg(65536);

Game::Net::TcpGameClientOptions Quiet() {
    Game::Net::TcpGameClientOptions o;
    o.heartbeatDelayMs = 3600000; // no pings inside the measurement
    return o;
}

// Spins without sleeping, so done() can also drive the work it waits for, as the HandleEvent
// callers do. The 30-second limit is checked only after done() has returned false.
template <class F> bool Until(F&& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done())
        if (std::chrono::steady_clock::now() > limit) return false;
    return true;
}

// 1 KiB packets sent by one client, relayed by the reference server, drained on this thread by another.
void BM_EndToEndPackets(benchmark::State& state) {
    Game::Server::TankServerOptions o;
    o.compressAbove = std::size_t(1) << 30;
    Game::Server::TankServer server(o);
    server.Start();
    TcpGameClient sender(Quiet()), receiver(Quiet());
    std::int64_t received = 0;
    receiver.SetDataHandler([&](const std::shared_ptr<Game::Events::NetDataEvent>&) { ++received; });
    sender.Connect("127.0.0.1", server.port());
    receiver.Connect("127.0.0.1", server.port());
    // A client's connect can finish before the server has accepted it, so the server's own count
    // is awaited as well before packets go out.
    if (!Until([&] { return sender.isConnected() && receiver.isConnected() && server.clientCount() == 2; })) {
        state.SkipWithError("no connection");
        return;
    }
    // Large batches: the receive thread polls every 10 ms, so a small batch would measure that wait.
    const int batch = 4096;
    Bytes body(1024);
    for (auto _ : state) {
        const std::int64_t target = received + batch;
        for (int i = 0; i < batch; ++i) {
            body.assign(1024, 0x11); // Send scrambles in place
            sender.Send(300, body);
        }
        // Drains first and compares after, so an iteration ends once its whole batch has arrived.
        if (!Until([&] {
                receiver.HandleEvent();
                return received >= target;
            })) {
            state.SkipWithError("packets lost");
            return;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * batch);
}
// Wall time, because the server and the receive thread do work that this thread's CPU time would
// not show.
BENCHMARK(BM_EndToEndPackets)->Unit(benchmark::kMillisecond)->UseRealTime();

// Heap allocations per received packet with warm pools: a hand-written peer writes ready packets, so
// every allocation counted is the client's own.
void BM_AllocationsPerPacket(benchmark::State& state) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves port 0, so the system picks a free one; getsockname reads it back
    // for the client.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 1);
    socklen_t length = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
    TcpGameClient client(Quiet());
    std::int64_t received = 0;
    client.SetDataHandler([&](const std::shared_ptr<Game::Events::NetDataEvent>&) { ++received; });
    client.Connect("127.0.0.1", ntohs(a.sin_port));
    const int peer = ::accept(listener, nullptr, nullptr);
    Until([&] { return client.isConnected(); });
    client.HandleEvent();
    const int batch = 256;
    Bytes stream;
    for (int i = 0; i < batch; ++i) {
        Bytes body(1024, 0x22);
        const Bytes packet = TcpGameClient::TransBytes(300, static_cast<std::int16_t>(i), body);
        stream.insert(stream.end(), packet.begin(), packet.end());
    }
    // Sends the prebuilt block once and pumps the client until 256 more packets are counted.
    // MSG_NOSIGNAL makes a write to a closed connection return an error where a signal would end
    // the process.
    auto round = [&] {
        const std::int64_t target = received + batch;
        ::send(peer, stream.data(), stream.size(), MSG_NOSIGNAL);
        Until([&] {
            client.HandleEvent();
            return received >= target;
        });
    };
    round(); // warms the pool and the queue
    std::uint64_t allocations = 0;
    std::int64_t packets = 0;
    for (auto _ : state) {
        // Read right around the round: 512 allocations in one round of 256 packets would report 2
        // per packet.
        const std::uint64_t before = HeapAllocations();
        round();
        allocations += HeapAllocations() - before;
        packets += batch;
    }
    state.counters["allocs/packet"] = static_cast<double>(allocations) / static_cast<double>(packets);
    state.SetItemsProcessed(packets);
    client.Close();
    ::close(peer);
    ::close(listener);
}
BENCHMARK(BM_AllocationsPerPacket)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each run's figures so the ratios can be printed after the table.
class Collecting : public benchmark::ConsoleReporter {
public:
    // Repeated runs share a name, so the last figure stays. The socket cases set no byte count and
    // reach the console only.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end()) rates[r.benchmark_name()] = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Collecting reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nScrambling, MB/s (key stream | straight transcription | XOR with a precomputed key):\n");
    for (const char* size : {"64", "1024", "65536"}) {
        // operator[] gives 0 for a benchmark that a filter left out: without BM_Encrypt the row is
        // skipped, and the other two are guarded before dividing. Rates of 300, 100 and 6000 print
        // 3.00x and 5.0%.
        const double fast = reporter.rates[std::string("BM_Encrypt/") + size] / 1e6;
        const double straight = reporter.rates[std::string("BM_EncryptStraight/") + size] / 1e6;
        const double xorKey = reporter.rates[std::string("BM_XorPrecomputedKey/") + size] / 1e6;
        if (fast <= 0) continue;
        std::printf(
            "  %6s B: %8.1f | %8.1f | %9.1f   speed-up over straight %.2fx, %.1f%% of the memory bound, "
            "target 150 MB/s %s\n",
            size, fast, straight, xorKey, straight > 0 ? fast / straight : 0.0,
            xorKey > 0 ? 100.0 * fast / xorKey : 0.0, fast >= 150.0 ? "met" : "MISSED");
    }
    benchmark::Shutdown();
    return 0;
}
