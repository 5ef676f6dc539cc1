// Input: a format, a newline, then bytes the values are drawn from. The target reads the format itself, to
// know what pack must do: a bad format is a Lua error naming its position; a good one packs values of its
// items, unpack gives them back and ends one past the data, and size agrees with a fixed-size format.
#include "../support/LeakCount.h"
#include "engine/lua/modules/ModuleSupport.h"
#include "engine/lua/modules/NativeModules.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using Engine::LuaModules::WholeNumber;

// Checks struct.pack, struct.size and struct.unpack against a separate reading of the same format.
// Read turns the format text into a Model, a list of items plus a verdict. The entry point draws
// one Value per item, then packs, sizes and unpacks them inside the leak counter and calls Fail on
// a disagreement. Items and values share the same index, which is how a string finds the length in
// front of it. The Lua state, its heap counter and the leak counter live as long as the process
// and are reused by later inputs.
enum class Kind { Integer, Float, Double, Fixed, Counted, Zero, Padding };

struct Item {
    Kind kind;
    std::size_t size = 0;
    bool isSigned = false;
};

struct Model {
    std::vector<Item> items;
    bool valid = true;
};

bool PowerOfTwo(std::size_t n) {
    return n != 0 && (n & (n - 1)) == 0;
}

// The format as the module documents it: options, optional counts, alignment with '!'.
Model Read(std::string_view format) {
    Model model;
    std::size_t at = 0;
    std::size_t maxAlign = 1;
    // Reads an optional decimal count at the cursor. Without a digit it returns the fallback and
    // moves nothing, so c means 1 while c0 gives 0. The limit is tested after each digit, so value
    // is at most 0x7fffffff before a multiplication and a long run of digits cannot wrap a 64-bit
    // size. nullopt tells an oversized count apart from zero.
    auto count = [&](std::size_t fallback) -> std::optional<std::size_t> {
        if (at >= format.size() || format[at] < '0' || format[at] > '9') return fallback;
        std::size_t value = 0;
        while (at < format.size() && format[at] >= '0' && format[at] <= '9') {
            value = value * 10 + static_cast<std::size_t>(format[at++] - '0');
            if (value > 0x7fffffff) return std::nullopt;
        }
        return value;
    };
    // With alignment on, a number aligns to the smaller of its size and maxAlign, which must be a
    // power of two. After !8 an i3 gives 3 and the format is bad; after !2 the same i3 gives 2 and
    // passes. Strings and padding are exempt.
    auto add = [&](Kind kind, std::size_t size, bool isSigned) {
        if (maxAlign > 1 && (kind == Kind::Integer || kind == Kind::Float || kind == Kind::Double) &&
            !PowerOfTwo(size < maxAlign ? size : maxAlign))
            model.valid = false;
        model.items.push_back({kind, size, isSigned});
    };
    // Stops at the first bad option. Items read before it stay in the model, so pack still gets
    // values for them and its error can be about the format, not a missing argument.
    while (model.valid && at < format.size()) {
        const char c = format[at++];
        switch (c) {
        // These add no item. Byte order is not modelled, since pack and unpack get the same format
        // and the order cancels out.
        case ' ':
        case '\t':
        case '\n':
        case '\r':
        case '<':
        case '>':
        case '=':
            break;
        case '!': {
            // A bare ! means 8. Counts such as 0, 3 and 32 are refused, and 1 turns the alignment
            // test in add off again.
            const std::optional<std::size_t> align = count(8);
            if (!align || !PowerOfTwo(*align) || *align > 16)
                model.valid = false;
            else
                maxAlign = *align;
            break;
        }
        case 'x':
            add(Kind::Padding, 1, false);
            break;
        case 'b':
        case 'B':
            add(Kind::Integer, 1, c == 'b');
            break;
        case 'h':
        case 'H':
            add(Kind::Integer, 2, c == 'h');
            break;
        case 'l':
        case 'L':
        case 'T':
            add(Kind::Integer, 8, c == 'l');
            break;
        case 'i':
        case 'I': {
            const std::optional<std::size_t> size = count(4);
            if (!size || *size < 1 || *size > 8)
                model.valid = false;
            else
                add(Kind::Integer, *size, c == 'i');
            break;
        }
        case 'f':
            add(Kind::Float, 4, false);
            break;
        case 'd':
        case 'n':
            add(Kind::Double, 8, false);
            break;
        case 'c': {
            const std::optional<std::size_t> size = count(1);
            if (!size)
                model.valid = false;
            else
                add(*size == 0 ? Kind::Counted : Kind::Fixed, *size, false);
            break;
        }
        case 's':
            add(Kind::Zero, 0, false);
            break;
        default:
            model.valid = false;
        }
    }
    return model;
}

// One value given to pack and what unpack must give back for it (nothing for padding, and nothing for
// the length before a c0, whose place the string takes).
struct Value {
    Kind kind;
    WholeNumber integer;
    double number = 0;
    std::string text;
    bool returned = true;
};

// Splits a 64-bit pattern into sign and magnitude. Negating the unsigned value lets the lowest
// int64 give 2^63 without signed overflow. Zero is never marked negative, which the comparison
// after unpack relies on.
WholeNumber Whole(std::uint64_t bits, bool isSigned) {
    if (isSigned && static_cast<std::int64_t>(bits) < 0) return {true, ~bits + 1};
    return {false, bits};
}

[[noreturn]] void Fail(const char* what, std::string_view format) {
    std::fprintf(stderr, "struct.pack oracle: %s (format \"%.*s\")\n", what, static_cast<int>(format.size()),
                 format.data());
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Must come before L, whose allocator counts into it, and before leaks, which keeps a
    // reference to it.
    static FuzzSupport::LuaHeap heap;
    static lua_State* L = [] {
        lua_State* state = FuzzSupport::ModuleState(luaopen_struct, heap);
        // Moves the module from the stack to the registry, so clearing the stack between runs does
        // not lose it.
        lua_setfield(state, LUA_REGISTRYINDEX, "fuzz.struct");
        return state;
    }();
    static FuzzSupport::LeakCount leaks(L, heap);

    const auto* text = reinterpret_cast<const char*>(data);
    const void* split = std::memchr(text, '\n', size);
    // Without a newline the whole input is the format and the source is empty.
    const std::size_t formatSize = split ? static_cast<const char*>(split) - text : size;
    const std::string format(text, formatSize);
    FuzzedDataProvider source(data + formatSize, size - formatSize);
    const Model model = Read(format);

    // Values that fit their items; a length before c0 is the string's own.
    std::vector<Value> values;
    bool roundTrip = true;
    bool huge = false;
    for (std::size_t i = 0; i < model.items.size(); ++i) {
        const Item& item = model.items[i];
        const bool lengthOfNext = i + 1 < model.items.size() && model.items[i + 1].kind == Kind::Counted;
        Value v{item.kind, {}, 0, {}, true};
        switch (item.kind) {
        case Kind::Padding:
            v.returned = false;
            break;
        case Kind::Integer: {
            const unsigned bits = 8 * static_cast<unsigned>(item.size);
            // A length is held to 0 to 40, which fits even a signed single byte, so the mask and
            // sign extension below leave it unchanged.
            std::uint64_t raw = lengthOfNext ? source.ConsumeIntegralInRange<std::uint64_t>(0, 40)
                                             : source.ConsumeIntegral<std::uint64_t>();
            // Cuts the draw to the item's width, then extends the sign. For i1, 0x1ff becomes
            // 0xff, its top bit is set, the upper bits are filled and Whole gives -1. Eight-byte
            // items skip both steps, as a shift by 64 is undefined.
            if (bits < 64) raw &= (std::uint64_t{1} << bits) - 1;
            if (item.isSigned && bits < 64 && (raw >> (bits - 1)) != 0) raw |= ~std::uint64_t{0} << bits;
            v.integer = Whole(raw, item.isSigned);
            v.returned = !lengthOfNext;
            break;
        }
        case Kind::Float: {
            const auto bits = source.ConsumeIntegral<std::uint32_t>();
            float f;
            std::memcpy(&f, &bits, sizeof f);
            v.number = f;
            break;
        }
        case Kind::Double: {
            const auto bits = source.ConsumeIntegral<std::uint64_t>();
            std::memcpy(&v.number, &bits, sizeof v.number);
            break;
        }
        case Kind::Fixed:
            // The break leaves only the switch; the input is dropped after the loop, before pack
            // is called.
            if (item.size > 4096) {
                huge = true;
                break;
            }
            v.text = source.ConsumeBytesAsString(item.size);
            // The source may run dry and return fewer bytes, so the text is filled up to the exact
            // size unpack will return.
            v.text.resize(item.size, 'f');
            break;
        case Kind::Counted:
            if (i > 0 && model.items[i - 1].kind == Kind::Integer) {
                // values.back() belongs to the item just before, since each pass pushes one value.
                // If 5 was drawn there, this text is five characters long.
                v.text.assign(static_cast<std::size_t>(values.back().integer.magnitude), 'c');
            } else {
                v.text = source.ConsumeRandomLengthString(16);
                roundTrip = false; // unpack cannot know the length
            }
            break;
        case Kind::Zero:
            v.text = source.ConsumeRandomLengthString(16);
            // A zero byte inside the text would end the string early on unpack.
            for (char& ch : v.text)
                if (ch == '\0') ch = '0';
            break;
        }
        values.push_back(std::move(v));
    }
    if (huge || model.items.size() > 1000) return 0;

    // Check may run this lambda twice, so the values are drawn outside it and only read inside;
    // their own allocations also stay out of the leak count.
    leaks.Check([&] {
        // Each run starts from an empty stack, whatever an early return left there. Leftovers
        // count as live Lua blocks, but a second run begins and ends with the same ones and so
        // balances.
        lua_settop(L, 0);
        if (!lua_checkstack(L, static_cast<int>(values.size()) + 8)) Fail("no stack", format);
        lua_getfield(L, LUA_REGISTRYINDEX, "fuzz.struct");
        const int module = lua_gettop(L);
        lua_getfield(L, module, "pack");
        lua_pushlstring(L, format.data(), format.size());
        int given = 0;
        for (const Value& v : values) {
            switch (v.kind) {
            case Kind::Padding:
                // Padding takes no argument, so this skips the increment of given as well.
                continue;
            case Kind::Integer:
                if (v.integer.negative)
                    Engine::LuaModules::PushInt64(L, v.integer.AsSigned());
                else
                    Engine::LuaModules::PushUInt64(L, v.integer.magnitude);
                break;
            case Kind::Float:
            case Kind::Double:
                lua_pushnumber(L, v.number);
                break;
            default:
                lua_pushlstring(L, v.text.data(), v.text.size());
            }
            ++given;
        }
        // The extra argument is the format. Success and failure both leave one value on top, the
        // packed string or the error.
        const int status = lua_pcall(L, given + 1, 1, 0);
        if (!model.valid) {
            if (status == 0) Fail("a bad format packed", format);
            const char* message = lua_tostring(L, -1);
            if (!message || !std::strstr(message, "format position"))
                Fail("the error names no position", format);
            return;
        }
        if (status != 0) {
            std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
            Fail("a good format with fitting values did not pack", format);
        }
        std::size_t packedSize = 0;
        lua_tolstring(L, -1, &packedSize);
        const int packed = lua_gettop(L);

        bool fixed = true;
        // Only formats without c0 or s have a length that does not depend on the values.
        for (const Item& item : model.items)
            fixed = fixed && item.kind != Kind::Counted && item.kind != Kind::Zero;
        if (fixed) {
            lua_getfield(L, module, "size");
            lua_pushlstring(L, format.data(), format.size());
            if (lua_pcall(L, 1, 1, 0) != 0 || lua_tonumber(L, -1) != static_cast<double>(packedSize))
                Fail("size differs from the packed length", format);
            lua_pop(L, 1);
        }
        if (!roundTrip) return;

        const int base = lua_gettop(L);
        lua_getfield(L, module, "unpack");
        lua_pushlstring(L, format.data(), format.size());
        lua_pushvalue(L, packed);
        if (lua_pcall(L, 2, LUA_MULTRET, 0) != 0) {
            std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
            Fail("unpack refused what pack made", format);
        }
        // With LUA_MULTRET the results start just above base, and their number is known only from
        // the stack top.
        int at = base + 1;
        for (const Value& v : values) {
            if (!v.returned) continue;
            if (at > lua_gettop(L)) Fail("unpack gave too few values", format);
            switch (v.kind) {
            case Kind::Integer: {
                const WholeNumber got = Engine::LuaModules::ToWholeNumber(L, at, "result");
                // A zero that comes back flagged negative still counts as plain zero.
                if (got.magnitude != v.integer.magnitude ||
                    (got.negative && got.magnitude != 0) != v.integer.negative)
                    Fail("an integer came back different", format);
                break;
            }
            case Kind::Float:
            case Kind::Double: {
                const double got = lua_tonumber(L, at);
                // NaN never equals itself, so any NaN is accepted for a NaN; other numbers must
                // match exactly.
                if (lua_type(L, at) != LUA_TNUMBER ||
                    (std::isnan(v.number) ? !std::isnan(got) : got != v.number))
                    Fail("a number came back different", format);
                break;
            }
            default: {
                std::size_t length = 0;
                const char* got = lua_tolstring(L, at, &length);
                if (lua_type(L, at) != LUA_TSTRING || std::string_view(got, length) != v.text)
                    Fail("a string came back different", format);
            }
            }
            ++at;
        }
        // The loop leaves at on the slot after the last value, which must be the final result.
        // Format b packs one byte, so it holds 2; an empty format gives 1.
        if (at != lua_gettop(L) || lua_tonumber(L, at) != static_cast<double>(packedSize + 1))
            Fail("unpack did not end one past the data", format);
    });
    lua_settop(L, 0);
    return 0;
}
