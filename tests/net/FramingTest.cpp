/*
 * Checks the packet framing, body scrambling and inflating of the network layer. A packet is a
 * four-byte length, a two-byte cmd, a two-byte stamp, a flag byte and a body XORed with a key
 * stream. The key tests hold KeyModulus, GetKey and Encrypt to plain reference arithmetic, and the
 * framing test takes TransBytes output apart. The assembler tests push bytes through a memory
 * source into a TcpBuffer and look at what a recording sink was handed. TransBytes scrambles the
 * caller's array in place, so expected bodies come from a saved copy or a fresh build.
 */
#include "NetTestSupport.h"

#include "engine/app/Settings.h"
#include "net/KeyModulus.h"
#include "net/TcpBuffer.h"
#include "net/TcpGameClient.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Game::Net;
using NetTest::Bytes;

namespace {

// The key stream written down step by step, with the % operator, to hold the fast version to.
Bytes ReferenceKey(std::int32_t cmd, std::int32_t stamp, std::int32_t n, std::int32_t m) {
    // Sums and products are formed in 64 bits and then cut to 32, so overflow wraps around instead
    // of being undefined signed arithmetic.
    auto wrap = [](std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); };
    Bytes key;
    if (n <= 0) return key;
    // The length n is part of the seed and of each later step, so a key for 10 bytes is not simply
    // the start of a key for 20. With cmd 5, stamp 2, n 8 and m 65521, a starts as (5 & 8) + (5 ^
    // 2) = 7.
    std::int32_t a = wrap(std::int64_t{cmd & n} + (cmd ^ stamp)) % m;
    for (std::int32_t i = 0; i < n; ++i) {
        // The remainder binds tighter than the subtraction, so cmd itself is not reduced and can
        // drift to the 32-bit ends. Continuing the example: 8 * 7 = 56, 2 ^ 56 = 58, and cmd
        // becomes 5 - 58 = -53.
        cmd = wrap(std::int64_t{cmd} - (stamp ^ wrap(std::int64_t{n} * a)) % m);
        const std::int32_t b = cmd % m;
        // b keeps the sign of cmd, and the mask takes its low byte: -53 gives 203.
        key.push_back(static_cast<std::uint8_t>(b & 0xFF));
        // The stamp moves by the old a, so this must come before a takes the value of b. In the
        // example it goes from 2 to -5.
        stamp = wrap(std::int64_t{stamp} - a);
        a = b;
    }
    return key;
}

// Gives 7, 38, 69 and so on, repeating after 256 bytes because 31 is odd. Neighbouring bytes
// differ, so a shifted or dropped byte shows up in a comparison.
Bytes Sequence(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return b;
}

Bytes Compress(const Bytes& plain) {
    // size goes in as the capacity of out and comes back from compress2 as the number of bytes
    // written, which is why out is trimmed afterwards.
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, plain.data(), static_cast<uLong>(plain.size()), 6), Z_OK);
    out.resize(size);
    return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Builds the nine header bytes alone, so a test can announce a length that does not match any
// body. The length counts the five bytes of cmd, stamp and flag plus the body, but not its own
// four bytes.
Bytes Header(std::int32_t length, std::int16_t cmd, std::int16_t stamp, std::uint8_t flag = 0) {
    Bytes h;
    for (std::uint8_t b : TcpGameClient::intC2S(length))
        h.push_back(b);
    for (std::uint8_t b : TcpGameClient::shortC2S(cmd))
        h.push_back(b);
    for (std::uint8_t b : TcpGameClient::shortC2S(stamp))
        h.push_back(b);
    h.push_back(flag);
    return h;
}

struct Received {
    std::int16_t cmd;
    std::int16_t stamp;
    Game::Events::NetDataEvent::Body body;
};

// Keeps packets in arrival order, and the body as it was handed over, so a test can tell an absent
// body from an empty one.
struct Sink : IPacketSink {
    std::vector<Received> packets;
    void EnqueueEvent(std::int16_t cmd, std::int16_t stamp, Game::Events::NetDataEvent::Body body) override {
        packets.push_back({cmd, stamp, std::move(body)});
    }
};

// The sink must stay declared before the buffer, since members are initialised in that order and
// the buffer is constructed from the sink.
struct Assembler {
    Sink sink;
    TcpBuffer buffer{sink};
    MemorySource source;
    // Makes one read attempt per call, so several packets fed together have to come out of that
    // single attempt.
    void Feed(const Bytes& bytes) {
        source.Append(bytes);
        buffer.TryGetSocketData(source);
    }
};

} // namespace

TEST(KeyModulusTest, RemainderMatchesTheOperatorForEveryModulusShape) {
    // Covers the smallest and largest positive modulus, powers of two, and odd values of several
    // sizes.
    const std::int32_t moduli[] = {1, 2, 3, 7, 251, 256, 65521, 65536, 1000003, 0x40000000, 0x7fffffff};
    const std::int32_t values[] = {0,
                                   1,
                                   -1,
                                   2,
                                   -2,
                                   7,
                                   -7,
                                   255,
                                   -256,
                                   65535,
                                   -65536,
                                   123456789,
                                   -987654321,
                                   std::numeric_limits<std::int32_t>::max(),
                                   std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::min() + 1};
    for (std::int32_t m : moduli) {
        const KeyModulus modulus(m);
        for (std::int32_t x : values) {
            SCOPED_TRACE(fmt::format("{} rem {}", x, m));
            EXPECT_EQ(modulus.Rem(x), x % m);
        }
        // The 64-bit counter passes through both signs and zero's neighbourhood in steps of 7.
        for (std::int64_t x = -300000; x <= 300000; x += 7)
            EXPECT_EQ(modulus.Rem(static_cast<std::int32_t>(x)), x % m);
    }
    // The remainder follows the sign of the dividend, as the C++ operator does: -7 is -1 * 5 - 2,
    // so the result is -2 and not 3.
    EXPECT_EQ(KeyModulus(5).Rem(-7), -2);
}

TEST(KeyModulusTest, SettingIsReadWithItsDefaultAndRejectedWhenNotAPositiveInteger) {
    // Settings are shared static state. Clearing them here exposes the default, and clearing them
    // at the end keeps the last bad value from reaching other tests.
    Engine::Settings::Clear();
    EXPECT_EQ(KeyModulus::FromSettings().value(), KeyModulus::DEFAULT);
    Engine::Settings::Set(KeyModulus::SETTING, "7919");
    EXPECT_EQ(KeyModulus::FromSettings().value(), 7919);
    // 4294967296 is 2 to the power 32, which would become 0 if it were cut to 32 bits before the
    // range check.
    for (const char* bad : {"0", "-5", "abc", "4294967296", ""}) {
        SCOPED_TRACE(bad);
        Engine::Settings::Set(KeyModulus::SETTING, bad);
        // A plain try block is used instead of EXPECT_THROW because the message has to name the
        // setting.
        try {
            KeyModulus::FromSettings();
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("net.keyModulus"), std::string::npos) << e.what();
        }
    }
    Engine::Settings::Clear();
    EXPECT_THROW(KeyModulus(0), std::invalid_argument);
}

TEST(KeyStreamTest, MatchesTheStepByStepAlgorithmWithSignedValues) {
    struct Row {
        std::int16_t cmd, stamp;
        std::int32_t n, m;
    } rows[] = {{5, 2, 8, 65521},       {6, 3, 16, 65521},    {-1, -32768, 64, 65521},
                {32767, 32767, 300, 7}, {-12345, 2, 1000, 1}, {100, -7, 100, 0x7fffffff},
                {1, 1, 1, 256},         {0, 0, 50, 3}};
    for (const Row& r : rows) {
        SCOPED_TRACE(fmt::format("cmd {} stamp {} n {} M {}", r.cmd, r.stamp, r.n, r.m));
        EXPECT_EQ(TcpBuffer::GetKey(r.cmd, r.stamp, r.n, KeyModulus(r.m)),
                  ReferenceKey(r.cmd, r.stamp, r.n, r.m));
    }
    // Long bodies, every modulus shape, and moduli large enough for cmd to wrap around 32 bits.
    for (std::int32_t m : {1, 2, 3, 255, 256, 65521, 1000003, 0x40000000, 0x7fffffff})
        for (std::int16_t cmd : {-32768, -1, 0, 9, 32767})
            for (std::int16_t stamp : {-32768, -3, 1, 32767}) {
                SCOPED_TRACE(fmt::format("cmd {} stamp {} M {}", cmd, stamp, m));
                // Stops at the first mismatch, as going on could print up to 180 pairs of
                // 5000-byte arrays.
                ASSERT_EQ(TcpBuffer::GetKey(cmd, stamp, 5000, KeyModulus(m)),
                          ReferenceKey(cmd, stamp, 5000, m));
            }
    // A zero or negative length gives an empty key rather than an error.
    EXPECT_TRUE(TcpBuffer::GetKey(5, 2, 0).empty());
    EXPECT_TRUE(TcpBuffer::GetKey(5, 2, -3).empty());
    // Different moduli give different streams: the setting must agree on both ends.
    EXPECT_NE(TcpBuffer::GetKey(9, 2, 32, KeyModulus(65521)), TcpBuffer::GetKey(9, 2, 32, KeyModulus(7919)));
}

// Random headers, bodies and lengths around every word and vector width, with moduli from tiny to ones
// whose cmd walks across the 32-bit ends: the in-place scrambling equals body XOR the step-by-step key.
TEST(KeyStreamTest, EncryptEqualsTheStepByStepKeyOnRandomBodiesOfManySizes) {
    // The fixed seed makes each run draw the same sizes, headers and bodies, so a failure can be
    // repeated.
    std::mt19937 rng(20270102);
    std::vector<std::int32_t> sizes = {1,  2,  3,  7,   8,   9,    15,   16,   17,   31,    32,    33,
                                       63, 64, 65, 255, 256, 1023, 1024, 1025, 4096, 65535, 65536, 70001};
    for (int i = 0; i < 40; ++i)
        sizes.push_back(static_cast<std::int32_t>(rng() % 3000) + 1);
    for (std::int32_t m :
         {KeyModulus::DEFAULT, 3, 256, 1000003, 0x00ffffff, 16777259, 0x40000000, 0x7fffffff})
        for (std::int32_t n : sizes) {
            const auto cmd = static_cast<std::int16_t>(rng()), stamp = static_cast<std::int16_t>(rng());
            SCOPED_TRACE(fmt::format("cmd {} stamp {} n {} M {}", cmd, stamp, n, m));
            Bytes body(static_cast<std::size_t>(n));
            for (std::uint8_t& b : body)
                b = static_cast<std::uint8_t>(rng());
            // Encrypt overwrites body, so the expected result is worked out from a copy first.
            Bytes expected = body;
            const Bytes key = ReferenceKey(cmd, stamp, n, m);
            for (std::size_t i = 0; i < expected.size(); ++i)
                expected[i] ^= key[i];
            TcpBuffer::Encrypt(cmd, stamp, n, body.data(), KeyModulus(m));
            ASSERT_EQ(body, expected);
        }
}

TEST(KeyStreamTest, ScramblingTwiceRestoresTheBodyAndAbsentDataIsIgnored) {
    const Bytes plain = Sequence(777);
    Bytes data = plain;
    // XOR undoes itself when the key is the same, so both calls must agree on cmd, stamp and
    // length.
    TcpBuffer::Encrypt(-3, 400, static_cast<std::int32_t>(data.size()), data.data());
    EXPECT_NE(data, plain);
    TcpBuffer::Encrypt(-3, 400, static_cast<std::int32_t>(data.size()), data.data());
    EXPECT_EQ(data, plain);
    TcpBuffer::Encrypt(-3, 400, 10, nullptr); // nothing to scramble
    // Only the first needKeylen bytes change.
    data = plain;
    // The length passed is 10 although the array holds 777 bytes; the check below looks at the
    // untouched tail.
    TcpBuffer::Encrypt(1, 2, 10, data.data());
    EXPECT_TRUE(std::equal(plain.begin() + 10, plain.end(), data.begin() + 10));
}

TEST(FramingTest, PacketSizesAndHeaderFields) {
    // The wire size is the body plus nine header bytes, so the 8-byte ping takes 17 and its length
    // field reads 8 + 5 = 13.
    struct Row {
        const char* what;
        std::int16_t cmd;
        std::size_t body;
        std::size_t wire;
    } rows[] = {{"empty body", 1000, 0, 9},
                {"ping", TcpGameClient::NET_PING, 8, 17},
                {"pong", TcpGameClient::NET_PONG, 16, 25}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Bytes body = Sequence(r.body);
        // Saved before TransBytes runs, because that call scrambles body.
        const Bytes plain = body;
        const Bytes packet = TcpGameClient::TransBytes(r.cmd, -2, body);
        ASSERT_EQ(packet.size(), r.wire);
        EXPECT_EQ(TcpBuffer::ReadInt32(packet, 0), static_cast<std::int32_t>(r.body + 5));
        EXPECT_EQ(TcpBuffer::ReadInt16(packet, 4), r.cmd);
        EXPECT_EQ(TcpBuffer::ReadInt16(packet, 6), -2);
        EXPECT_EQ(packet[8], 0);
        // The body went out scrambled, and the caller's bytes were scrambled in place.
        EXPECT_TRUE(std::equal(body.begin(), body.end(), packet.begin() + 9));
        Bytes back(packet.begin() + 9, packet.end());
        TcpBuffer::Encrypt(r.cmd, -2, static_cast<std::int32_t>(back.size()), back.data());
        EXPECT_EQ(back, plain);
    }
    // Integers go out with the high byte first, and negative ones in two's complement.
    EXPECT_EQ(TcpGameClient::intC2S(-2), (std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFE}));
    EXPECT_EQ(TcpGameClient::shortC2S(0x1234), (std::array<std::uint8_t, 2>{0x12, 0x34}));
    EXPECT_THROW(TcpBuffer::ReadInt32(Bytes(3), 0), std::out_of_range);
    // Offset 3 of a 4-byte array leaves one byte where two are needed.
    EXPECT_THROW(TcpBuffer::ReadInt16(Bytes(4), 3), std::out_of_range);
}

TEST(AssemblerTest, DeliversWholePacketsInOrderWithSignedHeadersAndAbsentEmptyBodies) {
    Assembler a;
    Bytes first = Sequence(40);
    Bytes empty;
    // Both packets arrive in one feed, and the second consists of a header alone.
    a.Feed(Concat({TcpGameClient::TransBytes(-7, -32768, first), TcpGameClient::TransBytes(12, 3, empty)}));
    ASSERT_EQ(a.sink.packets.size(), 2u);
    EXPECT_EQ(a.sink.packets[0].cmd, -7);
    EXPECT_EQ(a.sink.packets[0].stamp, -32768);
    ASSERT_TRUE(a.sink.packets[0].body);
    EXPECT_EQ(*a.sink.packets[0].body, Sequence(40));
    EXPECT_EQ(a.sink.packets[1].cmd, 12);
    EXPECT_FALSE(a.sink.packets[1].body.has_value()); // absent, not an empty array
    // The value -1 means that no header is waiting for its body.
    EXPECT_EQ(a.buffer.packSize, -1);
}

TEST(AssemblerTest, AHeaderWaitsForItsBodyAndThePacketGoesOutOnceTheBodyIsReadable) {
    Assembler a;
    Bytes body = Sequence(30);
    const Bytes packet = TcpGameClient::TransBytes(20, 2, body);
    a.Feed(Bytes(packet.begin(), packet.begin() + 9));
    EXPECT_TRUE(a.sink.packets.empty());
    // The pending size is the raw length field, 30 + 5, not the body size.
    EXPECT_EQ(a.buffer.packSize, 35);
    a.Feed(Bytes(packet.begin() + 9, packet.begin() + 20));
    EXPECT_TRUE(a.sink.packets.empty());
    a.Feed(Bytes(packet.begin() + 20, packet.end()));
    ASSERT_EQ(a.sink.packets.size(), 1u);
    EXPECT_EQ(*a.sink.packets[0].body, Sequence(30));
}

TEST(AssemblerTest, AShortBodyArrivingAfterItsHeaderIsDeliveredWithoutFurtherTraffic) {
    // Bodies of 1 to 8 bytes: fewer than a header's nine, so nothing behind them may be awaited.
    for (std::size_t size : {1u, 4u, 8u}) {
        SCOPED_TRACE(size);
        Assembler a;
        Bytes body = Sequence(size);
        const Bytes packet = TcpGameClient::TransBytes(100, 3, body);
        a.Feed(Bytes(packet.begin(), packet.begin() + 9));
        EXPECT_TRUE(a.sink.packets.empty());
        a.Feed(Bytes(packet.begin() + 9, packet.end()));
        ASSERT_EQ(a.sink.packets.size(), 1u);
        EXPECT_EQ(a.sink.packets[0].cmd, 100);
        EXPECT_EQ(*a.sink.packets[0].body, Sequence(size));
        EXPECT_EQ(a.buffer.packSize, -1);
    }
    // A ping split after its header, then the rest byte by byte: out with its last byte.
    Assembler a;
    // TransBytes scrambles clock, so the final comparison builds the same bytes again.
    Bytes clock = NetTest::BigEndian64({1'700'000'000'000});
    const Bytes ping = TcpGameClient::TransBytes(TcpGameClient::NET_PING, 9, clock);
    a.Feed(Bytes(ping.begin(), ping.begin() + 9));
    for (std::size_t at = 9; at < ping.size(); ++at) {
        // Checked before each of the eight body bytes is fed, so delivery even one byte early is
        // caught.
        EXPECT_TRUE(a.sink.packets.empty()) << at;
        a.Feed(Bytes(ping.begin() + static_cast<std::ptrdiff_t>(at),
                     ping.begin() + static_cast<std::ptrdiff_t>(at) + 1));
    }
    ASSERT_EQ(a.sink.packets.size(), 1u);
    EXPECT_EQ(*a.sink.packets[0].body, NetTest::BigEndian64({1'700'000'000'000}));
}

TEST(AssemblerTest, LengthsBelowFiveDeliverNoBodyAndTheStreamGoesOn) {
    // A length of 5 stands for an empty body, so these announce less than nothing. The smallest
    // 32-bit value also covers the case where subtracting 5 would overflow. The packet behind must
    // be read from right after the nine header bytes.
    for (std::int32_t length : {4, 0, -1, std::numeric_limits<std::int32_t>::min()}) {
        SCOPED_TRACE(length);
        Assembler a;
        Bytes body = Sequence(10);
        a.Feed(Concat({Header(length, 30, 2), TcpGameClient::TransBytes(31, 3, body)}));
        ASSERT_EQ(a.sink.packets.size(), 2u);
        EXPECT_EQ(a.sink.packets[0].cmd, 30);
        EXPECT_FALSE(a.sink.packets[0].body.has_value());
        EXPECT_EQ(*a.sink.packets[1].body, Sequence(10));
    }
}

TEST(AssemblerTest, ABodyThatCanNeverFitTheReceiveBufferIsAProtocolError) {
    // MAX_RECEIVE + 6 announces a body one byte over the limit. Since just 100 bytes follow, the
    // error has to come from the header instead of waiting for the rest.
    for (std::int32_t length : {std::numeric_limits<std::int32_t>::max(), TcpBuffer::MAX_RECEIVE + 6}) {
        SCOPED_TRACE(length);
        Assembler a;
        try {
            a.Feed(Concat({Header(length, 40, 2), Sequence(100)}));
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("1048576"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(a.sink.packets.empty());
    }
    // The largest body that fits is still a packet.
    Assembler a;
    // The limit applies to the body alone: the whole packet is nine bytes longer and still passes.
    Bytes big(TcpBuffer::MAX_RECEIVE, 0x5A);
    a.Feed(TcpGameClient::TransBytes(41, 2, big));
    ASSERT_EQ(a.sink.packets.size(), 1u);
    EXPECT_EQ(a.sink.packets[0].body->size(), static_cast<std::size_t>(TcpBuffer::MAX_RECEIVE));
}

TEST(AssemblerTest, CompressedBodiesAreDescrambledWithTheWireLengthThenInflated) {
    Bytes plain(5000);
    // The values wrap at 256 when stored in bytes, giving a repeating pattern that compresses
    // well.
    std::iota(plain.begin(), plain.end(), 0);
    Bytes wire = Compress(plain);
    const std::size_t wireLength = wire.size();
    Bytes packet = TcpGameClient::TransBytes(50, 9, wire); // scrambles the compressed bytes
    // TransBytes writes a 0 flag, so the compressed mark is set by hand. The flag lies outside the
    // scrambled body, so the key is not affected.
    packet[8] = 1;
    EXPECT_EQ(TcpBuffer::ReadInt32(packet, 0), static_cast<std::int32_t>(wireLength + 5));
    Assembler a;
    a.Feed(packet);
    ASSERT_EQ(a.sink.packets.size(), 1u);
    EXPECT_EQ(*a.sink.packets[0].body, plain);
}

TEST(AssemblerTest, DamagedCutOrOversizedCompressedBodiesAreErrors) {
    const Bytes good = Compress(Sequence(3000));
    Bytes damaged = good;
    damaged[good.size() / 2] ^= 0xFF;
    // Byte 2 is the first one after the two-byte zlib header, so the compressed data is damaged at
    // its very start as well as in the middle.
    damaged[2] ^= 0x55;
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    // Zeros shrink to a tiny fraction of their size, so the bound has to be enforced on the
    // inflated output. This one exceeds it by a single byte.
    const Bytes bomb = Compress(Bytes(TcpBuffer::MAX_INFLATED + 1, 0));
    struct Row {
        const char* what;
        Bytes body;
    } rows[] = {
        {"damaged", damaged}, {"cut short", cut}, {"past the bound", bomb}, {"not zlib", Sequence(64)}};
    for (Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_THROW(TcpBuffer::unCompressData(r.body), std::runtime_error);
        Assembler a;
        // Sends the same body through the assembler with the compressed flag set: the error must
        // come out of Feed, and no packet may reach the sink.
        EXPECT_THROW(a.Feed(NetTest::ServerPacket(51, 2, r.body, 1)), std::runtime_error);
        EXPECT_TRUE(a.sink.packets.empty());
    }
    // Exactly MAX_INFLATED bytes are still accepted.
    EXPECT_EQ(TcpBuffer::unCompressData(Compress(Bytes(TcpBuffer::MAX_INFLATED, 7))).size(),
              TcpBuffer::MAX_INFLATED);
}
