#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Game {

// The LZMA-alone container: 5 property bytes, the decoded size as 8 bytes little-endian (all bits set:
// unknown, the stream then ends with an end marker), the LZMA stream.
namespace Lzma {

constexpr std::size_t HEADER_SIZE = 13;
constexpr std::uint64_t UNKNOWN_SIZE = ~std::uint64_t{0};

// Encodes with the size stored and no end marker. Throws std::runtime_error on a coder failure.
std::string Compress(std::string_view input);
// Throws std::runtime_error naming the fault: a short header, a size above `limit` (claimed or found), a
// damaged or truncated stream.
std::string Decompress(std::string_view container, std::uint64_t limit);

} // namespace Lzma
} // namespace Game
