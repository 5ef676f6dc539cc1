/*
 * Converts text between UTF-8 and named encodings through ICU, encodes and decodes Base64, and
 * tests for numeric characters. Conversions pass through UTF-16: ConverterName settles the
 * encoding, ToUnicode reads the source bytes and FromUnicode writes the target bytes. UTF-8 input
 * that is already well formed skips that trip in ToUtf8. BytesWithMarkToUtf8 picks the encoding
 * from the leading bytes and hands the rest to ToUtf8. No state is kept between calls, since a
 * converter is opened for one conversion and closed with it.
 */
#include "resources/TextCodec.h"

#include "engine/core/Text.h"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/utf8.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace Game::TextCodec {

namespace {

// ICU converters are C handles; this deleter closes them on the throwing paths as well as on
// return.
struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// ICU warnings do not count as failures here, so a name that resolves with a warning is accepted.
Converter Open(const std::string& name) {
    UErrorCode status = U_ZERO_ERROR;
    Converter c(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status) || !c) throw std::invalid_argument(fmt::format("unknown text encoding '{}'", name));
    return c;
}

// The first buffer allows one UTF-16 unit per byte plus a terminator. The UTF-8 bytes C3 A9 get 3
// units, ICU reports n = 1, and the final resize leaves one unit.
std::u16string ToUnicode(std::string_view bytes, const std::string& converter) {
    Converter c = Open(converter);
    std::u16string out(bytes.size() + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(c.get(), out.data(), static_cast<int32_t>(out.size()), bytes.data(),
                              static_cast<int32_t>(bytes.size()), &status);
    // On overflow n still holds the full length needed, so one retry is enough. The status must be
    // cleared first, because ICU functions do nothing when entered with a failure code.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<std::size_t>(n) + 1, u'\0');
        status = U_ZERO_ERROR;
        n = ucnv_toUChars(c.get(), out.data(), static_cast<int32_t>(out.size()), bytes.data(),
                          static_cast<int32_t>(bytes.size()), &status);
    }
    if (U_FAILURE(status))
        throw std::runtime_error(fmt::format("text decoding failed: {}", u_errorName(status)));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string FromUnicode(const std::u16string& text, const std::string& converter) {
    Converter c = Open(converter);
    UErrorCode status = U_ZERO_ERROR;
    // Converters whose smallest unit is wider than one byte, such as UTF-16 and UTF-32, refuse
    // this one-byte substitute and keep their own. The status is therefore reset below; left as a
    // failure it would stop the conversion.
    ucnv_setSubstChars(c.get(), "?", 1, &status);
    status = U_ZERO_ERROR;
    // Four bytes per UTF-16 unit cover UTF-8 (at most 3) and UTF-32 (4); the extra 4 leave room
    // for the terminator.
    std::string out(text.size() * 4 + 4, '\0');
    int32_t n = ucnv_fromUChars(c.get(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                                static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<std::size_t>(n) + 1, '\0');
        status = U_ZERO_ERROR;
        n = ucnv_fromUChars(c.get(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                            static_cast<int32_t>(text.size()), &status);
    }
    if (U_FAILURE(status))
        throw std::runtime_error(fmt::format("text encoding failed: {}", u_errorName(status)));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Returns -1 for '=' too, so Base64Decode has to deal with padding before it asks.
int Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

} // namespace

std::string ConverterName(std::string_view encoding) {
    std::string name(encoding);
    for (char& ch : name)
        ch = Engine::ToLowerAscii(ch);
    // These spellings are settled before ICU is asked: its plain "UTF-16" converter writes a
    // byte-order mark, while "UTF-16LE" does not.
    if (name == "utf-8" || name == "utf8") return "UTF-8";
    if (name == "utf-16" || name == "utf-16le" || name == "unicode") return "UTF-16LE";
    if (name == "utf-16be" || name == "bigendianunicode" || name == "unicodefffe") return "UTF-16BE";
    if (name == "utf-32" || name == "utf-32le") return "UTF-32LE";
    if (name == "utf-32be") return "UTF-32BE";
    if (name == "ascii" || name == "us-ascii") return "US-ASCII";
    if (name == "latin1" || name == "iso-8859-1") return "ISO-8859-1";
    UErrorCode status = U_ZERO_ERROR;
    // Opened just to learn whether ICU knows the name, then closed on return. The error quotes the
    // caller's spelling, not the lower-cased one.
    Converter c(ucnv_open(name.c_str(), &status));
    if (name.empty() || U_FAILURE(status) || !c)
        throw std::invalid_argument(fmt::format("unknown text encoding '{}'", encoding));
    return name;
}

std::string FromUtf8(std::string_view text, std::string_view encoding) {
    const std::string converter = ConverterName(encoding);
    return FromUnicode(ToUnicode(text, "UTF-8"), converter);
}

namespace {

// The length must fit in int32_t, which ToUtf8 checks before calling.
bool ValidUtf8(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        if (s[i] < 0x80) { // the common case: a run of ASCII
            ++i;
            continue;
        }
        UChar32 c;
        // U8_NEXT moves i past the sequence and sets c negative for a malformed one, such as E2 82
        // with its third byte missing.
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

} // namespace

std::string ToUtf8(std::string_view bytes, std::string_view encoding) {
    const std::string converter = ConverterName(encoding);
    // Valid UTF-8 stays as it is; only malformed text goes through the converter for its replacements.
    if (converter == "UTF-8" && bytes.size() <= static_cast<std::size_t>(INT32_MAX) && ValidUtf8(bytes))
        return std::string(bytes);
    // Malformed UTF-8 is repaired by the round trip: 41 FF 42 comes out as 41 EF BF BD 42.
    return FromUnicode(ToUnicode(bytes, converter), "UTF-8");
}

std::string BytesWithMarkToUtf8(std::string_view bytes) {
    auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
    using namespace std::string_view_literals;
    // UTF-32LE's mark begins with UTF-16LE's, so it is tested first.
    if (starts("\xFF\xFE\x00\x00"sv)) return ToUtf8(bytes.substr(4), "utf-32le");
    // The sv suffix keeps the zero bytes in the mark; a plain C string would end at the first of
    // them.
    if (starts("\x00\x00\xFE\xFF"sv)) return ToUtf8(bytes.substr(4), "utf-32be");
    if (starts("\xEF\xBB\xBF"sv)) return ToUtf8(bytes.substr(3), "utf-8");
    if (starts("\xFF\xFE"sv)) return ToUtf8(bytes.substr(2), "utf-16le");
    if (starts("\xFE\xFF"sv)) return ToUtf8(bytes.substr(2), "utf-16be");
    return ToUtf8(bytes, "utf-8");
}

std::string Base64Encode(std::string_view bytes) {
    static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        // Going through unsigned char stops bytes from 0x80 up being sign-extended over the other
        // bits. "Ma" gives v = 0x4D6100, the digits 19, 22 and 4, and so "TWE=".
        std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (n > 1) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (n > 2) v |= static_cast<unsigned char>(bytes[i + 2]);
        out += ALPHABET[(v >> 18) & 63];
        out += ALPHABET[(v >> 12) & 63];
        out += n > 1 ? ALPHABET[(v >> 6) & 63] : '=';
        out += n > 2 ? ALPHABET[v & 63] : '=';
    }
    return out;
}

std::string Base64Decode(std::string_view text) {
    if (text.size() % 4 != 0)
        throw std::invalid_argument(
            fmt::format("malformed Base64: length {} is not a multiple of 4", text.size()));
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + static_cast<std::size_t>(k)];
            // Padding is accepted in the last two places of the final group and nowhere else.
            if (c == '=' && last && k >= 2) {
                ++pad;
                v[k] = 0;
                continue;
            }
            // After a '=' a further digit counts as bad, so "QQ=A" fails at position 3.
            v[k] = pad ? -1 : Value(c);
            if (v[k] < 0)
                throw std::invalid_argument(
                    fmt::format("malformed Base64: bad character at {}", i + static_cast<std::size_t>(k)));
        }
        // "TWE=" gives 19, 22, 4, 0 and bits 0x4D6100; with pad = 1 the third byte is left out,
        // giving "Ma".
        const std::uint32_t bits = static_cast<std::uint32_t>(v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3]);
        out += static_cast<char>((bits >> 16) & 0xFF);
        if (pad < 2) out += static_cast<char>((bits >> 8) & 0xFF);
        if (pad < 1) out += static_cast<char>(bits & 0xFF);
    }
    return out;
}

bool IsNumeric(std::string_view text) {
    if (text.empty()) return false;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
        // The test goes by Unicode category, so "½" and the single character "Ⅳ" pass, while "-1"
        // and "1.5" fail on their punctuation.
        const int8_t type = u_charType(c);
        if (type != U_DECIMAL_DIGIT_NUMBER && type != U_LETTER_NUMBER && type != U_OTHER_NUMBER) return false;
    }
    return true;
}

} // namespace Game::TextCodec
