// Input: a byte choosing how the schema is given ('t': a FileDescriptorSet in text form, else its binary
// form), two bytes of schema length (little-endian), the schema, then bytes the field values are drawn
// from. Each input gets a fresh state: register takes the schema or refuses it with its own error; for
// what registers, every message type gets a table of fitting values, and decode(encode(t)) must give
// back t (absent fields as their defaults).
#include "../support/LeakCount.h"
#include "engine/lua/modules/ModuleSupport.h"
#include "engine/lua/modules/NativeModules.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/text_format.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace pb = google::protobuf;
using Engine::LuaModules::ToWholeNumber;
using Engine::LuaModules::WholeNumber;

// Prints the reason and place, then traps, so the process dies on the failing input and the fuzzer
// keeps it. Since it does not return, callers use a pointer or value right after the check that
// would have failed.
[[noreturn]] void Fail(const char* what, const std::string& where) {
    std::fprintf(stderr, "protobuf oracle: %s (%s)\n", what, where.c_str());
    __builtin_trap();
}

// Decides two things below: whether text must be UTF-8 and whether an enum may hold a number it
// does not name.
bool Proto3(const pb::FileDescriptor* file) {
    return file->syntax() == pb::FileDescriptor::SYNTAX_PROTO3;
}

// The fuzzer's own pool of the same files, built as register builds them: each once its imports are in.
bool BuildMirror(const pb::FileDescriptorSet& set, pb::DescriptorPool& pool) {
    // Holds pointers into `set`, so the set must stay unchanged until the function returns.
    std::vector<const pb::FileDescriptorProto*> pending;
    for (const pb::FileDescriptorProto& file : set.file())
        pending.push_back(&file);
    // One pass over what is left per turn. With files a (imports b) and b, the first pass leaves a
    // waiting and builds b, the second builds a. An empty set skips the loop and counts as built.
    while (!pending.empty()) {
        std::vector<const pb::FileDescriptorProto*> waiting;
        for (const pb::FileDescriptorProto* file : pending) {
            bool ready = true;
            // The pool is asked again for each file, so one built earlier in the same pass already
            // satisfies a later one.
            for (const std::string& import : file->dependency())
                ready = ready && pool.FindFileByName(import);
            if (!ready)
                waiting.push_back(file);
            else if (!pool.BuildFile(*file))
                return false;
        }
        // A pass that built nothing means the rest import a missing file or each other; without
        // this check the loop would never end.
        if (waiting.size() == pending.size()) return false;
        pending.swap(waiting);
    }
    return true;
}

// Message types a script would encode: map entries are the codec's own, written with key and value always.
void CollectMessages(const pb::Descriptor* type, std::vector<const pb::Descriptor*>& out) {
    if (type->options().map_entry()) return;
    // A type goes in before its nested types. The order matters because only the first 16
    // collected are tried.
    out.push_back(type);
    for (int i = 0; i < type->nested_type_count(); ++i)
        CollectMessages(type->nested_type(i), out);
}

// Pushes a table of fitting values for a message type, drawn from the input.
class Generator {
public:
    // The source is held by reference, so successive generators go on through the same bytes
    // instead of drawing the same values again.
    Generator(lua_State* L, FuzzedDataProvider& source) : L_(L), source_(source) {}

    // False when the type cannot be filled within the depth (a chain of required messages).
    bool Message(const pb::Descriptor& type, int depth) {
        // Depths 0 to 4 are filled, five levels in all; at depth 5 nothing is pushed. The slots
        // are reserved per level because each open message keeps its table, and perhaps a list or
        // map and a key, on the stack.
        if (depth > 4 || !lua_checkstack(L_, 8)) return false;
        lua_newtable(L_);
        // The first chosen member of a oneof wins and later ones are left out. Two set members
        // could not both come back from decode, and the comparison would report a loss that is no
        // error.
        std::vector<const pb::OneofDescriptor*> setOneofs;
        for (int i = 0; i < type.field_count(); ++i) {
            const pb::FieldDescriptor& field = *type.field(i);
            const bool required = field.is_required();
            // Required fields are filled even with the budget spent. With the input used up
            // ConsumeBool gives false, so optional fields stop appearing and the table soon ends.
            if (!required && (budget_ <= 0 || !source_.ConsumeBool())) continue;
            // The "real" form ignores the hidden oneof that protobuf makes around a proto3
            // `optional` field, which excludes no other field.
            if (const pb::OneofDescriptor* oneof = field.real_containing_oneof()) {
                bool taken = false;
                for (const pb::OneofDescriptor* set : setOneofs)
                    taken = taken || set == oneof;
                if (taken) continue;
                setOneofs.push_back(oneof);
            }
            // Counts fields, not elements: a list of three messages costs one, plus one for each
            // field set inside them. Required fields can take it below zero.
            --budget_;
            // Success leaves exactly one value on top, which setfield then moves into the table
            // below it. Failure ends the whole fill, also when the message too deep was an
            // optional one, and leaves the unfinished values for the caller to clear.
            if (!Field(field, depth)) return false;
            lua_setfield(L_, -2, field.name().c_str());
        }
        return true;
    }

private:
    bool Field(const pb::FieldDescriptor& field, int depth) {
        // Tested before is_repeated, which is true for map fields as well.
        if (field.is_map()) {
            const pb::Descriptor& entry = *field.message_type();
            lua_newtable(L_);
            const int count = source_.ConsumeIntegralInRange(0, 3);
            for (int k = 0; k < count; ++k) {
                // The key must be pushed before the value: rawset takes them in that order from
                // the two top slots. A key drawn twice overwrites its entry, so the map may end
                // with fewer than `count` entries.
                if (!Key(*entry.map_key()) || !Single(*entry.map_value(), depth)) return false;
                lua_rawset(L_, -3);
            }
            return true;
        }
        if (field.is_repeated()) {
            lua_newtable(L_);
            const int count = source_.ConsumeIntegralInRange(0, 3);
            // Indices run from 1 without gaps, so lua_objlen later gives exactly `count`.
            for (int k = 1; k <= count; ++k) {
                if (!Single(field, depth)) return false;
                lua_rawseti(L_, -2, k);
            }
            return true;
        }
        return Single(field, depth);
    }

    // Map keys stay within 2^53 so they are numbers, which a table finds by value.
    bool Key(const pb::FieldDescriptor& key) {
        switch (key.cpp_type()) {
        case pb::FieldDescriptor::CPPTYPE_STRING:
            PushText(key);
            return true;
        case pb::FieldDescriptor::CPPTYPE_BOOL:
            lua_pushboolean(L_, source_.ConsumeBool());
            return true;
        case pb::FieldDescriptor::CPPTYPE_INT32:
            lua_pushnumber(L_, source_.ConsumeIntegral<std::int32_t>());
            return true;
        case pb::FieldDescriptor::CPPTYPE_UINT32:
            lua_pushnumber(L_, source_.ConsumeIntegral<std::uint32_t>());
            return true;
        // Only the 64-bit integers remain, since protobuf allows no floating-point, enum, bytes or
        // message keys.
        default:
            lua_pushnumber(
                L_, static_cast<double>(source_.ConsumeIntegralInRange<std::int64_t>(
                        key.cpp_type() == pb::FieldDescriptor::CPPTYPE_UINT64 ? 0 : -(std::int64_t{1} << 53),
                        std::int64_t{1} << 53)));
            return true;
        }
    }

    void PushText(const pb::FieldDescriptor& field) {
        // At most 12 bytes, and zero bytes may be among them, hence the push with an explicit
        // length below. Bytes fields and proto2 strings keep whatever was drawn; in proto3 text a
        // byte such as 0xE9 becomes 0x69, the letter i.
        std::string text = source_.ConsumeRandomLengthString(12);
        // Text fields of proto3 must be UTF-8; plain ASCII is.
        if (field.type() == pb::FieldDescriptor::TYPE_STRING && Proto3(field.file()))
            for (char& c : text)
                c = static_cast<char>(static_cast<unsigned char>(c) & 0x7f);
        lua_pushlstring(L_, text.data(), text.size());
    }

    // Pushes one value whatever the field's label, so it serves plain fields, list elements and
    // map values alike.
    bool Single(const pb::FieldDescriptor& field, int depth) {
        switch (field.cpp_type()) {
        case pb::FieldDescriptor::CPPTYPE_INT32:
            lua_pushnumber(L_, source_.ConsumeIntegral<std::int32_t>());
            return true;
        case pb::FieldDescriptor::CPPTYPE_UINT32:
            lua_pushnumber(L_, source_.ConsumeIntegral<std::uint32_t>());
            return true;
        case pb::FieldDescriptor::CPPTYPE_INT64:
            // A plain Lua number is a double, exact only up to 2^53, so the full 64-bit range
            // needs its own push.
            Engine::LuaModules::PushInt64(L_, source_.ConsumeIntegral<std::int64_t>());
            return true;
        case pb::FieldDescriptor::CPPTYPE_UINT64:
            Engine::LuaModules::PushUInt64(L_, source_.ConsumeIntegral<std::uint64_t>());
            return true;
        case pb::FieldDescriptor::CPPTYPE_DOUBLE: {
            // Drawn as raw bits so that NaNs, infinities and denormals come up too; memcpy
            // reinterprets them without breaking aliasing rules.
            const auto bits = source_.ConsumeIntegral<std::uint64_t>();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            lua_pushnumber(L_, d);
            return true;
        }
        case pb::FieldDescriptor::CPPTYPE_FLOAT: {
            // Drawn as a float, not a double: widening to a Lua number is exact, so the value
            // survives being stored in four bytes. An arbitrary double would be rounded and
            // compare unequal.
            const auto bits = source_.ConsumeIntegral<std::uint32_t>();
            float f;
            std::memcpy(&f, &bits, sizeof f);
            lua_pushnumber(L_, f);
            return true;
        }
        case pb::FieldDescriptor::CPPTYPE_BOOL:
            lua_pushboolean(L_, source_.ConsumeBool());
            return true;
        case pb::FieldDescriptor::CPPTYPE_ENUM: {
            // The syntax that counts is that of the file declaring the enum, which may differ from
            // the file of the message using it.
            const pb::EnumDescriptor& type = *field.enum_type();
            // Open enums keep numbers they do not name; closed ones take only their own values.
            if (Proto3(type.file()) && source_.ConsumeBool()) {
                lua_pushnumber(L_, source_.ConsumeIntegral<std::int32_t>());
                return true;
            }
            // An enum has at least one value by protobuf's rules, so the upper bound is never
            // below 0.
            const pb::EnumValueDescriptor& value =
                *type.value(source_.ConsumeIntegralInRange(0, type.value_count() - 1));
            // Both spellings are tried; the comparison turns either into its number.
            if (source_.ConsumeBool())
                lua_pushstring(L_, value.name().c_str());
            else
                lua_pushnumber(L_, value.number());
            return true;
        }
        case pb::FieldDescriptor::CPPTYPE_STRING:
            PushText(field);
            return true;
        case pb::FieldDescriptor::CPPTYPE_MESSAGE:
            // The only place where the depth grows; lists and maps pass it on unchanged.
            return Message(*field.message_type(), depth + 1);
        }
        return false;
    }

    lua_State* L_;
    FuzzedDataProvider& source_;
    // Fields one generator may still set, shared by all nested messages. It bounds the table where
    // a type contains itself through lists.
    int budget_ = 64;
};

// Compares what was encoded (`given`, may be absent) with what decode made of it.
class Comparer {
public:
    explicit Comparer(lua_State* L) : L_(L) {}

    // Both indices must be absolute: values are pushed while they are in use, and a negative index
    // would then point elsewhere. The path grows with each level, as in Type.child.name, to name
    // the field in a report.
    void Message(const pb::Descriptor& type, int given, int decoded, const std::string& path) {
        if (lua_type(L_, decoded) != LUA_TTABLE) Fail("a message decoded to no table", path);
        for (int i = 0; i < type.field_count(); ++i) {
            const pb::FieldDescriptor& field = *type.field(i);
            const std::string where = path + "." + field.name();
            lua_getfield(L_, given, field.name().c_str());
            lua_getfield(L_, decoded, field.name().c_str());
            const int in = lua_gettop(L_) - 1;
            const int out = in + 1;
            // Maps and lists are sent on even when absent: on the wire absent and empty look the
            // same, so an empty table is expected back. Default therefore only sees single fields.
            if (field.is_map())
                Map(field, in, out, where);
            else if (field.is_repeated())
                Repeated(field, in, out, where);
            else if (lua_isnil(L_, in))
                Default(field, out, where);
            else
                Single(field, in, out, where);
            // Each comparison leaves the stack as it found it, so this removes just the two field
            // values.
            lua_pop(L_, 2);
        }
    }

private:
    // Finds each given key in the decoded map, then compares the counts. With no key lost and
    // equal counts, decode cannot have added one either.
    void Map(const pb::FieldDescriptor& field, int in, int out, const std::string& where) {
        if (lua_type(L_, out) != LUA_TTABLE) Fail("a map decoded to no table", where);
        const pb::FieldDescriptor& value = *field.message_type()->map_value();
        int count = 0;
        if (!lua_isnil(L_, in)) {
            lua_pushnil(L_);
            while (lua_next(L_, in) != 0) {
                ++count;
                // rawget replaces the key with what it finds, so it gets a copy; the original must
                // stay below for lua_next. The stack is then key, given value, decoded value, and
                // popping two leaves the key.
                lua_pushvalue(L_, -2);
                lua_rawget(L_, out);
                if (lua_isnil(L_, -1)) Fail("a map key was lost", where);
                Single(value, lua_gettop(L_) - 1, lua_gettop(L_), where);
                lua_pop(L_, 2);
            }
        }
        int decoded = 0;
        lua_pushnil(L_);
        while (lua_next(L_, out) != 0) {
            ++decoded;
            lua_pop(L_, 1);
        }
        if (decoded != count) Fail("a map decoded with other keys", where);
    }

    void Repeated(const pb::FieldDescriptor& field, int in, int out, const std::string& where) {
        if (lua_type(L_, out) != LUA_TTABLE) Fail("a repeated field decoded to no table", where);
        const std::size_t count = lua_isnil(L_, in) ? 0 : lua_objlen(L_, in);
        // Checked before the elements, so the loop neither reads past the decoded list nor
        // overlooks extra elements.
        if (lua_objlen(L_, out) != count) Fail("a repeated field decoded with another length", where);
        for (std::size_t k = 1; k <= count; ++k) {
            lua_rawgeti(L_, in, static_cast<int>(k));
            lua_rawgeti(L_, out, static_cast<int>(k));
            Single(field, lua_gettop(L_) - 1, lua_gettop(L_), where);
            lua_pop(L_, 2);
        }
    }

    void Default(const pb::FieldDescriptor& field, int out, const std::string& where) {
        // Messages and members of a real oneof have visible absence and must come back as nil.
        // Everything else, a proto3 `optional` field included, must come back as its default.
        if (field.cpp_type() == pb::FieldDescriptor::CPPTYPE_MESSAGE || field.real_containing_oneof()) {
            if (!lua_isnil(L_, out)) Fail("an absent field decoded to a value", where);
            return;
        }
        switch (field.cpp_type()) {
        case pb::FieldDescriptor::CPPTYPE_INT32:
            Number(out, field.default_value_int32(), where);
            break;
        case pb::FieldDescriptor::CPPTYPE_UINT32:
            Number(out, field.default_value_uint32(), where);
            break;
        case pb::FieldDescriptor::CPPTYPE_INT64: {
            // Split into sign and magnitude. For -5 the complement is 4, plus 1 gives 5; the
            // lowest value gives 2^63, where negating it as a signed number would overflow.
            const std::int64_t v = field.default_value_int64();
            Whole(out,
                  WholeNumber{v < 0,
                              v < 0 ? ~static_cast<std::uint64_t>(v) + 1 : static_cast<std::uint64_t>(v)},
                  where);
            break;
        }
        case pb::FieldDescriptor::CPPTYPE_UINT64:
            Whole(out, WholeNumber{false, field.default_value_uint64()}, where);
            break;
        case pb::FieldDescriptor::CPPTYPE_DOUBLE:
            Number(out, field.default_value_double(), where);
            break;
        case pb::FieldDescriptor::CPPTYPE_FLOAT:
            Number(out, field.default_value_float(), where);
            break;
        case pb::FieldDescriptor::CPPTYPE_BOOL:
            if (lua_type(L_, out) != LUA_TBOOLEAN ||
                (lua_toboolean(L_, out) != 0) != field.default_value_bool())
                Fail("a default boolean differs", where);
            break;
        case pb::FieldDescriptor::CPPTYPE_ENUM:
            if (EnumValue(field, out, where) != field.default_value_enum()->number())
                Fail("a default enum differs", where);
            break;
        case pb::FieldDescriptor::CPPTYPE_STRING:
            Text(out, field.default_value_string(), where);
            break;
        default:
            break;
        }
    }

    void Single(const pb::FieldDescriptor& field, int in, int out, const std::string& where) {
        switch (field.cpp_type()) {
        case pb::FieldDescriptor::CPPTYPE_INT32:
        case pb::FieldDescriptor::CPPTYPE_UINT32:
        case pb::FieldDescriptor::CPPTYPE_DOUBLE:
        case pb::FieldDescriptor::CPPTYPE_FLOAT:
            // Exact comparison is right here: the generator pushed only values that the field's
            // own type holds without rounding.
            Number(out, lua_tonumber(L_, in), where);
            break;
        case pb::FieldDescriptor::CPPTYPE_INT64:
        case pb::FieldDescriptor::CPPTYPE_UINT64:
            Whole(out, ToWholeNumber(L_, in, where), where);
            break;
        case pb::FieldDescriptor::CPPTYPE_BOOL:
            if (lua_type(L_, out) != LUA_TBOOLEAN || lua_toboolean(L_, out) != lua_toboolean(L_, in))
                Fail("a boolean differs", where);
            break;
        case pb::FieldDescriptor::CPPTYPE_ENUM:
            // Compared by number, so a name given and a number decoded agree, as do two names that
            // share a number.
            if (EnumValue(field, in, where) != EnumValue(field, out, where)) Fail("an enum differs", where);
            break;
        case pb::FieldDescriptor::CPPTYPE_STRING: {
            // The length is taken from Lua because the text may contain zero bytes, at which a
            // plain C string would end.
            std::size_t length = 0;
            const char* text = lua_tolstring(L_, in, &length);
            Text(out, std::string(text, length), where);
            break;
        }
        case pb::FieldDescriptor::CPPTYPE_MESSAGE:
            Message(*field.message_type(), in, out, where);
            break;
        }
    }

    void Number(int out, double expected, const std::string& where) {
        // lua_tonumber also converts numeric strings, hence the type check beside it. NaN equals
        // nothing, itself included, so any NaN is accepted for a NaN, whatever its bits; 0 and -0
        // count as equal.
        const double got = lua_tonumber(L_, out);
        if (lua_type(L_, out) != LUA_TNUMBER || (std::isnan(expected) ? !std::isnan(got) : got != expected))
            Fail("a number differs", where);
    }

    void Whole(int out, WholeNumber expected, const std::string& where) {
        const WholeNumber got = ToWholeNumber(L_, out, where);
        if (got.Bits() != expected.Bits()) Fail("a 64-bit integer differs", where);
    }

    void Text(int out, const std::string& expected, const std::string& where) {
        std::size_t length = 0;
        const char* got = lua_tolstring(L_, out, &length);
        if (lua_type(L_, out) != LUA_TSTRING || std::string(got, length) != expected)
            Fail("a string differs", where);
    }

    // An enum given or decoded as a name or a number, as its number.
    int EnumValue(const pb::FieldDescriptor& field, int index, const std::string& where) {
        // lua_type is asked, not lua_isstring, which is true for numbers as well.
        if (lua_type(L_, index) == LUA_TSTRING) {
            const pb::EnumValueDescriptor* value =
                field.enum_type()->FindValueByName(lua_tostring(L_, index));
            if (!value) Fail("an enum name is not of the enum", where);
            return value->number();
        }
        if (lua_type(L_, index) != LUA_TNUMBER) Fail("an enum is neither name nor number", where);
        return static_cast<int>(lua_tonumber(L_, index));
    }

    lua_State* L_;
};

void RoundTrip(lua_State* L, const pb::Descriptor& type, FuzzedDataProvider& source) {
    // Also clears what the previous type left behind, unfinished tables included.
    lua_settop(L, 1); // the module
    // A new generator for each type means a full budget each time, while the input bytes go on
    // from where the last type stopped.
    Generator generator(L, source);
    const bool fits = generator.Message(type, 0);
    // Slot 2 after a complete fill. After a failed one it is whichever value the fill had reached,
    // and encode is given that.
    const int given = lua_gettop(L);
    lua_getfield(L, 1, "encode");
    lua_pushstring(L, type.full_name().c_str());
    lua_pushvalue(L, given);
    // Protected, so a refusal comes back as a status with its message on top instead of ending the
    // process.
    const int status = lua_pcall(L, 2, 1, 0);
    if (!fits) return; // a partial table: encode may refuse it, it must not crash
    if (status != 0) {
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        Fail("encode refused a table of fitting values", type.full_name());
    }
    const int bytes = lua_gettop(L);
    lua_getfield(L, 1, "decode");
    lua_pushstring(L, type.full_name().c_str());
    lua_pushvalue(L, bytes);
    if (lua_pcall(L, 2, 1, 0) != 0) {
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        Fail("decode refused what encode made", type.full_name());
    }
    // The given table is still in its slot, since encode was passed a copy of the reference;
    // decode's result is on top.
    Comparer(L).Message(type, given, lua_gettop(L), type.full_name());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Runs once per process: protobuf would otherwise log an error for nearly every malformed
    // schema.
    static const bool quiet = [] {
        google::protobuf::SetLogHandler(nullptr);
        return true;
    }();
    (void)quiet;
    // Kept across inputs; the heap comes first because the counter is built on it.
    static FuzzSupport::LuaHeap heap;
    static FuzzSupport::LeakCount leaks(nullptr, heap);
    // The three header bytes must be there before they are read.
    if (size < 3) return 0;
    // Bytes 2C 01 mean 0x012C, or 300. A length beyond the input is cut to what is left: with 20
    // bytes in all and FF FF given, the schema is 17 bytes and none remain for values.
    const std::size_t schemaSize = std::min<std::size_t>(data[1] | (data[2] << 8), size - 3);
    const std::string schema(reinterpret_cast<const char*>(data + 3), schemaSize);
    std::string bytes;
    // Text is turned into the binary form, so both kinds take the same path from here. Text that
    // does not parse ends the input before any state is made.
    if (data[0] == 't') {
        pb::FileDescriptorSet set;
        if (!pb::TextFormat::ParseFromString(schema, &set)) return 0;
        bytes = set.SerializeAsString();
    } else {
        bytes = schema;
    }

    leaks.Check([&] {
        // Made inside the body, like the state, so each run of it starts from the first value
        // byte.
        FuzzedDataProvider source(data + 3 + schemaSize, size - 3 - schemaSize);
        lua_State* L = FuzzSupport::CountedState(heap);
        lua_pushcfunction(L, luaopen_protobuf_c);
        // Leaves the module in slot 1, where RoundTrip expects it.
        lua_call(L, 0, 1);
        lua_getfield(L, 1, "register");
        lua_pushlstring(L, bytes.data(), bytes.size());
        if (lua_pcall(L, 1, 1, 0) != 0) {
            // Null when the error is neither a string nor a number; that too counts as a failure.
            const char* message = lua_tostring(L, -1);
            if (!message || std::strncmp(message, "register: ", 10) != 0)
                Fail("register failed without its own error", message ? message : "not a string");
        } else {
            pb::FileDescriptorSet set;
            // Owns the descriptors that `types` points to, so it has to live until the last round
            // trip.
            pb::DescriptorPool pool;
            std::vector<const pb::Descriptor*> types;
            // If the mirror cannot be built, the list stays empty and no round trip is made for
            // this input.
            if (set.ParseFromString(bytes) && BuildMirror(set, pool)) {
                for (const pb::FileDescriptorProto& file : set.file())
                    if (const pb::FileDescriptor* built = pool.FindFileByName(file.name()))
                        for (int i = 0; i < built->message_type_count(); ++i)
                            CollectMessages(built->message_type(i), types);
            }
            // At most 16 types, to bound the time one input takes. Later ones draw from what
            // earlier ones left, perhaps nothing, and then have only their required fields set.
            for (std::size_t i = 0; i < types.size() && i < 16; ++i)
                RoundTrip(L, *types[i], source);
        }
        // Closed inside the body, on the refused path as well, so that all the state holds is
        // released before the body ends.
        lua_close(L);
    });
    return 0;
}
