// Message bodies and the client's pong handling fed arbitrary bytes. The first byte picks the part:
// - a ByteBuffer written from the bytes reads back every value equal, bit for bit;
// - a ByteBuffer reading the bytes agrees with a plain little/big-endian decode, and a read past the end
//   is std::out_of_range and consumes nothing;
// - a stream of received packets (pongs and others, with any body) drained by the client: the latency
//   window holds at most nine samples, none negative, the pong times follow the pongs that parse, a
//   malformed pong changes nothing, and pongs never reach the data handler while every other packet does.
#include "engine/core/Debug.h"
#include "net/ByteBuffer.h"
#include "net/ByteConverter.h"
#include "net/TcpGameClient.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace {

using Game::Events::NetDataEvent;
using Game::Net::ByteBuffer;
using Game::Net::ByteConverter;
using Game::Net::TcpGameClient;

// Draws bytes from the input; zeros once it is used up.
struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool empty() const { return at >= size; }
    std::uint8_t Byte() { return at < size ? data[at++] : 0; }
    std::uint64_t Bits(int bytes) {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | Byte();
        return v;
    }
    std::span<const std::uint8_t> Take(std::size_t n) {
        n = std::min(n, size - std::min(at, size));
        const std::span<const std::uint8_t> out(data + at, n);
        at += n;
        return out;
    }
};

using Value = std::variant<std::uint8_t, std::uint16_t, std::int32_t, std::int64_t, float, double,
                           std::string, std::vector<std::uint8_t>>;

bool SameBits(const Value& a, const Value& b) {
    if (a.index() != b.index()) return false;
    if (const float* f = std::get_if<float>(&a))
        return std::bit_cast<std::uint32_t>(*f) == std::bit_cast<std::uint32_t>(std::get<float>(b));
    if (const double* d = std::get_if<double>(&a))
        return std::bit_cast<std::uint64_t>(*d) == std::bit_cast<std::uint64_t>(std::get<double>(b));
    return a == b;
}

Value Read(ByteBuffer& reader, std::size_t kind) {
    switch (kind) {
    case 0:
        return reader.ReadByte();
    case 1:
        return reader.ReadShort();
    case 2:
        return reader.ReadInt();
    case 3:
        return reader.ReadLong();
    case 4:
        return reader.ReadFloat();
    case 5:
        return reader.ReadDouble();
    case 6:
        return reader.ReadString();
    default:
        return reader.ReadBytes();
    }
}

void RoundTrip(Input& in) {
    ByteBuffer writer;
    std::vector<Value> written;
    while (!in.empty()) {
        const std::size_t kind = in.Byte() % 8;
        Value v;
        switch (kind) {
        case 0:
            v = in.Byte();
            writer.WriteByte(std::get<0>(v));
            break;
        case 1:
            v = static_cast<std::uint16_t>(in.Bits(2));
            writer.WriteShort(std::get<1>(v));
            break;
        case 2:
            v = static_cast<std::int32_t>(in.Bits(4));
            writer.WriteInt(std::get<2>(v));
            break;
        case 3:
            v = static_cast<std::int64_t>(in.Bits(8));
            writer.WriteLong(std::get<3>(v));
            break;
        case 4:
            v = std::bit_cast<float>(static_cast<std::uint32_t>(in.Bits(4)));
            writer.WriteFloat(std::get<4>(v));
            break;
        case 5:
            v = std::bit_cast<double>(in.Bits(8));
            writer.WriteDouble(std::get<5>(v));
            break;
        case 6: {
            const auto bytes = in.Take(in.Byte());
            v = std::string(bytes.begin(), bytes.end());
            writer.WriteString(std::get<6>(v));
            break;
        }
        default: {
            const auto bytes = in.Take(in.Byte());
            v = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
            writer.WriteBytes(std::span<const std::uint8_t>(std::get<7>(v)));
            break;
        }
        }
        written.push_back(std::move(v));
    }
    const std::vector<std::uint8_t> bytes = writer.ToBytes();
    ByteBuffer reader(bytes);
    for (const Value& v : written)
        if (!SameBits(Read(reader, v.index()), v)) std::abort();
    try {
        reader.ReadByte();
    } catch (const std::out_of_range&) {
        return; // everything written was read, nothing more
    }
    std::abort();
}

// The value `kind` of ByteBuffer's layout at `at`, decoded by hand; false when it does not fit.
bool Decode(std::span<const std::uint8_t> b, std::size_t& at, std::size_t kind, Value& out) {
    auto fits = [&](std::size_t n) { return b.size() - at >= n; };
    auto little = [&](std::size_t n) {
        std::uint64_t v = 0;
        for (std::size_t i = n; i-- > 0;)
            v = (v << 8) | b[at + i];
        at += n;
        return v;
    };
    auto big = [&](std::size_t n) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i)
            v = (v << 8) | b[at + i];
        at += n;
        return v;
    };
    static constexpr std::size_t kSizes[] = {1, 2, 4, 8, 4, 8, 2, 4};
    if (!fits(kSizes[kind])) return false;
    const std::size_t start = at;
    switch (kind) {
    case 0:
        out = static_cast<std::uint8_t>(little(1));
        return true;
    case 1:
        out = static_cast<std::uint16_t>(little(2));
        return true;
    case 2:
        out = static_cast<std::int32_t>(little(4));
        return true;
    case 3:
        out = static_cast<std::int64_t>(little(8));
        return true;
    case 4:
        out = std::bit_cast<float>(static_cast<std::uint32_t>(big(4)));
        return true;
    case 5:
        out = std::bit_cast<double>(big(8));
        return true;
    case 6: {
        const std::size_t n = little(2);
        if (!fits(n)) break;
        out = std::string(b.begin() + static_cast<std::ptrdiff_t>(at),
                          b.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        return true;
    }
    default: {
        const auto n = static_cast<std::int32_t>(little(4));
        if (n < 0 || !fits(static_cast<std::size_t>(n))) break;
        out = std::vector<std::uint8_t>(b.begin() + static_cast<std::ptrdiff_t>(at),
                                        b.begin() + static_cast<std::ptrdiff_t>(at) + n);
        at += static_cast<std::size_t>(n);
        return true;
    }
    }
    at = start;
    return false;
}

// The bytes after a length byte are the buffer; the rest picks what to read.
void Reads(Input& in) {
    const std::span<const std::uint8_t> bytes = in.Take(in.Byte());
    ByteBuffer reader(bytes);
    std::size_t at = 0;
    while (!in.empty()) {
        const std::size_t kind = in.Byte() % 8;
        Value expected;
        const bool fits = Decode(bytes, at, kind, expected);
        try {
            const Value got = Read(reader, kind);
            if (!fits || !SameBits(got, expected)) std::abort();
        } catch (const std::out_of_range&) {
            if (fits) std::abort();
        }
    }
    reader.Close();
    try {
        reader.ReadByte();
    } catch (const std::logic_error&) {
        return; // closed: unusable, as documented
    }
    std::abort();
}

std::vector<std::uint8_t> BigEndian(std::int64_t a, std::int64_t b) {
    std::vector<std::uint8_t> out(16);
    for (int i = 0; i < 8; ++i) {
        out[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(static_cast<std::uint64_t>(a) >> (56 - 8 * i));
        out[static_cast<std::size_t>(8 + i)] =
            static_cast<std::uint8_t>(static_cast<std::uint64_t>(b) >> (56 - 8 * i));
    }
    return out;
}

struct Pongs {
    std::int64_t now = 0;
    std::vector<std::int16_t> delivered;
    std::shared_ptr<TcpGameClient> client;
    Pongs() {
        Game::Net::TcpGameClientOptions o;
        o.heartbeatDelayMs = 3600000;
        o.clock = [this] { return now; };
        client = std::make_shared<TcpGameClient>(o);
        client->SetDataHandler(
            [this](const std::shared_ptr<NetDataEvent>& e) { delivered.push_back(e->cmd()); });
    }
};

// Each step: the clock (8 bytes), a command (pong most often), a body kind and length, the body. A body
// kind of 0 builds a well-formed pong from the next 16 bytes, so the clocks meet every range.
void Stream(Input& in) {
    static Pongs p;
    p.client->Close();
    p.delivered.clear();
    std::vector<std::int16_t> expected;
    while (!in.empty()) {
        p.now = static_cast<std::int64_t>(in.Bits(8));
        const std::uint8_t pick = in.Byte();
        const std::int16_t cmd = pick < 160   ? TcpGameClient::NET_PONG
                                 : pick < 200 ? TcpGameClient::NET_PING
                                              : static_cast<std::int16_t>(pick * 3);
        const std::uint8_t kind = in.Byte() % 3;
        NetDataEvent::Body body;
        if (kind == 0) {
            const auto a = static_cast<std::int64_t>(in.Bits(8));
            body = BigEndian(a, static_cast<std::int64_t>(in.Bits(8)));
        } else if (kind == 1) {
            const auto bytes = in.Take(in.Byte() % 40);
            body = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
        }
        const std::vector<std::int32_t> before = p.client->pings();
        const std::int64_t msgBefore = p.client->lastPongMsgTime, remoteBefore = p.client->lastPongRemoteTime;
        p.client->EnqueueEvent(cmd, 1, body);
        p.client->HandleEvent();
        const auto& pings = p.client->pings();
        if (pings.size() > 9) std::abort();
        for (std::int32_t s : pings)
            if (s < 0) std::abort();
        if (p.client->GetPing() < 0) std::abort();
        if (cmd != TcpGameClient::NET_PONG) {
            expected.push_back(cmd);
            if (pings != before) std::abort();
            continue;
        }
        if (!body || body->size() < 16) {
            if (pings != before || p.client->lastPongMsgTime != msgBefore ||
                p.client->lastPongRemoteTime != remoteBefore)
                std::abort();
            continue;
        }
        ByteBuffer reader(*body);
        const std::int64_t a = ByteConverter::GetLocalEndian(reader.ReadLong());
        const std::int64_t remote = ByteConverter::GetLocalEndian(reader.ReadLong());
        // A round trip beyond what a sample holds, or an overflowing one, is the largest sample.
        std::int64_t elapsed = 0;
        if (__builtin_sub_overflow(p.now, a, &elapsed)) elapsed = std::numeric_limits<std::int64_t>::max();
        elapsed = std::clamp<std::int64_t>(elapsed, 0, std::numeric_limits<std::int32_t>::max());
        if (pings.empty() || pings.back() != static_cast<std::int32_t>(elapsed / 2) ||
            p.client->lastPongMsgTime != a ||
            p.client->lastPongRemoteTime != remote)
            std::abort();
    }
    if (p.delivered != expected) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Engine::Debug::SetMinimumLevel(Engine::LogLevel::Error); // malformed pongs are warnings
    Input in{data, size};
    switch (in.Byte() % 3) {
    case 0:
        RoundTrip(in);
        break;
    case 1:
        Reads(in);
        break;
    default:
        Stream(in);
        break;
    }
    return 0;
}
