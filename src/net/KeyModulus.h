#pragma once

#include <cstdint>

namespace Game::Net {

__extension__ typedef unsigned __int128 KeyModulusWide;

// The modulus shared by client and server for the body key stream, with the constant that turns each
// truncated remainder into two multiplications: the key stream takes two remainders per body byte.
class KeyModulus {
public:
    static constexpr std::int32_t DEFAULT = 65521;
    static constexpr const char* SETTING = "net.keyModulus";

    // Throws std::invalid_argument naming `modulus` unless it is positive.
    explicit KeyModulus(std::int32_t modulus);

    std::int32_t value() const { return _modulus; }

    // x rem M with the sign of x (-7 rem 5 = -2), as the % operator; no division.
    std::int32_t Rem(std::int32_t x) const { return RemHigh(x) - RemCorrection(x); }
    // The two parts of Rem, for callers that fold the correction into other work.
    std::int32_t RemHigh(std::int32_t x) const {
        const std::uint64_t low = _magic * static_cast<std::uint64_t>(static_cast<std::int64_t>(x));
        return static_cast<std::int32_t>(
            (static_cast<KeyModulusWide>(low) * static_cast<std::uint64_t>(_modulus)) >> 64);
    }
    std::int32_t RemCorrection(std::int32_t x) const { return (_modulus - 1) & (x >> 31); }

    // The value of the setting `net.keyModulus`, DEFAULT when it is not set. Throws std::invalid_argument
    // naming the setting when it is not a positive 32-bit integer.
    static KeyModulus FromSettings();

    // The process-wide modulus used by TcpBuffer::GetKey and Encrypt without an explicit one. Thread-safe.
    static const KeyModulus& Current();
    static void SetCurrent(std::int32_t modulus);
    // Reads the setting into Current(); returns it.
    static const KeyModulus& LoadCurrent();

private:
    std::int32_t _modulus;
    std::uint64_t _magic;
};

} // namespace Game::Net
