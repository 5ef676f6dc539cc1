// The `struct` module: pack(fmt, ...), unpack(fmt, data [, init]) and size(fmt) over byte strings.
#include "engine/lua/modules/ModuleSupport.h"
#include "engine/lua/modules/NativeModules.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

namespace Engine::LuaModules {

namespace {

// Packs Lua values into byte strings and reads them back as a format string directs. Format is the
// shared parser: Pack, Unpack and Size each create one, call Next until it returns nothing, and
// ask Padding for the gap before each item at the current offset. Byte order and alignment live in
// the Format object, so an option affects the items after it and is forgotten when the call ends.
// Integers and floats both go through PutInteger and GetInteger, which settle byte order with
// shifts.
constexpr std::size_t kMaxItemSize = 0x7fffffff;
constexpr std::size_t kMaxAlignment = 16;

// Option letters reduced to the cases that are handled differently. CountedString is c0, whose
// length comes from the integer before it, while FixedString carries its own length.
enum class Kind { Padding, Integer, Float, Double, FixedString, CountedString, ZeroString };

// One parsed option. The size is in bytes and stays 0 for CountedString and ZeroString, whose
// length depends on the data.
struct Item {
    Kind kind = Kind::Padding;
    std::size_t size = 0;
    bool isSigned = false;
    char option = 0;
    std::size_t offset = 0; // position of the option in the format, for messages
};

// Offsets count from 0 and messages from 1: in "<i4" the 'i' has offset 1 and is reported at
// position 2.
std::string Describe(const Item& item) {
    return std::string("'") + item.option + "' at format position " + std::to_string(item.offset + 1);
}

// Walks a format string item by item; endianness and alignment options change the state as they pass.
class Format {
public:
    // Keeps only a view, so the text must outlive the object. The callers pass the Lua string at
    // stack index 1, which stays there during the call.
    explicit Format(std::string_view text) : text_(text) {}

    // Valid for an item once Next has returned it, since the options before that item have then
    // taken effect.
    bool little() const { return little_; }

    // The next data item, or nullopt at the end.
    std::optional<Item> Next() {
        // Each pass consumes at least one character. A `continue` inside the switch resumes this
        // loop, so spaces and state options pass without producing an item.
        while (at_ < text_.size()) {
            const std::size_t start = at_;
            const char c = text_[at_++];
            Item item;
            item.option = c;
            item.offset = start;
            switch (c) {
            case ' ':
            case '\t':
            case '\n':
            case '\r':
                continue;
            case '<':
                little_ = true;
                continue;
            case '>':
                little_ = false;
                continue;
            case '=':
                little_ = std::endian::native == std::endian::little;
                continue;
            case '!': {
                // A bare '!' means 8. For a power of 2, align & (align - 1) is 0: 8 & 7 gives 0,
                // but 6 & 5 gives 4 and is refused. Zero would pass that test and is excluded
                // separately.
                const std::size_t align = Size(8, item);
                if (align == 0 || align > kMaxAlignment || (align & (align - 1)) != 0)
                    throw ModuleError("alignment " + std::to_string(align) + " of '!' at format position " +
                                      std::to_string(start + 1) + " is not a power of 2 up to 16");
                maxAlign_ = align;
                continue;
            }
            case 'x':
                return Make(item, Kind::Padding, 1, false);
            case 'b':
                return Make(item, Kind::Integer, 1, true);
            case 'B':
                return Make(item, Kind::Integer, 1, false);
            case 'h':
                return Make(item, Kind::Integer, sizeof(short), true);
            case 'H':
                return Make(item, Kind::Integer, sizeof(short), false);
            case 'l':
                // The widths of short, long and size_t are those of the platform, so data packed
                // with 'l' may not be readable on another system. A sized option such as i4 or i8
                // fixes the width.
                return Make(item, Kind::Integer, sizeof(long), true);
            case 'L':
                return Make(item, Kind::Integer, sizeof(long), false);
            case 'T':
                return Make(item, Kind::Integer, sizeof(std::size_t), false);
            case 'i':
            case 'I': {
                const std::size_t size = Size(sizeof(int), item);
                // Eight bytes is the limit because PutInteger and GetInteger carry the value in
                // one 64-bit word.
                if (size < 1 || size > 8)
                    throw ModuleError("integer size " + std::to_string(size) + " of " + Describe(item) +
                                      " is out of limits [1,8]");
                return Make(item, Kind::Integer, size, c == 'i');
            }
            case 'f':
                return Make(item, Kind::Float, sizeof(float), false);
            case 'd':
            case 'n':
                return Make(item, Kind::Double, sizeof(double), false);
            case 'c': {
                const std::size_t size = Size(1, item);
                // A bare 'c' is one byte and 'c5' is five, but an explicit 'c0' is a string whose
                // length is given elsewhere.
                return Make(item, size == 0 ? Kind::CountedString : Kind::FixedString, size, false);
            }
            case 's':
                return Make(item, Kind::ZeroString, 0, false);
            default: {
                // The unsigned cast keeps bytes above 127 positive, so byte 200 is shown as \200.
                const auto byte = static_cast<unsigned char>(c);
                const std::string shown =
                    byte >= 32 && byte < 127 ? std::string(1, c) : "\\" + std::to_string(byte);
                throw ModuleError("invalid format option '" + shown + "' at format position " +
                                  std::to_string(start + 1));
            }
            }
        }
        return std::nullopt;
    }

    // Bytes of padding that put an item at `position` on its boundary.
    std::size_t Padding(const Item& item, std::size_t position) const {
        // Only numbers are aligned; strings and 'x' bytes start right where the previous item
        // ended.
        if (maxAlign_ <= 1 ||
            (item.kind != Kind::Integer && item.kind != Kind::Float && item.kind != Kind::Double))
            return 0;
        // A number aligns to its size, capped by maxAlign_. In "!4bd" the double has size 8, so
        // align is 4, and at position 1 it needs (4 - 1) % 4 = 3 bytes. The outer modulo turns a
        // full 4 into 0 when the position is already on the boundary.
        const std::size_t align = item.size < maxAlign_ ? item.size : maxAlign_;
        // The test is on the capped value: after "!4" an i3 is refused, while i5 is capped to 4
        // and accepted.
        if ((align & (align - 1)) != 0)
            throw ModuleError("size " + std::to_string(item.size) + " of " + Describe(item) +
                              " cannot be aligned");
        return (align - position % align) % align;
    }

private:
    static std::optional<Item> Make(Item item, Kind kind, std::size_t size, bool isSigned) {
        item.kind = kind;
        item.size = size;
        item.isSigned = isSigned;
        return item;
    }

    // An optional decimal count after the option `item`.
    std::size_t Size(std::size_t fallback, const Item& item) {
        // Without a digit at_ does not move; otherwise the digits are consumed, so Next resumes
        // behind them.
        if (at_ >= text_.size() || text_[at_] < '0' || text_[at_] > '9') return fallback;
        std::size_t value = 0;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            value = value * 10 + static_cast<std::size_t>(text_[at_++] - '0');
            // Tested after each digit, so a long run of digits stops here before it can wrap a
            // 64-bit size_t.
            if (value > kMaxItemSize)
                throw ModuleError("size of " + Describe(item) + " is too large (more than " +
                                  std::to_string(kMaxItemSize) + ")");
        }
        return value;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    // Before any option the byte order is that of the machine, as '=' would set it, and nothing is
    // aligned.
    bool little_ = std::endian::native == std::endian::little;
    std::size_t maxAlign_ = 1;
};

std::string_view FormatArgument(lua_State* L, const char* function) {
    if (lua_type(L, 1) != LUA_TSTRING)
        throw ModuleError(std::string("bad argument #1 to '") + function + "' (format string expected, got " +
                          TypeName(L, 1) + ")");
    std::size_t length = 0;
    const char* text = lua_tolstring(L, 1, &length);
    return {text, length};
}

// Appends the low `size` bytes and drops the rest without a check. The value 0x0102 with size 2
// becomes 02 01 in little-endian order and 01 02 in big-endian. The size must not exceed 8, as a
// shift by 64 or more is undefined.
void PutInteger(std::string& out, std::uint64_t bits, std::size_t size, bool little) {
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t shift = 8 * (little ? i : size - 1 - i);
        out.push_back(static_cast<char>((bits >> shift) & 0xff));
    }
}

// The caller must have made sure that `size` bytes can be read at `in`.
std::uint64_t GetInteger(const unsigned char* in, std::size_t size, bool little, bool isSigned) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t shift = 8 * (little ? i : size - 1 - i);
        bits |= std::uint64_t{in[i]} << shift;
    }
    // Extends the sign into the upper bytes: a signed byte 0xfe has bit 7 set, so the mask fills
    // bits 8 to 63 and the result reads as -2. Size 8 is left out because it has nothing to fill
    // and would shift by 64.
    if (isSigned && size < 8 && (bits >> (8 * size - 1)) != 0) bits |= ~std::uint64_t{0} << (8 * size);
    return bits;
}

template <class T> void PutFloat(std::string& out, T value, bool little) {
    using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    // Taking the bits as an integer of equal width preserves every value, nan included, and leaves
    // byte order to PutInteger.
    PutInteger(out, std::bit_cast<Bits>(value), sizeof(T), little);
}

std::string ArgumentName(int argument, const Item& item) {
    return "bad argument #" + std::to_string(argument) + " to 'pack' (" + Describe(item) + ")";
}

// Callers advance their argument counter only after this returns, so the error names the right
// argument. Numbers are not accepted as strings.
std::string_view StringArgument(lua_State* L, int argument, const Item& item) {
    if (lua_type(L, argument) != LUA_TSTRING)
        throw ModuleError(ArgumentName(argument, item) + ": string expected, got " + TypeName(L, argument));
    std::size_t length = 0;
    const char* text = lua_tolstring(L, argument, &length);
    return {text, length};
}

// An integer item's bits, as the standard module packs them: a number (or numeric text) loses its fraction
// toward zero and keeps its low bytes, so pack("B", 256) is "\0" and pack("B", -1) is "\xFF"; a boxed 64-bit
// integer keeps its bits. A number with no integer value at all (nan, inf, beyond 64 bits) is an error.
std::uint64_t IntegerBits(lua_State* L, int argument, const std::string& what) {
    const int type = lua_type(L, argument);
    if (type == LUA_TNUMBER || (type == LUA_TSTRING && lua_isnumber(L, argument))) {
        const double value = std::trunc(lua_tonumber(L, argument));
        if (std::isnan(value)) throw ModuleError(what + ": number has no integer representation");
        // Accepts the signed and unsigned 64-bit ranges together, from -2^63 to just below 2^64.
        // Outside them the casts below would be undefined.
        if (value >= 0x1p64 || value < -0x1p63) throw ModuleError(what + ": value out of range");
        // A negative double must not be cast straight to an unsigned type. Through int64_t, -1
        // becomes 64 one bits, of which PutInteger takes the low bytes.
        return value < 0 ? static_cast<std::uint64_t>(static_cast<std::int64_t>(value))
                         : static_cast<std::uint64_t>(value);
    }
    return ToWholeNumber(L, argument, what).Bits();
}

// The size of `out` doubles as the position for alignment. The argument counter moves only for
// items that consume a value, so 'x' leaves it alone, and arguments beyond the format are ignored.
int Pack(lua_State* L) {
    Format format(FormatArgument(L, "pack"));
    std::string out;
    int argument = 2;
    std::optional<WholeNumber> lastInteger;
    while (const std::optional<Item> next = format.Next()) {
        const Item& item = *next;
        out.append(format.Padding(item, out.size()), '\0');
        std::optional<WholeNumber> integer;
        switch (item.kind) {
        case Kind::Padding:
            out.push_back('\0');
            break;
        case Kind::Integer: {
            const std::string what = ArgumentName(argument, item);
            if (lua_isnone(L, argument)) throw ModuleError(what + ": integer expected, got no value");
            const std::uint64_t bits = IntegerBits(L, argument++, what);
            PutInteger(out, bits, item.size, format.little());
            // What a following c0 compares its string's length with: the value as packed.
            const std::uint64_t kept =
                item.size < 8 ? bits & ((std::uint64_t{1} << (8 * item.size)) - 1) : bits;
            // In pack("Bc0", 259, "abc") the byte written is 259 & 0xff = 3, which matches the
            // string's length, so the pair is accepted. Eight-byte items skip the mask, since
            // shifting 1 by 64 is undefined.
            integer = WholeNumber{false, kept};
            break;
        }
        case Kind::Float:
        case Kind::Double: {
            if (lua_type(L, argument) != LUA_TNUMBER &&
                !(lua_type(L, argument) == LUA_TSTRING && lua_isnumber(L, argument)))
                throw ModuleError(ArgumentName(argument, item) + ": number expected, got " +
                                  TypeName(L, argument));
            const double value = lua_tonumber(L, argument++);
            if (item.kind == Kind::Float)
                PutFloat(out, static_cast<float>(value), format.little());
            else
                PutFloat(out, value, format.little());
            break;
        }
        case Kind::FixedString: {
            // As the standard module: a longer string is cut to the item, a shorter one is an error.
            const std::string_view text = StringArgument(L, argument, item);
            if (text.size() < item.size)
                throw ModuleError(ArgumentName(argument, item) + ": string too short (" +
                                  std::to_string(text.size()) + " bytes for " + std::to_string(item.size) +
                                  ")");
            ++argument;
            out.append(text.substr(0, item.size));
            break;
        }
        case Kind::CountedString: {
            const std::string_view text = StringArgument(L, argument, item);
            // With no integer directly before it, c0 appends the whole string unchecked, whereas
            // Unpack refuses such a format.
            if (lastInteger && (lastInteger->negative || lastInteger->magnitude != text.size()))
                throw ModuleError(ArgumentName(argument, item) + ": length " +
                                  std::to_string(lastInteger->AsSigned()) + " given before a string of " +
                                  std::to_string(text.size()) + " bytes");
            ++argument;
            out.append(text);
            break;
        }
        case Kind::ZeroString: {
            const std::string_view text = StringArgument(L, argument, item);
            // Unpack ends the string at its first zero byte, so an embedded one would cut it short
            // when read back.
            if (text.find('\0') != std::string_view::npos)
                throw ModuleError(ArgumentName(argument, item) + ": string contains a zero byte");
            ++argument;
            out.append(text);
            out.push_back('\0');
            break;
        }
        }
        // Any item other than an integer clears the value, so c0 is compared only with the item
        // directly before it; an 'x' between them is enough to drop the check.
        lastInteger = integer;
    }
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

// Pushes results as it reads. The position counts from 0 internally but from 1 in the init
// argument and the final result. It never exceeds the length, which keeps the subtraction in
// `need` from wrapping.
int Unpack(lua_State* L) {
    Format format(FormatArgument(L, "unpack"));
    if (lua_type(L, 2) != LUA_TSTRING)
        throw ModuleError(std::string("bad argument #2 to 'unpack' (string expected, got ") + TypeName(L, 2) +
                          ")");
    std::size_t length = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(lua_tolstring(L, 2, &length));
    std::size_t position = 0;
    if (!lua_isnoneornil(L, 3)) {
        const WholeNumber init = ToWholeNumber(L, 3, "bad argument #3 to 'unpack' (init)");
        // length + 1 is allowed: it is the position returned after reading all the data, and a
        // format that needs no bytes still succeeds there.
        if (init.negative || init.magnitude < 1 || init.magnitude > length + 1)
            throw ModuleError("bad argument #3 to 'unpack' (init out of range [1, " +
                              std::to_string(length + 1) + "])");
        position = init.magnitude - 1;
    }
    // The arguments lie at or below this index, so the difference at the end counts only results.
    const int base = lua_gettop(L);
    auto need = [&](std::size_t bytes, const Item& item) {
        if (bytes > length - position)
            throw ModuleError("data string too short: " + Describe(item) + " needs " + std::to_string(bytes) +
                              " bytes at position " + std::to_string(position + 1) + ", " +
                              std::to_string(length - position) + " left");
    };
    auto room = [&]() {
        // Lua guarantees a C function only a limited number of free slots, and a format can yield
        // many more results than that.
        if (!lua_checkstack(L, 2)) throw ModuleError("too many results to unpack");
    };
    bool lastWasInteger = false;
    while (const std::optional<Item> next = format.Next()) {
        const Item& item = *next;
        // Alignment counts from the start of the data, not from init. The skipped bytes are not
        // required to be zero.
        const std::size_t padding = format.Padding(item, position);
        need(padding, item);
        position += padding;
        bool integer = false;
        switch (item.kind) {
        case Kind::Padding:
            need(1, item);
            ++position;
            break;
        case Kind::Integer: {
            need(item.size, item);
            room();
            const std::uint64_t bits = GetInteger(data + position, item.size, format.little(), item.isSigned);
            if (item.isSigned)
                PushInt64(L, static_cast<std::int64_t>(bits));
            else
                PushUInt64(L, bits);
            position += item.size;
            integer = true;
            break;
        }
        case Kind::Float: {
            need(4, item);
            room();
            const auto bits =
                static_cast<std::uint32_t>(GetInteger(data + position, 4, format.little(), false));
            lua_pushnumber(L, std::bit_cast<float>(bits));
            position += 4;
            break;
        }
        case Kind::Double: {
            need(8, item);
            room();
            lua_pushnumber(L, std::bit_cast<double>(GetInteger(data + position, 8, format.little(), false)));
            position += 8;
            break;
        }
        case Kind::FixedString:
            need(item.size, item);
            room();
            lua_pushlstring(L, reinterpret_cast<const char*>(data + position), item.size);
            position += item.size;
            break;
        case Kind::CountedString: {
            if (!lastWasInteger) throw ModuleError(Describe(item) + " needs a length option before it");
            // The length is the value pushed last. It is read back as a whole number because a
            // large 64-bit one may be boxed.
            const WholeNumber count = ToWholeNumber(L, -1, Describe(item) + " length");
            if (count.negative && count.magnitude != 0)
                throw ModuleError(Describe(item) + ": negative length " + std::to_string(count.AsSigned()));
            need(count.magnitude, item);
            lua_pop(L, 1); // the string takes the place of its length
            // No room() call is needed, as the pop has freed a slot. For "Bc0" and the bytes 03 61
            // 62 63, the 3 is replaced and only "abc" is returned.
            lua_pushlstring(L, reinterpret_cast<const char*>(data + position), count.magnitude);
            position += count.magnitude;
            break;
        }
        case Kind::ZeroString: {
            const void* end = std::memchr(data + position, 0, length - position);
            if (end == nullptr)
                throw ModuleError("unfinished string for " + Describe(item) + " at position " +
                                  std::to_string(position + 1));
            const std::size_t size = static_cast<const unsigned char*>(end) - (data + position);
            room();
            lua_pushlstring(L, reinterpret_cast<const char*>(data + position), size);
            // Steps over the terminator, which is not part of the result: for 61 62 00 the size is
            // 2 and the position moves by 3.
            position += size + 1;
            break;
        }
        }
        lastWasInteger = integer;
    }
    room();
    // The position of the next unread byte comes after the values, so a script can pass it as init
    // to continue.
    lua_pushnumber(L, static_cast<double>(position + 1));
    return lua_gettop(L) - base;
}

// Lays the items out from offset 0 as Pack would, without values: "!4bi4" gives 1 + 3 + 4 = 8.
int Size(lua_State* L) {
    Format format(FormatArgument(L, "size"));
    std::size_t total = 0;
    while (const std::optional<Item> next = format.Next()) {
        const Item& item = *next;
        if (item.kind == Kind::CountedString || item.kind == Kind::ZeroString)
            throw ModuleError("variable-length " + Describe(item) + " has no fixed size");
        total += format.Padding(item, total) + item.size;
    }
    lua_pushnumber(L, static_cast<double>(total));
    return 1;
}

} // namespace

} // namespace Engine::LuaModules

extern "C" int luaopen_struct(lua_State* L) {
    using namespace Engine::LuaModules;
    // Done before the functions are handed out, since unpack may have to push boxed 64-bit
    // integers.
    OpenInt64Support(L);
    const luaL_Reg functions[] = {
        {"pack", Entry<Pack>},
        {"unpack", Entry<Unpack>},
        {"size", Entry<Size>},
        {nullptr, nullptr},
    };
    lua_newtable(L);
    // With a null library name, luaL_register fills the table on top of the stack and creates no
    // global.
    luaL_register(L, nullptr, functions);
    return 1;
}
