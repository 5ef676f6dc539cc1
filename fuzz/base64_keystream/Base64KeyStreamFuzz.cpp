// The Base64 text codec and the body key stream fed arbitrary bytes. The first byte picks the part:
// - bytes encode and decode back to themselves, and valid UTF-8 text does so through every text encoding
//   the scripts name;
// - arbitrary text decodes exactly when a strict reference check accepts it, to bytes that re-encode to a
//   text that decodes the same; a refusal is std::invalid_argument;
// - the key stream agrees with the plain definition (truncated remainders with %), for any command,
//   stamp, length and modulus, and scrambling twice gives the body back.
#include "net/KeyModulus.h"
#include "net/TcpBuffer.h"
#include "resources/EncryptUtil.h"
#include "resources/GameUtilFiles.h"
#include "resources/TextCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Game::GameUtilFiles;
using Game::Net::KeyModulus;
using Game::Net::TcpBuffer;
namespace TextCodec = Game::TextCodec;

constexpr std::string_view kEncodings[] = {"utf-8", "UTF-16", "utf-16be", "utf-32", "utf-32be"};

bool ValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || s.size() - i < n) return false;
        std::uint32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

// RFC 4648 with padding: a multiple of four characters of the standard alphabet, '=' only as the last one
// or two.
bool ValidBase64(std::string_view t) {
    if (t.size() % 4 != 0) return false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '+' || c == '/';
        if (letter) continue;
        const std::size_t fromEnd = t.size() - i;
        if (c != '=' || fromEnd > 2 || (fromEnd == 2 && t.back() != '=')) return false;
    }
    return true;
}

void RoundTrip(std::string_view bytes, std::uint8_t pick) {
    const std::string text = TextCodec::Base64Encode(bytes);
    if (text.size() != (bytes.size() + 2) / 3 * 4 || !ValidBase64(text)) std::abort();
    if (TextCodec::Base64Decode(text) != bytes) std::abort();
    if (!ValidUtf8(bytes)) return;
    if (Game::Utilities::EncryptUtil::Decode(Game::Utilities::EncryptUtil::Encode(bytes)) != bytes)
        std::abort();
    const std::string_view encoding = kEncodings[pick % std::size(kEncodings)];
    if (GameUtilFiles::DecodeBase64(GameUtilFiles::EncodeBase64(bytes, encoding), encoding) != bytes)
        std::abort();
}

void Decode(std::string_view text, std::uint8_t pick) {
    std::string bytes;
    try {
        bytes = TextCodec::Base64Decode(text);
    } catch (const std::invalid_argument&) {
        if (ValidBase64(text)) std::abort();
        // The scripts' decoder refuses the same text the same way, whatever the encoding.
        try {
            GameUtilFiles::DecodeBase64(text, kEncodings[pick % std::size(kEncodings)]);
        } catch (const std::invalid_argument&) {
            return;
        }
        std::abort();
    }
    if (!ValidBase64(text)) std::abort();
    const std::size_t pad = text.empty() ? 0 : (text.back() == '=') + (text[text.size() - 2] == '=');
    if (bytes.size() != text.size() / 4 * 3 - pad) std::abort();
    if (TextCodec::Base64Decode(TextCodec::Base64Encode(bytes)) != bytes) std::abort();
    // Any bytes: the text decoding never fails on them (malformed sequences are replaced).
    GameUtilFiles::DecodeBase64(text, kEncodings[pick % std::size(kEncodings)]);
}

std::vector<std::uint8_t> ReferenceKey(std::int16_t cmd16, std::int16_t stamp16, std::int32_t n,
                                       std::int32_t m) {
    auto wrap = [](std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); };
    std::vector<std::uint8_t> key;
    if (n <= 0) return key;
    std::int32_t cmd = cmd16, stamp = stamp16;
    std::int32_t a = wrap(std::int64_t{cmd & n} + (cmd ^ stamp)) % m;
    for (std::int32_t i = 0; i < n; ++i) {
        cmd = wrap(std::int64_t{cmd} - (stamp ^ wrap(std::int64_t{n} * a)) % m);
        const std::int32_t b = cmd % m;
        key.push_back(static_cast<std::uint8_t>(b & 0xFF));
        stamp = wrap(std::int64_t{stamp} - a);
        a = b;
    }
    return key;
}

std::uint32_t Get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// cmd (2), stamp (2), the length (2, at most 4095 bytes), the modulus (4: 0 picks the default; else taken
// positive), then the body, repeated to the length.
void KeyStream(const std::uint8_t* data, std::size_t size) {
    if (size < 10) return;
    const auto cmd = static_cast<std::int16_t>(data[0] << 8 | data[1]);
    const auto stamp = static_cast<std::int16_t>(data[2] << 8 | data[3]);
    const std::int32_t n = (data[4] << 8 | data[5]) % 4096;
    std::int32_t m = static_cast<std::int32_t>(Get32(data + 6) & 0x7FFFFFFF);
    if (m == 0) m = KeyModulus::DEFAULT;
    const KeyModulus modulus(m);
    for (std::size_t i = 0; i + 4 <= size; i += 4) {
        const auto x = static_cast<std::int32_t>(Get32(data + i));
        if (modulus.Rem(x) != x % m) std::abort();
    }
    const std::vector<std::uint8_t> key = TcpBuffer::GetKey(cmd, stamp, n, modulus);
    if (key != ReferenceKey(cmd, stamp, n, m)) std::abort();
    std::vector<std::uint8_t> body(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = size > 10 ? data[10 + i % (size - 10)] : 0;
    std::vector<std::uint8_t> scrambled = body;
    TcpBuffer::Encrypt(cmd, stamp, n, scrambled.data(), modulus);
    for (std::size_t i = 0; i < body.size(); ++i)
        if (scrambled[i] != (body[i] ^ key[i])) std::abort();
    TcpBuffer::Encrypt(cmd, stamp, n, scrambled.data(), modulus);
    if (scrambled != body) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    switch (data[0] % 3) {
    case 0:
        RoundTrip(rest, data[1]);
        break;
    case 1:
        Decode(rest, data[1]);
        break;
    default:
        KeyStream(data + 2, size - 2);
        break;
    }
    return 0;
}
