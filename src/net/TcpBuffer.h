#pragma once

#include "net/KeyModulus.h"
#include "net/NetDataEvent.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Game::Net {

// Where the assembler reads from: a socket, or bytes in memory. Errors are thrown.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Bytes that can be read now without blocking.
    virtual std::int64_t Available() = 0;
    // Reads exactly `n` bytes; called only with n <= Available().
    virtual void Read(std::uint8_t* out, std::size_t n) = 0;
};

// Receives the packets the assembler completes.
class IPacketSink {
public:
    virtual ~IPacketSink() = default;
    virtual void EnqueueEvent(std::int16_t cmd, std::int16_t stamp, Events::NetDataEvent::Body body) = 0;
};

// Cuts the received byte stream into packets: a 9-byte big-endian header (length = body + 5, cmd, stamp,
// compressed flag) and a scrambled body, zlib-compressed when flagged. Also the key stream that scrambles
// bodies in both directions.
class TcpBuffer {
public:
    static constexpr std::int32_t HEAD_SIZE = 9;
    // The receive-buffer size every socket gets; a body is taken only when all of it is readable at once.
    static constexpr std::int32_t MAX_RECEIVE = 1048576;
    // An inflated body beyond this is a protocol error, not an allocation without end.
    static constexpr std::size_t MAX_INFLATED = 16u << 20;

    explicit TcpBuffer(IPacketSink& tcp, KeyModulus modulus = KeyModulus::Current());

    // Drops a pending header.
    void Clear();
    // Delivers every complete packet the source holds, in order. Throws on socket and decompression errors
    // and on a length whose body can never fit in MAX_RECEIVE.
    void TryGetSocketData(ByteSource& socket);

    const KeyModulus& keyModulus() const { return _modulus; }
    void SetKeyModulus(KeyModulus modulus) { _modulus = modulus; }

    // `needKeylen` key bytes for cmd and stamp; empty for needKeylen <= 0.
    static std::vector<std::uint8_t> GetKey(std::int16_t cmd, std::int16_t stamp, std::int32_t needKeylen);
    static std::vector<std::uint8_t> GetKey(std::int16_t cmd, std::int16_t stamp, std::int32_t needKeylen,
                                            const KeyModulus& modulus);
    // XORs the first needKeylen bytes of data with the key, in place; scrambles and descrambles. Does nothing
    // for null data.
    static void Encrypt(std::int16_t cmd, std::int16_t stamp, std::int32_t needKeylen, std::uint8_t* data);
    static void Encrypt(std::int16_t cmd, std::int16_t stamp, std::int32_t needKeylen, std::uint8_t* data,
                        const KeyModulus& modulus);

    // Inflates a zlib stream in chunks of 2048 bytes. Throws std::runtime_error when the stream is damaged or
    // cut short, or inflates past MAX_INFLATED.
    static std::vector<std::uint8_t> unCompressData(std::span<const std::uint8_t> bytes);

    // Big-endian reads at `offset`; throw std::out_of_range when the value does not fit in `bs`.
    static std::int32_t ReadInt32(std::span<const std::uint8_t> bs, std::size_t offset);
    static std::int16_t ReadInt16(std::span<const std::uint8_t> bs, std::size_t offset);

    IPacketSink& tcp;
    std::uint8_t headData[HEAD_SIZE] = {};
    std::int32_t packSize = -1; // -1 while no header is pending
    std::int16_t cmd = 0;
    std::int16_t stamp = 0;
    bool Compressed = false;
    std::int32_t body_size = 0;

private:
    KeyModulus _modulus;
};

// Bytes in memory as a source: the server reads each socket empty into one of these, tests and the fuzzer
// feed chunks through it.
class MemorySource : public ByteSource {
public:
    void Append(std::span<const std::uint8_t> bytes);
    std::int64_t Available() override { return static_cast<std::int64_t>(_bytes.size() - _position); }
    void Read(std::uint8_t* out, std::size_t n) override;

private:
    std::vector<std::uint8_t> _bytes;
    std::size_t _position = 0;
};

} // namespace Game::Net
