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
#include <dirent.h>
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

// Fixed header: the same key stream every call.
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

// Checks `done` until it holds, at most 30 s; with a pause between checks, the way a frame loop drains,
// so the waiting thread does not take a core from the threads it waits for.
template <class F> bool Until(F&& done, std::chrono::microseconds pause = std::chrono::microseconds(0)) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
    }
    return true;
}
constexpr std::chrono::microseconds kDrainPause(100);

// CPU time each thread of this process has run so far, in ns, by thread id (the scheduler's own count,
// which does not depend on how busy the machine is).
std::map<int, std::int64_t> ThreadCpuNs() {
    std::map<int, std::int64_t> out;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.') continue;
            const std::string path = std::string("/proc/self/task/") + e->d_name + "/schedstat";
            if (std::FILE* f = std::fopen(path.c_str(), "r")) {
                long long ns = 0;
                if (std::fscanf(f, "%lld", &ns) == 1) out[std::atoi(e->d_name)] = ns;
                std::fclose(f);
            }
        }
        ::closedir(d);
    }
    return out;
}

// CPU microseconds a packet of this thread and of the busiest other thread between two snapshots.
void CountCpu(benchmark::State& state, const std::map<int, std::int64_t>& before, std::int64_t packets) {
    const int self = static_cast<int>(::gettid());
    double own = 0, busiest = 0;
    for (const auto& [tid, ns] : ThreadCpuNs()) {
        auto it = before.find(tid);
        const double us = static_cast<double>(ns - (it == before.end() ? 0 : it->second)) / 1e3 /
                          static_cast<double>(packets);
        if (tid == self)
            own = us;
        else
            busiest = std::max(busiest, us);
    }
    state.counters["cpu_us/main"] = own;
    state.counters["cpu_us/busiest"] = busiest;
}

// 1 KiB packets sent by one client, relayed by the reference server, drained on this thread by another.
// Allocations are counted in the whole process: both clients and the server.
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
    // Large batches: a batch is a burst the pipeline fills, not the latency of its first packet.
    const int batch = 4096;
    Bytes body(1024);
    const long long allocationsBefore = HeapAllocations();
    const auto cpuBefore = ThreadCpuNs();
    for (auto _ : state) {
        const std::int64_t target = received + batch;
        for (int i = 0; i < batch; ++i) {
            body.assign(1024, 0x11); // Send scrambles in place
            sender.Send(300, body);
        }
        if (!Until(
                [&] {
                    receiver.HandleEvent();
                    return received >= target;
                },
                kDrainPause)) {
            state.SkipWithError("packets lost");
            return;
        }
    }
    const auto packets = static_cast<std::int64_t>(state.iterations()) * batch;
    state.counters["allocs/packet"] =
        static_cast<double>(HeapAllocations() - allocationsBefore) / static_cast<double>(packets);
    CountCpu(state, cpuBefore, packets);
    state.SetItemsProcessed(packets);
}
BENCHMARK(BM_EndToEndPackets)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply([](auto* b) {
    Repeated(b);
});

// `count` packets with 1 KiB bodies as a server writes them, one after the other.
Bytes ReadyPackets(int count) {
    Bytes stream;
    for (int i = 0; i < count; ++i) {
        Bytes body(1024, 0x22);
        const Bytes packet = TcpGameClient::TransBytes(300, static_cast<std::int16_t>(i), body);
        stream.insert(stream.end(), packet.begin(), packet.end());
    }
    return stream;
}

// A loopback listener and one connection to it, made by hand.
struct LoopbackPair {
    LoopbackPair() {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener, 1);
        socklen_t length = sizeof a;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
        port = ntohs(a.sin_port);
    }
    ~LoopbackPair() {
        for (int fd : {peer, client, listener})
            if (fd >= 0) ::close(fd);
    }
    // A plain blocking connection of our own to the listener.
    void ConnectPlain() {
        client = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        ::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    void Accept() { peer = ::accept(listener, nullptr, nullptr); }
    int listener = -1, client = -1, peer = -1;
    std::uint16_t port = 0;
};

// A peer thread's wait for the measuring thread to start round `round`; false once it is done. It yields
// while it waits, so it does not take a core from the threads measured.
bool AwaitRound(const std::atomic<int>& rounds, const std::atomic<bool>& done, int round) {
    while (rounds.load() < round) {
        if (done.load()) return false;
        std::this_thread::yield();
    }
    return true;
}

// A client connected to a hand-written peer; its data handler counts packets.
struct PeeredClient {
    PeeredClient() {
        client.SetDataHandler([this](const std::shared_ptr<Game::Events::NetDataEvent>&) { ++received; });
        client.Connect("127.0.0.1", pair.port);
        pair.Accept();
        connected = Until([&] { return client.isConnected(); });
        client.HandleEvent();
    }
    LoopbackPair pair;
    TcpGameClient client{Quiet()};
    std::int64_t received = 0;
    bool connected = false;
};

bool ReadAll(int fd, std::uint8_t* out, std::size_t n) {
    while (n > 0) {
        const ssize_t got = ::recv(fd, out, n, 0);
        if (got <= 0) return false;
        out += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// The baseline: the same 1 KiB bodies behind a length, over one loopback TCP stream, as written by hand with
// blocking calls in two threads: one send per frame, and a read of the length then of the body into a new
// buffer, no scrambling, no relay.
void BM_HandWrittenStream(benchmark::State& state) {
    LoopbackPair pair;
    pair.ConnectPlain();
    pair.Accept();
    const int batch = 4096;
    std::atomic<int> rounds{0};
    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::vector<std::uint8_t> frame(4 + 1024, 0x11);
        const std::uint32_t length = htonl(1024);
        std::memcpy(frame.data(), &length, 4);
        for (int round = 1;; ++round) {
            if (!AwaitRound(rounds, done, round)) return;
            for (int i = 0; i < batch; ++i)
                if (::send(pair.client, frame.data(), frame.size(), MSG_NOSIGNAL) !=
                    static_cast<ssize_t>(frame.size()))
                    return;
        }
    });
    std::int64_t received = 0;
    for (auto _ : state) {
        rounds.fetch_add(1);
        for (int i = 0; i < batch; ++i) {
            std::uint32_t length = 0;
            if (!ReadAll(pair.peer, reinterpret_cast<std::uint8_t*>(&length), 4)) break;
            std::vector<std::uint8_t> body(ntohl(length));
            if (!ReadAll(pair.peer, body.data(), body.size())) break;
            benchmark::DoNotOptimize(body.data());
            ++received;
        }
    }
    done = true;
    ::shutdown(pair.client, SHUT_RDWR);
    writer.join();
    if (received != static_cast<std::int64_t>(state.iterations()) * batch) state.SkipWithError("frames lost");
    state.SetItemsProcessed(received);
}
BENCHMARK(BM_HandWrittenStream)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply([](auto* b) {
    Repeated(b);
});

// The two halves of the end-to-end path alone, against a hand-written peer: a client receiving ready
// packets, and a client sending them to a peer that only reads. Where the end-to-end time goes.
void BM_ClientHalf(benchmark::State& state) {
    const bool receiving = state.range(0) == 1;
    PeeredClient peered;
    if (!peered.connected) {
        state.SkipWithError("no connection");
        return;
    }
    LoopbackPair& pair = peered.pair;
    TcpGameClient& client = peered.client;
    std::int64_t& received = peered.received;
    const int batch = 4096;
    const Bytes stream = ReadyPackets(batch);
    // The peer's side runs on its own thread, one round per iteration.
    std::atomic<int> rounds{0};
    std::atomic<bool> done{false};
    std::atomic<int> finished{0};
    std::thread peer([&] {
        Bytes sink(stream.size());
        for (int round = 1;; ++round) {
            if (!AwaitRound(rounds, done, round)) return;
            const bool ok = receiving ? ::send(pair.peer, stream.data(), stream.size(), MSG_NOSIGNAL) ==
                                            static_cast<ssize_t>(stream.size())
                                      : ReadAll(pair.peer, sink.data(), sink.size());
            if (!ok) return;
            finished.store(round);
        }
    });
    Bytes body(1024);
    int round = 0;
    for (auto _ : state) {
        ++round;
        const std::int64_t target = received + batch;
        rounds.store(round);
        if (!receiving)
            for (int i = 0; i < batch; ++i) {
                body.assign(1024, 0x33);
                client.Send(300, body);
            }
        if (!Until(
                [&] {
                    if (!receiving) return finished.load() >= round;
                    client.HandleEvent();
                    return received >= target;
                },
                kDrainPause)) {
            state.SkipWithError("packets lost");
            break;
        }
    }
    done = true;
    client.Close();
    peer.join();
    state.SetItemsProcessed(static_cast<std::int64_t>(round) * batch);
}
BENCHMARK(BM_ClientHalf)
    ->ArgName("receiving")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply([](auto* b) { Repeated(b); });

// Heap allocations per packet with warm pools, each way: a hand-written peer writes ready packets to the
// client and reads what the client sends, so every allocation counted is the client's own.
void BM_AllocationsPerPacket(benchmark::State& state) {
    PeeredClient peered;
    if (!peered.connected) {
        state.SkipWithError("no connection");
        return;
    }
    TcpGameClient& client = peered.client;
    std::int64_t& received = peered.received;
    const int peer = peered.pair.peer;
    const int batch = 256;
    const Bytes stream = ReadyPackets(batch);
    auto receive = [&] {
        const std::int64_t target = received + batch;
        ::send(peer, stream.data(), stream.size(), MSG_NOSIGNAL);
        Until(
            [&] {
                client.HandleEvent();
                return received >= target;
            },
            kDrainPause);
    };
    Bytes body(1024), sink(stream.size());
    auto send = [&] {
        for (int i = 0; i < batch; ++i) {
            body.assign(1024, 0x33);
            client.Send(300, body);
        }
        ReadAll(peer, sink.data(), sink.size()); // the same sizes as the stream the peer wrote
    };
    receive(); // warms the pool, the queue and the send buffer
    send();
    long long receiving = 0, sending = 0;
    std::int64_t packets = 0;
    for (auto _ : state) {
        const long long before = HeapAllocations();
        receive();
        const long long between = HeapAllocations();
        send();
        receiving += between - before;
        sending += HeapAllocations() - between;
        packets += batch;
    }
    state.counters["allocs/packet"] = static_cast<double>(receiving) / static_cast<double>(packets);
    state.counters["allocs/sent"] = static_cast<double>(sending) / static_cast<double>(packets);
    state.SetItemsProcessed(packets);
    client.Close();
}
BENCHMARK(BM_AllocationsPerPacket)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the median, least and greatest of each figure's repetitions so the ratios can be printed after
// the table.
class Collecting : public benchmark::ConsoleReporter {
public:
    struct Figure {
        double median = 0, min = 0, max = 0;
    };
    // The medians of the allocation counters, by benchmark and counter.
    std::map<std::string, double> allocations;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            for (const char* counter : {"allocs/packet", "allocs/sent", "cpu_us/main", "cpu_us/busiest"}) {
                auto it = r.counters.find(counter);
                if (it == r.counters.end()) continue;
                // Single runs and medians alike: the counter is the same over the repetitions.
                if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
                allocations[r.run_name.function_name + "/" + counter] = it->second;
            }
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
    const auto plain = reporter.Get("BM_HandWrittenStream/real_time");
    auto allocations = [&](const char* name) {
        auto it = reporter.allocations.find(name);
        return it == reporter.allocations.end() ? -1.0 : it->second;
    };
    if (packets.median > 0) {
        std::printf("\nEnd to end, 1 KiB bodies: %.1f k packets/s median of 5 (%.1f-%.1f), target 100 k %s\n",
                    packets.median / 1e3, packets.min / 1e3, packets.max / 1e3,
                    packets.median >= 100e3 ? "met" : "MISSED");
        std::printf("  heap allocations per packet, both clients and the relay: %.3f\n",
                    allocations("BM_EndToEndPackets/allocs/packet"));
        const double main = allocations("BM_EndToEndPackets/cpu_us/main"),
                     busiest = allocations("BM_EndToEndPackets/cpu_us/busiest");
        if (main > 0 && busiest > 0)
            std::printf(
                "  CPU a packet: %.2f us on the sending and draining thread, %.2f us on the busiest other "
                "thread: with a core each, at most %.1f k packets/s\n",
                main, busiest, 1e3 / std::max(main, busiest));
        // Each body is scrambled by the sender and descrambled by the receiver, on two threads.
        if (const auto scramble = reporter.Get("BM_EncryptStamped/1024"); scramble.median > 0)
            std::printf("  the key stream alone, one 1 KiB body a side, allows at most %.1f k packets/s\n",
                        scramble.median / 1024 / 1e3);
    }
    const auto sending = reporter.Get("BM_ClientHalf/receiving:0/real_time"),
               receiving = reporter.Get("BM_ClientHalf/receiving:1/real_time");
    if (sending.median > 0 && receiving.median > 0)
        std::printf(
            "  one client alone against a hand-written peer: sending %.1f k/s (%.1f-%.1f), receiving %.1f "
            "k/s (%.1f-%.1f)\n",
            sending.median / 1e3, sending.min / 1e3, sending.max / 1e3, receiving.median / 1e3,
            receiving.min / 1e3, receiving.max / 1e3);
    if (plain.median > 0)
        std::printf("  hand-written loopback stream (blocking send and recv, two threads, no scrambling, no "
                    "relay): %.1f k frames/s (%.1f-%.1f)%s\n",
                    plain.median / 1e3, plain.min / 1e3, plain.max / 1e3,
                    packets.median > 0
                        ? (" ; end to end at " +
                           std::to_string(100.0 * packets.median / plain.median).substr(0, 5) + "% of it")
                              .c_str()
                        : "");
    if (const double received = allocations("BM_AllocationsPerPacket/allocs/packet"); received >= 0)
        std::printf("  client's heap allocations per packet: received %.3f (the body: 1), sent %.3f (0)\n",
                    received, allocations("BM_AllocationsPerPacket/allocs/sent"));
    benchmark::Shutdown();
    return 0;
}
