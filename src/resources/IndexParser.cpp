/*
 * Turns index text into a sorted map of bundle records in a single forward pass. ParseIndexText
 * drops a leading byte-order mark and hands the rest to a Reader, whose Index method walks the
 * outer object and calls Entry for each bundle. Strings and integers that are kept go into the
 * record, while other members are checked by Skip and dropped. The methods share one cursor: a
 * token reader starts on the first character of its token and leaves the cursor just past it, and
 * callers skip the white space between. A syntax error throws, so the caller gets a complete map
 * or none.
 */
#include "resources/IndexParser.h"

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace Game {

namespace {

// Works directly on the caller's characters without copying them, so the text must outlive the
// Reader. The text need not end in a NUL, hence the test against `_end` before a character is
// read. The cursor is not rewound after Index, so one Reader serves one parse.
class Reader {
public:
    explicit Reader(std::string_view text)
        : _p(text.data()), _begin(text.data()), _end(text.data() + text.size()) {}

    std::map<std::string, std::shared_ptr<AssetFileInfo>, std::less<>> Index() {
        std::map<std::string, std::shared_ptr<AssetFileInfo>, std::less<>> infos;
        Space();
        if (!Take('{')) Fail("the index is not a JSON object");
        Space();
        // The empty object is handled apart so that a name is required after a comma: `{"a":{},}`
        // fails in String, which finds '}' instead of a quote.
        if (!Take('}')) {
            for (;;) {
                Space();
                std::string bundle = String();
                Space();
                Expect(':');
                Space();
                auto info = std::make_shared<AssetFileInfo>();
                // The record is filled before the map changes. `bundle` is needed here for
                // messages and is moved only below, where a name equal to the last key must take
                // the insert_or_assign path for the later entry to win.
                Entry(bundle, *info);
                // Packed indexes come sorted: appending at the end needs no search.
                if (infos.empty() || infos.rbegin()->first < bundle)
                    infos.emplace_hint(infos.end(), std::move(bundle), std::move(info));
                else
                    infos.insert_or_assign(std::move(bundle), std::move(info));
                Space();
                if (Take(',')) continue;
                Expect('}');
                break;
            }
        }
        Space();
        if (_p != _end) Fail("text after the index object");
        return infos;
    }

private:
    // The offset counts from the start of the Reader's text, so a byte-order mark already removed
    // is not included. Several callers move the cursor back first so that the offset points at the
    // offending character.
    [[noreturn]] void Fail(const std::string& why) const {
        throw std::runtime_error(fmt::format("{} (at byte {})", why, _p - _begin));
    }
    void Space() {
        while (_p != _end && (*_p == ' ' || *_p == '\n' || *_p == '\r' || *_p == '\t'))
            ++_p;
    }
    // Consumes the character only on a match; at the end of the text it returns false, so callers
    // need no end test of their own.
    bool Take(char c) {
        if (_p != _end && *_p == c) {
            ++_p;
            return true;
        }
        return false;
    }
    void Expect(char c) {
        if (!Take(c)) Fail(fmt::format("expected '{}'", c));
    }

    // Members may come in any order, and a repeated one overwrites the earlier value. An empty
    // object leaves the record at its defaults. `bundle` serves only the messages.
    void Entry(const std::string& bundle, AssetFileInfo& info) {
        if (!Take('{')) Fail(fmt::format("index entry '{}' is not an object", bundle));
        Space();
        if (Take('}')) return;
        for (;;) {
            Space();
            const std::string member = String();
            Space();
            Expect(':');
            Space();
            if (member == "h" || member == "v") {
                // Tested before String is called so that the message can name the bundle and the
                // member.
                if (_p == _end || *_p != '"')
                    Fail(fmt::format("index entry '{}': \"{}\" is not a text", bundle, member));
                (member == "h" ? info.h : info.v) = String();
            } else if (member == "s" || member == "b") {
                (member == "s" ? info.s : info.b) = Int32(bundle, member);
            } else {
                Skip(0);
            }
            Space();
            if (Take(',')) continue;
            Expect('}');
            return;
        }
    }

    // Accepts a plain JSON integer in the 32-bit range. The magnitude is gathered as a positive
    // 64-bit number and negated afterwards, which lets -2147483648 through although its positive
    // counterpart would not fit.
    std::int32_t Int32(const std::string& bundle, const std::string& member) {
        const char* start = _p;
        const bool negative = Take('-');
        if (_p == _end || *_p < '0' || *_p > '9')
            Fail(fmt::format("index entry '{}': \"{}\" is not a 32-bit integer", bundle, member));
        std::int64_t value = 0;
        // A leading zero is consumed alone, so in "012" the digit test below finds the '1' and
        // refuses the number.
        if (*_p == '0') {
            ++_p;
        } else {
            while (_p != _end && *_p >= '0' && *_p <= '9') {
                value = value * 10 + (*_p++ - '0');
                // Stopping above 4294967296 keeps the 64-bit value from overflowing on a long run
                // of digits. For 99999999999 the loop stops at 9999999999 and the leftover digit
                // fails the next test; 4294967297 has no digit left over and fails the range test.
                if (value > std::int64_t{1} << 32) break;
            }
        }
        // Fractions and exponents are refused even where the value would be whole, as in 1e3.
        if (_p != _end && ((*_p >= '0' && *_p <= '9') || *_p == '.' || *_p == 'e' || *_p == 'E')) {
            _p = start;
            Fail(fmt::format("index entry '{}': \"{}\" is not a 32-bit integer", bundle, member));
        }
        if (negative) value = -value;
        if (value < std::numeric_limits<std::int32_t>::min() ||
            value > std::numeric_limits<std::int32_t>::max()) {
            _p = start;
            Fail(fmt::format("index entry '{}': \"{}\" is not a 32-bit integer", bundle, member));
        }
        return static_cast<std::int32_t>(value);
    }

    // Appends one code point as one to four UTF-8 bytes; the caller has already combined or
    // refused surrogates. For 0xE9 the two-byte branch gives 0xC0 | 3 and 0x80 | 0x29, that is C3
    // A9.
    static void Utf8(std::string& out, std::uint32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    std::uint32_t Hex4() {
        // One length test up front covers the four unguarded reads in the loop.
        if (_end - _p < 4) Fail("a \\u escape needs four hex digits");
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *_p++;
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= static_cast<std::uint32_t>(c - 'A' + 10);
            else
                Fail("a \\u escape needs four hex digits");
        }
        return v;
    }

    // Copies each run of ordinary characters in one go and stops only at a quote, a backslash, a
    // control character or the end. Bytes from 0x80 up are passed on as they stand.
    std::string String() {
        if (!Take('"')) Fail("expected a text");
        std::string out;
        for (;;) {
            const char* run = _p;
            // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed
            // and would be taken for control characters.
            while (_p != _end && *_p != '"' && *_p != '\\' && static_cast<unsigned char>(*_p) >= 0x20)
                ++_p;
            out.append(run, static_cast<std::size_t>(_p - run));
            if (_p == _end) Fail("unterminated text");
            const char c = *_p++;
            if (c == '"') return out;
            if (c != '\\') {
                --_p;
                Fail("a control character inside a text");
            }
            // Catches a text that ends right after a backslash, before the switch reads the next
            // character.
            if (_p == _end) Fail("unterminated text");
            switch (*_p++) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                std::uint32_t c1 = Hex4();
                if (c1 >= 0xD800 && c1 < 0xDC00) {
                    if (_end - _p < 2 || _p[0] != '\\' || _p[1] != 'u')
                        Fail("a lone surrogate in a \\u escape");
                    _p += 2;
                    const std::uint32_t c2 = Hex4();
                    if (c2 < 0xDC00 || c2 >= 0xE000) Fail("a lone surrogate in a \\u escape");
                    c1 = 0x10000 + ((c1 - 0xD800) << 10) + (c2 - 0xDC00);
                } else if (c1 >= 0xDC00 && c1 < 0xE000) {
                    Fail("a lone surrogate in a \\u escape");
                }
                Utf8(out, c1);
                break;
            }
            default:
                --_p;
                Fail("an unknown escape in a text");
            }
        }
    }

    void Literal(std::string_view word) {
        // The length is compared first so that the view never reaches past the end. Letters glued
        // to the word, as in "truex", are refused by the caller, which then expects a comma or a
        // closing bracket.
        if (static_cast<std::size_t>(_end - _p) < word.size() || std::string_view(_p, word.size()) != word)
            Fail("not a JSON value");
        _p += word.size();
    }

    // Checks the form only and computes no value, so a skipped number may be of any size. After a
    // leading zero no further digit is consumed, so "01" fails in the caller.
    void Number() {
        Take('-');
        if (_p == _end || *_p < '0' || *_p > '9') Fail("not a JSON value");
        if (!Take('0'))
            while (_p != _end && *_p >= '0' && *_p <= '9')
                ++_p;
        if (Take('.')) {
            if (_p == _end || *_p < '0' || *_p > '9') Fail("a number needs digits after its point");
            while (_p != _end && *_p >= '0' && *_p <= '9')
                ++_p;
        }
        if (_p != _end && (*_p == 'e' || *_p == 'E')) {
            ++_p;
            if (!Take('+')) Take('-');
            if (_p == _end || *_p < '0' || *_p > '9') Fail("a number needs digits in its exponent");
            while (_p != _end && *_p >= '0' && *_p <= '9')
                ++_p;
        }
    }

    // Any value, checked and dropped; nesting is bounded so that no input exhausts the stack.
    void Skip(int depth) {
        // Entry starts at depth 0 and depth 64 still passes, so 65 arrays may be nested if the
        // innermost is empty; a value inside that one is refused.
        if (depth > 64) Fail("values nested too deeply");
        if (_p == _end) Fail("a value is missing");
        switch (*_p) {
        case '"':
            String();
            return;
        case 't':
            Literal("true");
            return;
        case 'f':
            Literal("false");
            return;
        case 'n':
            Literal("null");
            return;
        case '{':
        case '[': {
            // One loop serves both containers; an object differs only in the name and colon before
            // each value.
            const char close = *_p == '{' ? '}' : ']';
            const bool object = close == '}';
            ++_p;
            Space();
            if (Take(close)) return;
            for (;;) {
                Space();
                if (object) {
                    String();
                    Space();
                    Expect(':');
                    Space();
                }
                Skip(depth + 1);
                Space();
                if (Take(',')) continue;
                Expect(close);
                return;
            }
        }
        // Any other character lands here too, and Number refuses it unless it starts a number.
        default:
            Number();
            return;
        }
    }

    const char* _p;
    const char* _begin;
    const char* _end;
};

} // namespace

std::map<std::string, std::shared_ptr<AssetFileInfo>, std::less<>> ParseIndexText(std::string_view text) {
    // Removed before parsing because Space does not count these bytes as white space, so the
    // opening brace would not be found.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3); // a byte-order mark from an editor
    return Reader(text).Index();
}

} // namespace Game
