#pragma once

#include "NetTestSupport.h"

#include <zlib.h>

namespace NetTest {

// `bytes` as a zlib stream, as a server compresses a body.
inline Bytes Deflate(const Bytes& bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    Bytes out(size);
    EXPECT_EQ(
        compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION),
        Z_OK);
    out.resize(size);
    return out;
}

// A packet whose compressed body inflates to `inflated` zero bytes: small on the wire, large inside.
inline Bytes Bomb(std::int16_t cmd, std::int16_t stamp, std::size_t inflated) {
    return ServerPacket(cmd, stamp, Deflate(Bytes(inflated, 0)), 1);
}

inline Bytes Ping(std::int16_t stamp, std::int64_t clock) {
    return ServerPacket(Game::Net::TcpGameClient::NET_PING, stamp, BigEndian64({clock}));
}

} // namespace NetTest
