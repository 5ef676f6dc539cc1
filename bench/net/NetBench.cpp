// Scrambling throughput beside its two bounds, end-to-end packet rate, and heap allocations per packet.
#include "TankServer.h"
#include "net/KeyModulus.h"
#include "net/NetDataEvent.h"
#include "net/TcpBuffer.h"
#include "net/TcpGameClient.h"

#include "HeapAllocations.h"
#include "Repeated.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

const KeyModulus kModulus(KeyModulus::DEFAULT);

// The key algorithm written down directly: a hardware division for each of the two remainders a byte.
void EncryptStraight(std::int16_t cmd16, std::int16_t stamp16, std::int32_t n, std::uint8_t* data,
                     std::int32_t m) {
    std::int32_t cmd = cmd16, stamp = stamp16;
    auto wrap = [](std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); };
    std::int32_t a = wrap(std::int64_t{cmd & n} + (cmd ^ stamp)) % m;
    for (std::int32_t i = 0; i < n; ++i) {
        cmd = wrap(std::int64_t{cmd} - (stamp ^ wrap(std::int64_t{n} * a)) % m);
        const std::int32_t b = cmd % m;
        data[i] ^= static_cast<std::uint8_t>(b);
        stamp = wrap(std::int64_t{stamp} - a);
        a = b;
    }
}

// Fixed header: the same key stream every call.
void BM_Encrypt(benchmark::State& state) {
    Bytes body(static_cast<std::size_t>(state.range(0)), 0x5A);
    for (auto _ : state) {
        TcpBuffer::Encrypt(17, 1234, static_cast<std::int32_t>(body.size()), body.data(), kModulus);
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// A new stamp every packet, as on the wire: the branch predictor cannot learn the stream.
void BM_EncryptStamped(benchmark::State& state) {
    Bytes body(static_cast<std::size_t>(state.range(0)), 0x5A);
    std::int16_t stamp = 0;
    for (auto _ : state) {
        TcpBuffer::Encrypt(300, ++stamp, static_cast<std::int32_t>(body.size()), body.data(), kModulus);
        benchmark::DoNotOptimize(body.data());
    }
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

// The serial chain alone, one byte's dependent operations with nothing stored: n * a, the XOR with the
// stamp, the two multiplications of the remainder and the reduction by one M. Its speed is the limit
// any key stream of this definition has on this machine.
void BM_KeyChain(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    const std::int64_t M = kModulus.value();
    for (auto _ : state) {
        std::int32_t a = 1, stamp = 1234, cmd = 1 << 30;
        for (std::int32_t i = 0; i < n; ++i) {
            const std::int32_t x = stamp ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(n) *
                                                                     static_cast<std::uint32_t>(a));
            const std::int32_t correction = kModulus.RemCorrection(x);
            const std::int32_t high = kModulus.RemHigh(x);
            const std::int64_t base = std::int64_t{a} + correction;
            const std::int64_t t = base - high;
            cmd -= high - correction;
            stamp -= a;
            a = static_cast<std::int32_t>(t + ((t >> 63) & M) - (((M - 1 - t) >> 63) & M));
        }
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(cmd);
        benchmark::DoNotOptimize(stamp);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// XOR with a precomputed key, a plain byte loop.
void BM_XorPrecomputedKey(benchmark::State& state) {
    Bytes body(static_cast<std::size_t>(state.range(0)), 0x5A);
    const Bytes key = TcpBuffer::GetKey(17, 1234, static_cast<std::int32_t>(body.size()), kModulus);
    for (auto _ : state) {
        for (std::size_t i = 0; i < body.size(); ++i)
            body[i] ^= key[i];
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// The same XOR as a competent hand-written loop: hoisted pointers, 32 bytes a step in vector registers.
// The memory limit of any scrambling.
void BM_XorVectorised(benchmark::State& state) {
    typedef std::uint8_t Lane __attribute__((vector_size(32)));
    Bytes body(static_cast<std::size_t>(state.range(0)), 0x5A);
    const Bytes key = TcpBuffer::GetKey(17, 1234, static_cast<std::int32_t>(body.size()), kModulus);
    for (auto _ : state) {
        std::uint8_t* d = body.data();
        const std::uint8_t* k = key.data();
        const std::size_t size = body.size();
        std::size_t i = 0;
        for (; i + sizeof(Lane) <= size; i += sizeof(Lane)) {
            Lane x, y;
            std::memcpy(&x, d + i, sizeof x);
            std::memcpy(&y, k + i, sizeof y);
            x ^= y;
            std::memcpy(d + i, &x, sizeof x);
        }
        for (; i < size; ++i)
            d[i] ^= k[i];
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void Sizes(benchmark::internal::Benchmark* b) {
    Repeated(b->Arg(64)->Arg(1024)->Arg(65536));
}
BENCHMARK(BM_Encrypt)->Apply(Sizes);
BENCHMARK(BM_EncryptStamped)->Apply(Sizes);
BENCHMARK(BM_EncryptStraight)->Apply(Sizes);
BENCHMARK(BM_KeyChain)->Apply(Sizes);
BENCHMARK(BM_XorPrecomputedKey)->Apply(Sizes);
BENCHMARK(BM_XorVectorised)->Apply(Sizes);

Game::Net::TcpGameClientOptions Quiet() {
    Game::Net::TcpGameClientOptions o;
    o.heartbeatDelayMs = 3600000; // no pings inside the measurement
    return o;
}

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
BENCHMARK(BM_EndToEndPackets)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply([](auto* b) {
    Repeated(b);
});

// Heap allocations per received packet with warm pools: a hand-written peer writes ready packets, so
// every allocation counted is the client's own.
void BM_AllocationsPerPacket(benchmark::State& state) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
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

// Keeps the median, least and greatest of each figure's repetitions so the ratios can be printed after
// the table.
class Collecting : public benchmark::ConsoleReporter {
public:
    struct Figure {
        double median = 0, min = 0, max = 0;
    };
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Aggregate) continue;
            for (const char* counter : {"bytes_per_second", "items_per_second"}) {
                auto it = r.counters.find(counter);
                if (it == r.counters.end()) continue;
                std::string name = r.run_name.function_name;
                if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
                if (!r.run_name.time_type.empty()) name += "/" + r.run_name.time_type;
                Figure& f = figures[name];
                if (r.aggregate_name == "median") f.median = it->second;
                if (r.aggregate_name == "min") f.min = it->second;
                if (r.aggregate_name == "max") f.max = it->second;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    Figure Get(const std::string& name) const {
        auto it = figures.find(name);
        return it == figures.end() ? Figure{} : it->second;
    }
    std::map<std::string, Figure> figures;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Collecting reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto mb = [](const Collecting::Figure& f) {
        char text[64];
        std::snprintf(text, sizeof text, "%7.1f (%.1f-%.1f)", f.median / 1e6, f.min / 1e6, f.max / 1e6);
        return std::string(text);
    };
    std::printf("\nScrambling, MB/s, median of 5 (min-max); target 180 MB/s at every size:\n");
    for (const char* size : {"64", "1024", "65536"}) {
        auto get = [&](const char* name) { return reporter.Get(std::string(name) + "/" + size); };
        const auto fixed = get("BM_Encrypt"), stamped = get("BM_EncryptStamped"),
                   straight = get("BM_EncryptStraight"), chain = get("BM_KeyChain"),
                   scalar = get("BM_XorPrecomputedKey"), vectorised = get("BM_XorVectorised");
        if (fixed.median <= 0) continue;
        const double worst = std::min(fixed.median, stamped.median > 0 ? stamped.median : fixed.median);
        std::printf("  %6s B: Encrypt fixed header %s, new stamp each call %s  %s\n", size, mb(fixed).c_str(),
                    mb(stamped).c_str(), worst >= 180e6 ? "met" : "MISSED");
        std::printf("            straight transcription %s (Encrypt %.2fx)\n", mb(straight).c_str(),
                    straight.median > 0 ? fixed.median / straight.median : 0.0);
        std::printf("            serial chain alone %s: Encrypt at %.0f%% of the chain's limit\n",
                    mb(chain).c_str(), chain.median > 0 ? 100.0 * worst / chain.median : 0.0);
        std::printf("            XOR with a precomputed key: byte loop %s, vectorised (memory limit) %s: "
                    "Encrypt at %.2f%% of it\n",
                    mb(scalar).c_str(), mb(vectorised).c_str(),
                    vectorised.median > 0 ? 100.0 * worst / vectorised.median : 0.0);
    }
    const auto packets = reporter.Get("BM_EndToEndPackets/real_time");
    if (packets.median > 0)
        std::printf("\nEnd to end, 1 KiB bodies: %.1f k packets/s median of 5 (%.1f-%.1f), target 100 k %s\n",
                    packets.median / 1e3, packets.min / 1e3, packets.max / 1e3,
                    packets.median >= 100e3 ? "met" : "MISSED");
    benchmark::Shutdown();
    return 0;
}
