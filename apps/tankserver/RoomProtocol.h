#pragma once

// The room protocol of `tankserver --rooms`, over script command numbers: command numbers, body sizes,
// refusal codes, and the reading and writing of the bodies the server itself builds or checks. All
// integers big-endian, floats IEEE single precision big-endian (docs/net.md, "Rooms").
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Game::Server::RoomProtocol {

using Bytes = std::vector<std::uint8_t>;

// Client to server, and server to client for the others' joins, leaves and packets.
constexpr std::int16_t JOIN = 700;
constexpr std::int16_t LEAVE = 701;
constexpr std::int16_t POSE = 702;
constexpr std::int16_t FIRE = 703;
constexpr std::int16_t HIT = 704;
// Server to client only.
constexpr std::int16_t JOINED = 710;
constexpr std::int16_t REFUSED = 711;

// Fixed body sizes; each of POSE, FIRE, HIT starts with the sender's vehicle id, which the server
// overwrites with the id the sender joined with.
constexpr std::size_t POSE_SIZE = 51;  // sender u16, seq u32, 11 x f32, grounded bits u8
constexpr std::size_t FIRE_SIZE = 35;  // sender u16, shot u16, kind u8, 3 x f32 muzzle, 3 x f32 dir, f32, u16
constexpr std::size_t HIT_SIZE = 22;   // sender u16, shot u16, target u16, damage f32, 3 x f32 point
constexpr std::size_t JOINED_SIZE = 6; // room u16, vehicle u16, others u8, room size u8
constexpr std::size_t LEAVE_SIZE = 3;  // vehicle u16, reason u8 (server to client)
constexpr std::size_t MAX_MODEL = 64;  // bytes of a model name in a join

// The code in a REFUSED body.
enum class Refusal : std::uint8_t {
    RoomFull = 1,
    AlreadyJoined = 2,
    NotJoined = 3,
    UnknownCommand = 4,
    BadBody = 5,
    VehicleTaken = 6,
    TooManyRooms = 7,
    ServerFull = 8,
};

// Why a member left, in the LEAVE the others get.
enum class LeaveReason : std::uint8_t { Left = 0, Disconnected = 1, Dropped = 2 };

struct Join {
    std::uint16_t room = 0;
    std::uint16_t vehicle = 0;
    std::uint8_t side = 0;
    std::string model;
};

struct Refused {
    std::int16_t cmd = 0;
    Refusal code = Refusal::BadBody;
    std::string text;
};

struct Leave {
    std::uint16_t vehicle = 0;
    LeaveReason reason = LeaveReason::Left;
};

struct Joined {
    std::uint16_t room = 0;
    std::uint16_t vehicle = 0;
    std::uint8_t others = 0;
    std::uint8_t roomSize = 0;
};

inline void Put16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
inline std::uint16_t Get16(std::span<const std::uint8_t> in, std::size_t at) {
    return static_cast<std::uint16_t>((in[at] << 8) | in[at + 1]);
}

inline Bytes EncodeJoin(const Join& j) {
    Bytes out;
    Put16(out, j.room);
    Put16(out, j.vehicle);
    out.push_back(j.side);
    out.push_back(static_cast<std::uint8_t>(j.model.size()));
    out.insert(out.end(), j.model.begin(), j.model.end());
    return out;
}

// The join, or the reason it is malformed in `error`.
inline std::optional<Join> DecodeJoin(std::span<const std::uint8_t> body, std::string& error) {
    if (body.size() < 6) {
        error = "a join body is 6 bytes and a model name of 1 to 64, got " + std::to_string(body.size()) +
                " bytes";
        return std::nullopt;
    }
    const std::size_t length = body[5];
    if (length < 1 || length > MAX_MODEL) {
        error = "a model name is 1 to 64 bytes, the join says " + std::to_string(length);
        return std::nullopt;
    }
    if (body.size() != 6 + length) {
        error = "a join naming a model of " + std::to_string(length) + " bytes is " +
                std::to_string(6 + length) + " bytes long, got " + std::to_string(body.size());
        return std::nullopt;
    }
    Join j{Get16(body, 0), Get16(body, 2), body[4], std::string(body.begin() + 6, body.end())};
    if (j.vehicle == 0) {
        error = "vehicle id 0 is reserved (it means no vehicle)";
        return std::nullopt;
    }
    return j;
}

inline Bytes EncodeJoined(const Joined& j) {
    Bytes out;
    Put16(out, j.room);
    Put16(out, j.vehicle);
    out.push_back(j.others);
    out.push_back(j.roomSize);
    return out;
}

inline std::optional<Joined> DecodeJoined(std::span<const std::uint8_t> body) {
    if (body.size() != JOINED_SIZE) return std::nullopt;
    return Joined{Get16(body, 0), Get16(body, 2), body[4], body[5]};
}

inline Bytes EncodeLeave(const Leave& l) {
    Bytes out;
    Put16(out, l.vehicle);
    out.push_back(static_cast<std::uint8_t>(l.reason));
    return out;
}

inline std::optional<Leave> DecodeLeave(std::span<const std::uint8_t> body) {
    if (body.size() != LEAVE_SIZE) return std::nullopt;
    return Leave{Get16(body, 0), static_cast<LeaveReason>(body[2])};
}

// The text is cut at 255 bytes, the most its length byte says.
inline Bytes EncodeRefused(const Refused& r) {
    Bytes out;
    Put16(out, static_cast<std::uint16_t>(r.cmd));
    out.push_back(static_cast<std::uint8_t>(r.code));
    const std::size_t length = std::min<std::size_t>(r.text.size(), 255);
    out.push_back(static_cast<std::uint8_t>(length));
    out.insert(out.end(), r.text.begin(), r.text.begin() + static_cast<std::ptrdiff_t>(length));
    return out;
}

inline std::optional<Refused> DecodeRefused(std::span<const std::uint8_t> body) {
    if (body.size() < 4 || body.size() != 4u + body[3]) return std::nullopt;
    return Refused{static_cast<std::int16_t>(Get16(body, 0)), static_cast<Refusal>(body[2]),
                   std::string(body.begin() + 4, body.end())};
}

// The fixed size of a relayed command's body, 0 for a command that is not relayed.
constexpr std::size_t RelayedSize(std::int16_t cmd) {
    return cmd == POSE ? POSE_SIZE : cmd == FIRE ? FIRE_SIZE : cmd == HIT ? HIT_SIZE : 0;
}

} // namespace Game::Server::RoomProtocol
