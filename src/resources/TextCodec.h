#pragma once

#include <string>
#include <string_view>

namespace Game {

// Text encodings by name (through ICU), Base64 and the numeric-character test.
namespace TextCodec {

// The ICU converter name for an encoding name as scripts spell it: "utf-8", "utf-16" (little-endian, no
// mark), "utf-16be", "utf-32", "utf-32be", "ascii", "latin1", or any name ICU knows, in any case. Throws
// std::invalid_argument naming an unknown one.
std::string ConverterName(std::string_view encoding);
// The bytes of UTF-8 `text` in `encoding`; characters it cannot hold become '?'.
std::string FromUtf8(std::string_view text, std::string_view encoding);
// `bytes` in `encoding` as UTF-8; malformed sequences become U+FFFD.
std::string ToUtf8(std::string_view bytes, std::string_view encoding);
// UTF-8 unless a UTF-8, UTF-16 or UTF-32 byte-order mark says otherwise; the mark is dropped.
std::string BytesWithMarkToUtf8(std::string_view bytes);

// RFC 4648, standard alphabet, with padding.
std::string Base64Encode(std::string_view bytes);
// Strict: the standard alphabet, a length that is a multiple of 4, padding only at the end. Throws
// std::invalid_argument otherwise.
std::string Base64Decode(std::string_view text);

// True when `text` is non-empty valid UTF-8 whose every character is a decimal digit, letter number or
// other number.
bool IsNumeric(std::string_view text);

} // namespace TextCodec
} // namespace Game
