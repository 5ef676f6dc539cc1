// The `protobuf.c` module: a codec between Lua tables and protocol-buffers bytes, driven by descriptor sets
// registered at run time (libprotobuf reflection over DynamicMessage).
#include "engine/lua/modules/ModuleSupport.h"
#include "engine/lua/modules/NativeModules.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace Engine::LuaModules {

namespace {

namespace pb = google::protobuf;

// Converts between Lua tables and protobuf wire bytes by reflection, with message types known only
// at run time. Register parses a descriptor set and builds its files into the pool that the
// module's functions share; Encode, Decode and the enum lookups find types there, so a type must
// be registered before it is used. Encode has Encoder fill a dynamic message from the table and
// then serializes it, while Decode parses bytes into such a message and has Decoder turn it into
// tables. Failures are thrown as ModuleError, which Entry reports to Lua.
constexpr int kMaxDepth = 100;
const char* const kPoolMetatable = "protobuf.c pool";

// One pool per Lua state: the registered files and the message prototypes made from them.
struct Pool {
    // Files are only added here, so the descriptor references handed out by FindMessage and
    // FindEnum stay valid as long as the Pool.
    pb::DescriptorPool descriptors;
    // Must stay declared after the descriptors: members are destroyed in reverse order, so the
    // factory and its prototypes go while the descriptors they refer to still exist.
    pb::DynamicMessageFactory factory{&descriptors};
};

// The userdata holds a pointer to the Pool and is upvalue 1 of each closure made in
// luaopen_protobuf_c. Entry calls the body directly, within the same Lua call, so the upvalue is
// still the right one here. A function registered without that upvalue must not call this.
Pool& ThePool(lua_State* L) {
    return **static_cast<Pool**>(lua_touserdata(L, lua_upvalueindex(1)));
}

// The __gc handler of the userdata. The slot is null if creating the Pool failed, and deleting
// null does nothing.
int CollectPool(lua_State* L) {
    auto** slot = static_cast<Pool**>(lua_touserdata(L, 1));
    delete *slot;
    *slot = nullptr;
    return 0;
}

// Takes real strings only. lua_tolstring would turn a number into a string in place on the stack,
// and the type check rules that out. The result is a copy that keeps embedded zero bytes, since
// the length comes from Lua and not from a terminator.
std::string StringArgument(lua_State* L, int index, const char* function, const char* what) {
    if (lua_type(L, index) != LUA_TSTRING)
        throw ModuleError(std::string("bad argument #") + std::to_string(index) + " to '" + function + "' (" +
                          what + " expected, got " + TypeName(L, index) + ")");
    std::size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return {text, length};
}

// The value must already be known to be a string, as the callers check first. The view points into
// memory owned by Lua and holds only while that string is still referenced, for example from the
// stack.
std::string_view Bytes(lua_State* L, int index) {
    std::size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return {text, length};
}

// Descriptor files write full type names with a leading dot, but the pool looks them up without
// it, so ".game.Item" and "game.Item" both find the same type. Just one dot is removed.
std::string WithoutLeadingDot(std::string name) {
    return !name.empty() && name[0] == '.' ? name.substr(1) : name;
}

// Reads the name from argument 1. The pool owns the descriptor, so callers keep a reference and
// never free it. An unregistered name is an error, not nil.
const pb::Descriptor& FindMessage(lua_State* L, const char* function) {
    const std::string name = WithoutLeadingDot(StringArgument(L, 1, function, "message name"));
    const pb::Descriptor* descriptor = ThePool(L).descriptors.FindMessageTypeByName(name);
    if (descriptor == nullptr) throw ModuleError(std::string(function) + ": unknown message '" + name + "'");
    return *descriptor;
}

// Same contract as FindMessage, but looks only among enums, so the name of a message fails here.
const pb::EnumDescriptor& FindEnum(lua_State* L, const char* function) {
    const std::string name = WithoutLeadingDot(StringArgument(L, 1, function, "enum name"));
    const pb::EnumDescriptor* descriptor = ThePool(L).descriptors.FindEnumTypeByName(name);
    if (descriptor == nullptr) throw ModuleError(std::string(function) + ": unknown enum '" + name + "'");
    return *descriptor;
}

// Decodes each sequence to its code point and then checks that value, because a correct bit
// pattern alone is not enough. For E2 82 AC the lead gives 2, the next byte makes 0x82 and the
// last makes 0x20AC, which is at least 0x800 and so accepted. Empty text is valid.
bool IsUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t code = 0;
        // The smallest code point that needs this many bytes. It catches overlong forms: C0 80
        // decodes to 0, below the 0x80 required of two bytes.
        std::uint32_t least = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xe0) == 0xc0) {
            extra = 1, code = lead & 0x1f, least = 0x80;
        } else if ((lead & 0xf0) == 0xe0) {
            extra = 2, code = lead & 0x0f, least = 0x800;
        } else if ((lead & 0xf8) == 0xf0) {
            extra = 3, code = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        // The sequence takes extra + 1 bytes, so a remainder of only `extra` bytes is already cut
        // short. This also keeps text[i + k] below in bounds.
        if (text.size() - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) return false;
            code = (code << 6) | (next & 0x3f);
        }
        // The range D800 to DFFF is reserved for UTF-16 surrogates, and Unicode ends at 10FFFF;
        // neither may appear in UTF-8.
        if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
        i += extra + 1;
    }
    return true;
}

// Decides two rules of the encoder: whether string fields are checked for UTF-8 and whether an
// enum accepts numbers it does not name.
bool IsProto3(const pb::FileDescriptor* file) {
    return file->syntax() == pb::FileDescriptor::SYNTAX_PROTO3;
}

// ---- Lua table -> message

class Encoder {
public:
    explicit Encoder(lua_State* L) : L_(L) {}

    // Fills `message` from the table at `index` (absolute).
    void Fill(int index, pb::Message& message, int depth) {
        const pb::Descriptor& descriptor = *message.GetDescriptor();
        // Encode passes depth 1 for the outermost table, so 100 levels pass and the 101st fails.
        // Without the limit a table that contains itself would recurse until the C++ stack ran
        // out.
        if (depth > kMaxDepth)
            throw ModuleError("encode: message '" + descriptor.full_name() + "' nested deeper than " +
                              std::to_string(kMaxDepth) + " levels (a table that contains itself?)");
        // Reserved again at each level, because the key and value of each enclosing table, and of
        // a map between them, are still on the stack when Fill calls itself.
        if (!lua_checkstack(L_, 6)) throw ModuleError("encode: out of Lua stack");
        lua_pushnil(L_);
        while (lua_next(L_, index) != 0) {
            // The key must be tested before Bytes reads it: converting a numeric key to a string
            // in place would confuse the next lua_next call.
            if (lua_type(L_, -2) != LUA_TSTRING)
                throw ModuleError("encode: message '" + descriptor.full_name() +
                                  "' has a key that is not a field name (a " + TypeName(L_, -2) + ")");
            const std::string name(Bytes(L_, -2));
            const pb::FieldDescriptor* field = descriptor.FindFieldByName(name);
            if (field == nullptr)
                throw ModuleError("encode: message '" + descriptor.full_name() + "' has no field '" + name +
                                  "'");
            // The value is passed by absolute index, since the callees push more values and a
            // relative index would then point elsewhere.
            SetField(lua_gettop(L_), message, *field, depth);
            // Drops the value but leaves the key, from which lua_next continues.
            lua_pop(L_, 1);
        }
    }

private:
    static std::string Where(const pb::FieldDescriptor& field) {
        return "encode: field '" + field.full_name() + "'";
    }

    void Expect(int index, int type, const pb::FieldDescriptor& field, const char* expected) {
        if (lua_type(L_, index) != type)
            throw ModuleError(Where(field) + ": " + expected + " expected, got " + TypeName(L_, index));
    }

    void SetField(int value, pb::Message& message, const pb::FieldDescriptor& field, int depth) {
        const pb::Reflection& reflection = *message.GetReflection();
        // Maps are tested first because libprotobuf also reports a map field as repeated, with one
        // entry message per pair.
        if (field.is_map()) {
            Expect(value, LUA_TTABLE, field, "table");
            const pb::Descriptor& entry = *field.message_type();
            lua_pushnil(L_);
            while (lua_next(L_, value) != 0) {
                // Each Lua pair becomes one entry message. Its key and value are singular fields,
                // so Store sets them instead of appending. An empty table adds no entry.
                pb::Message& pair = *reflection.AddMessage(&message, &field, &ThePoolFactory());
                Store(lua_gettop(L_) - 1, pair, *entry.map_key(), depth);
                Store(lua_gettop(L_), pair, *entry.map_value(), depth);
                lua_pop(L_, 1);
            }
            return;
        }
        if (field.is_repeated()) {
            Expect(value, LUA_TTABLE, field, "sequence");
            // The length alone may hide extra keys or holes, so the entries are counted as well.
            // {10, 20, x = 30} has length 2 but 3 entries and is refused, where otherwise x would
            // be lost without notice. An empty table passes and appends nothing.
            const std::size_t count = lua_objlen(L_, value);
            std::size_t entries = 0;
            lua_pushnil(L_);
            while (lua_next(L_, value) != 0) {
                ++entries;
                lua_pop(L_, 1);
            }
            if (entries != count)
                throw ModuleError(Where(field) + ": table is not a sequence (" + std::to_string(entries) +
                                  " entries, length " + std::to_string(count) + ")");
            // Enums need the whole list before the first element is written, so they leave the
            // element by element path here.
            if (field.cpp_type() == pb::FieldDescriptor::CPPTYPE_ENUM) {
                StoreEnums(value, count, message, field);
                return;
            }
            for (std::size_t i = 1; i <= count; ++i) {
                lua_rawgeti(L_, value, static_cast<int>(i));
                Store(lua_gettop(L_), message, field, depth);
                lua_pop(L_, 1);
            }
            return;
        }
        // lua_next has no fixed order, so with two members of a oneof in the table the one that
        // wins would be a matter of chance; a second member is therefore an error. The "real"
        // variant leaves out the hidden oneof that libprotobuf makes for a proto3 `optional`
        // field.
        if (const pb::OneofDescriptor* oneof = field.real_containing_oneof(); oneof != nullptr) {
            const pb::FieldDescriptor* other = reflection.HasOneof(message, oneof)
                                                   ? reflection.GetOneofFieldDescriptor(message, oneof)
                                                   : UnknownEnumOneofMember(message, *oneof);
            if (other != nullptr)
                throw ModuleError(Where(field) + ": field '" + other->name() + "' of the same oneof '" +
                                  oneof->name() + "' is set too");
        }
        Store(value, message, field, depth);
    }

    // libprotobuf serializes an enum field through a descriptor of its value, and for a number the enum
    // does not name it makes one in the process-wide pool that is never freed: every unknown number
    // encoded would stay allocated for good. Such numbers (open enums only) go out as the varint they are
    // on the wire, among the message's unknown fields. Map entries serialize their values without that
    // lookup and drop unknown fields, so they keep the number as a value.
    bool KeepsAsUnknown(const pb::Message& message, const pb::FieldDescriptor& field, int number) const {
        // Example: for an open enum with values 0 and 1, the number 7 gives true in an ordinary
        // message and false in a map entry.
        return !message.GetDescriptor()->options().map_entry() &&
               field.enum_type()->FindValueByNumber(number) == nullptr;
    }

    // Widens through a signed 64-bit value so that a negative number is sign-extended: -1 becomes
    // a varint of 64 one bits, the form protobuf uses for negative enum values.
    static void AddUnknownEnum(pb::Message& message, const pb::FieldDescriptor& field, int number) {
        message.GetReflection()->MutableUnknownFields(&message)->AddVarint(
            field.number(), static_cast<std::uint64_t>(static_cast<std::int64_t>(number)));
    }

    // A repeated enum with any unknown number goes out whole as unknown varints, so the order holds.
    void StoreEnums(int value, std::size_t count, pb::Message& message, const pb::FieldDescriptor& field) {
        std::vector<int> numbers;
        numbers.reserve(count);
        bool unknown = false;
        for (std::size_t i = 1; i <= count; ++i) {
            lua_rawgeti(L_, value, static_cast<int>(i));
            numbers.push_back(EnumNumber(lua_gettop(L_), field));
            lua_pop(L_, 1);
            unknown = unknown || KeepsAsUnknown(message, field, numbers.back());
        }
        const pb::Reflection& r = *message.GetReflection();
        for (const int number : numbers)
            unknown ? AddUnknownEnum(message, field, number) : r.AddEnumValue(&message, &field, number);
    }

    // The member of `oneof` already written as an unknown enum number, if any.
    const pb::FieldDescriptor* UnknownEnumOneofMember(const pb::Message& message,
                                                      const pb::OneofDescriptor& oneof) const {
        // HasOneof cannot see a member stored among the unknown fields, so the members are matched
        // by field number. This works because a message being encoded starts empty and gets its
        // unknown fields only from AddUnknownEnum.
        const pb::UnknownFieldSet& unknown = message.GetReflection()->GetUnknownFields(message);
        for (int i = 0; i < unknown.field_count(); ++i)
            for (int k = 0; k < oneof.field_count(); ++k)
                if (oneof.field(k)->number() == unknown.field(i).number()) return oneof.field(k);
        return nullptr;
    }

    // Children and map entries must come from the same factory as the outer message, so that they
    // share its prototypes.
    pb::MessageFactory& ThePoolFactory() { return ThePool(L_).factory; }

    // Checks the range before Store narrows the value. The unsigned cases of Store read the
    // magnitude alone and ignore the sign, so they depend on this check to refuse negative
    // numbers.
    WholeNumber Integer(int value, const pb::FieldDescriptor& field, int bits, bool isSigned) {
        const WholeNumber number = ToWholeNumber(L_, value, Where(field));
        if (isSigned ? !number.FitsSigned(bits) : !number.FitsUnsigned(bits))
            throw ModuleError(Where(field) + ": value out of range for " + field.type_name());
        return number;
    }

    // Sets a singular field or appends to a repeated one.
    void Store(int value, pb::Message& message, const pb::FieldDescriptor& field, int depth) {
        const pb::Reflection& r = *message.GetReflection();
        // Reflection has separate calls to set and to append, and using the wrong kind for a field
        // is a fatal error in libprotobuf, so the choice follows the field itself.
        const bool add = field.is_repeated();
        switch (field.cpp_type()) {
        case pb::FieldDescriptor::CPPTYPE_INT32: {
            const auto v = static_cast<std::int32_t>(Integer(value, field, 32, true).AsSigned());
            add ? r.AddInt32(&message, &field, v) : r.SetInt32(&message, &field, v);
            break;
        }
        case pb::FieldDescriptor::CPPTYPE_INT64: {
            const std::int64_t v = Integer(value, field, 64, true).AsSigned();
            add ? r.AddInt64(&message, &field, v) : r.SetInt64(&message, &field, v);
            break;
        }
        case pb::FieldDescriptor::CPPTYPE_UINT32: {
            const auto v = static_cast<std::uint32_t>(Integer(value, field, 32, false).magnitude);
            add ? r.AddUInt32(&message, &field, v) : r.SetUInt32(&message, &field, v);
            break;
        }
        case pb::FieldDescriptor::CPPTYPE_UINT64: {
            const std::uint64_t v = Integer(value, field, 64, false).magnitude;
            add ? r.AddUInt64(&message, &field, v) : r.SetUInt64(&message, &field, v);
            break;
        }
        case pb::FieldDescriptor::CPPTYPE_DOUBLE: {
            // Only Lua numbers pass: numeric text and boxed 64-bit integers are refused for
            // floating-point fields.
            Expect(value, LUA_TNUMBER, field, "number");
            const double v = lua_tonumber(L_, value);
            add ? r.AddDouble(&message, &field, v) : r.SetDouble(&message, &field, v);
            break;
        }
        case pb::FieldDescriptor::CPPTYPE_FLOAT: {
            Expect(value, LUA_TNUMBER, field, "number");
            // Rounds to single precision, so 0.1 in a float field comes back from decode as about
            // 0.10000000149.
            const auto v = static_cast<float>(lua_tonumber(L_, value));
            add ? r.AddFloat(&message, &field, v) : r.SetFloat(&message, &field, v);
            break;
        }
        case pb::FieldDescriptor::CPPTYPE_BOOL: {
            // The type check matters because lua_toboolean counts everything but nil and false as
            // true, including 0.
            Expect(value, LUA_TBOOLEAN, field, "boolean");
            const bool v = lua_toboolean(L_, value) != 0;
            add ? r.AddBool(&message, &field, v) : r.SetBool(&message, &field, v);
            break;
        }
        case pb::FieldDescriptor::CPPTYPE_ENUM: {
            const int v = EnumNumber(value, field);
            // A map entry always takes the second branch, even for a number the enum does not
            // name.
            if (KeepsAsUnknown(message, field, v))
                AddUnknownEnum(message, field, v);
            else
                add ? r.AddEnumValue(&message, &field, v) : r.SetEnumValue(&message, &field, v);
            break;
        }
        case pb::FieldDescriptor::CPPTYPE_STRING: {
            Expect(value, LUA_TSTRING, field, "string");
            const std::string_view bytes = Bytes(L_, value);
            // proto3 requires string fields to hold UTF-8, and a receiver may reject the whole
            // message otherwise. Checking here lets the error name the field. Strings of proto2
            // files and bytes fields pass unchecked.
            if (field.type() == pb::FieldDescriptor::TYPE_STRING && IsProto3(field.file()) && !IsUtf8(bytes))
                throw ModuleError(Where(field) + ": text is not valid UTF-8 (a bytes field takes any bytes)");
            std::string v(bytes);
            add ? r.AddString(&message, &field, std::move(v)) : r.SetString(&message, &field, std::move(v));
            break;
        }
        case pb::FieldDescriptor::CPPTYPE_MESSAGE: {
            Expect(value, LUA_TTABLE, field, "table");
            // The child is created and attached before it is filled, so an empty Lua table still
            // encodes as a sub-message that is present. The parent owns it, and an exception from
            // Fill frees it along with the outer message.
            pb::Message& child = add ? *r.AddMessage(&message, &field, &ThePoolFactory())
                                     : *r.MutableMessage(&message, &field, &ThePoolFactory());
            Fill(value, child, depth + 1);
            break;
        }
        }
    }

    // Text is always taken as a value name, so "1" is looked up as a name and not read as the
    // number 1. Anything that is neither a string nor a plain number is refused, boxed integers
    // included.
    int EnumNumber(int value, const pb::FieldDescriptor& field) {
        const pb::EnumDescriptor& type = *field.enum_type();
        if (lua_type(L_, value) == LUA_TSTRING) {
            const std::string name(Bytes(L_, value));
            const pb::EnumValueDescriptor* found = type.FindValueByName(name);
            if (found == nullptr)
                throw ModuleError(Where(field) + ": enum '" + type.full_name() + "' has no value '" + name +
                                  "'");
            return found->number();
        }
        if (lua_type(L_, value) != LUA_TNUMBER)
            throw ModuleError(Where(field) + ": enum name or number expected, got " + TypeName(L_, value));
        const auto number = static_cast<int>(Integer(value, field, 32, true).AsSigned());
        // Closed enums (proto2) know every value; open ones keep unknown numbers.
        if (!IsProto3(type.file()) && type.FindValueByNumber(number) == nullptr)
            throw ModuleError(Where(field) + ": enum '" + type.full_name() + "' has no value " +
                              std::to_string(number));
        return number;
    }

    lua_State* L_;
};

// ---- message -> Lua table

class Decoder {
public:
    explicit Decoder(lua_State* L) : L_(L) {}

    // Leaves one new table on the stack and calls itself through PushValue for sub-messages. It
    // needs no depth limit of its own, because Decode passes it a parsed message and the
    // libprotobuf parser refuses input nested beyond its recursion limit.
    void Push(const pb::Message& message) {
        // Room for this level only: the message table, a map or list table, and a key with its
        // value. A nested Push reserves its own.
        if (!lua_checkstack(L_, 6)) throw ModuleError("decode: out of Lua stack");
        const pb::Descriptor& descriptor = *message.GetDescriptor();
        const pb::Reflection& r = *message.GetReflection();
        lua_createtable(L_, 0, descriptor.field_count());
        for (int i = 0; i < descriptor.field_count(); ++i) {
            const pb::FieldDescriptor& field = *descriptor.field(i);
            if (field.is_map()) {
                const int count = r.FieldSize(message, &field);
                lua_createtable(L_, 0, count);
                for (int k = 0; k < count; ++k) {
                    const pb::Message& pair = r.GetRepeatedMessage(message, &field, k);
                    const pb::Descriptor& entry = *pair.GetDescriptor();
                    // lua_rawset expects the key below the value, with the map's table at -3, so
                    // the key must be pushed first. The value is never nil, since even an absent
                    // one yields its default.
                    PushValue(pair, *entry.map_key(), -1);
                    PushValue(pair, *entry.map_value(), -1);
                    lua_rawset(L_, -3);
                }
            } else if (field.is_repeated()) {
                const int count = r.FieldSize(message, &field);
                // Created even when the field has no elements, so a script gets an empty table and
                // can loop over it without a nil test.
                lua_createtable(L_, count, 0);
                for (int k = 0; k < count; ++k) {
                    PushValue(message, field, k);
                    // Reflection counts elements from 0 and Lua from 1.
                    lua_rawseti(L_, -2, k + 1);
                }
            } else {
                // Absent sub-messages and unset oneof members stay nil so a script can tell them apart.
                const bool presence = field.cpp_type() == pb::FieldDescriptor::CPPTYPE_MESSAGE ||
                                      field.real_containing_oneof() != nullptr;
                // The skip must come before anything is pushed, because it also passes over the
                // lua_setfield below that would pop the value. Other unset scalars yield their
                // default, such as 0 or "", and so does an unset proto3 `optional` scalar, whose
                // oneof is not a real one.
                if (presence && !r.HasField(message, &field)) continue;
                PushValue(message, field, -1);
            }
            lua_setfield(L_, -2, field.name().c_str());
        }
    }

private:
    // Pushes a singular field (index < 0) or one element of a repeated field.
    void PushValue(const pb::Message& message, const pb::FieldDescriptor& field, int index) {
        const pb::Reflection& r = *message.GetReflection();
        const bool one = index < 0;
        switch (field.cpp_type()) {
        case pb::FieldDescriptor::CPPTYPE_INT32:
            // Any 32-bit integer is exact in a double, so only the 64-bit cases need PushInt64 and
            // PushUInt64.
            lua_pushnumber(L_,
                           one ? r.GetInt32(message, &field) : r.GetRepeatedInt32(message, &field, index));
            break;
        case pb::FieldDescriptor::CPPTYPE_INT64:
            PushInt64(L_, one ? r.GetInt64(message, &field) : r.GetRepeatedInt64(message, &field, index));
            break;
        case pb::FieldDescriptor::CPPTYPE_UINT32:
            lua_pushnumber(L_,
                           one ? r.GetUInt32(message, &field) : r.GetRepeatedUInt32(message, &field, index));
            break;
        case pb::FieldDescriptor::CPPTYPE_UINT64:
            PushUInt64(L_, one ? r.GetUInt64(message, &field) : r.GetRepeatedUInt64(message, &field, index));
            break;
        case pb::FieldDescriptor::CPPTYPE_DOUBLE:
            lua_pushnumber(L_,
                           one ? r.GetDouble(message, &field) : r.GetRepeatedDouble(message, &field, index));
            break;
        case pb::FieldDescriptor::CPPTYPE_FLOAT:
            lua_pushnumber(L_,
                           one ? r.GetFloat(message, &field) : r.GetRepeatedFloat(message, &field, index));
            break;
        case pb::FieldDescriptor::CPPTYPE_BOOL:
            lua_pushboolean(L_, one ? r.GetBool(message, &field) : r.GetRepeatedBool(message, &field, index));
            break;
        case pb::FieldDescriptor::CPPTYPE_ENUM: {
            // Reads the raw number and not a value descriptor, which for an unknown number
            // libprotobuf would have to create. A known number becomes its name and an unknown one
            // stays a number; Encoder takes both forms back.
            const int number =
                one ? r.GetEnumValue(message, &field) : r.GetRepeatedEnumValue(message, &field, index);
            const pb::EnumValueDescriptor* value = field.enum_type()->FindValueByNumber(number);
            if (value != nullptr)
                lua_pushstring(L_, value->name().c_str());
            else
                lua_pushnumber(L_, number);
            break;
        }
        case pb::FieldDescriptor::CPPTYPE_STRING: {
            // Reflection may return a reference either into the message or to this buffer, so it
            // has to live until Lua has copied the bytes.
            std::string scratch;
            const std::string& bytes = one ? r.GetStringReference(message, &field, &scratch)
                                           : r.GetRepeatedStringReference(message, &field, index, &scratch);
            lua_pushlstring(L_, bytes.data(), bytes.size());
            break;
        }
        case pb::FieldDescriptor::CPPTYPE_MESSAGE:
            Push(one ? r.GetMessage(message, &field) : r.GetRepeatedMessage(message, &field, index));
            break;
        }
    }

    lua_State* L_;
};

// ---- module functions

class Collector : public pb::DescriptorPool::ErrorCollector {
public:
    // libprotobuf may report several problems for one file. They are joined with "; " and Register
    // puts the whole text into its exception. The element is left out when the problem concerns
    // the file as a whole.
    void AddError(const std::string& filename, const std::string& element, const pb::Message*, ErrorLocation,
                  const std::string& message) override {
        if (!text.empty()) text += "; ";
        text += filename + ": " + (element.empty() ? "" : element + ": ") + message;
    }
    std::string text;
};

// register(descriptorSetBytes) -> list of the file names the set holds
int Register(lua_State* L) {
    const std::string bytes = StringArgument(L, 1, "register", "descriptor set bytes");
    pb::FileDescriptorSet set;
    // libprotobuf measures messages with int, so longer input is refused before parsing.
    if (bytes.size() > INT_MAX || !set.ParseFromString(bytes))
        throw ModuleError("register: the bytes are not a serialized FileDescriptorSet");
    pb::DescriptorPool& pool = ThePool(L).descriptors;
    // Files may come in any order: build each once all of its imports are known.
    std::vector<const pb::FileDescriptorProto*> pending;
    // The pointers refer into `set`, which must stay alive and unchanged until the loop below is
    // done.
    for (const pb::FileDescriptorProto& file : set.file())
        pending.push_back(&file);
    // Works in rounds. If a imports b and the set lists a first, round one builds b and holds a
    // back, and round two builds a. Each round builds at least one file or ends in an error, so
    // the loop finishes.
    while (!pending.empty()) {
        std::vector<const pb::FileDescriptorProto*> waiting;
        for (const pb::FileDescriptorProto* file : pending) {
            bool ready = true;
            for (const std::string& import : file->dependency())
                ready = ready && pool.FindFileByName(import);
            if (!ready) {
                waiting.push_back(file);
                continue;
            }
            Collector errors;
            // A failure does not undo the files built before it: they remain in the pool, and
            // their types can be used.
            if (pool.BuildFileCollectingErrors(*file, &errors) == nullptr)
                throw ModuleError("register: " + (errors.text.empty() ? file->name() : errors.text));
        }
        // No file was built in this round, so the pool is as it was when the first file was held
        // back. One of its imports is therefore still missing, and the loop below is sure to
        // throw.
        if (waiting.size() == pending.size()) {
            const pb::FileDescriptorProto& file = *waiting.front();
            for (const std::string& import : file.dependency())
                if (pool.FindFileByName(import) == nullptr)
                    throw ModuleError(
                        "register: " + file.name() + " imports " + import +
                        ", which is neither registered nor in the set (protoc --include_imports)");
        }
        pending.swap(waiting);
    }
    // Names are listed in the order of the set, which may differ from the order of building.
    lua_createtable(L, set.file_size(), 0);
    for (int i = 0; i < set.file_size(); ++i) {
        lua_pushstring(L, set.file(i).name().c_str());
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

// encode(messageName, table) -> bytes
int Encode(lua_State* L) {
    const pb::Descriptor& descriptor = FindMessage(L, "encode");
    if (lua_type(L, 2) != LUA_TTABLE)
        throw ModuleError(std::string("bad argument #2 to 'encode' (table expected, got ") + TypeName(L, 2) +
                          ")");
    // The factory owns the prototype and reuses it in later calls, while New() gives a separate
    // message that this function owns and frees, also when Fill throws.
    std::unique_ptr<pb::Message> message(ThePool(L).factory.GetPrototype(&descriptor)->New());
    Encoder(L).Fill(2, *message, 1);
    // Checked only after the whole table has been read, since the order of fields is arbitrary.
    // Only required fields, a proto2 feature, can fail here.
    if (!message->IsInitialized())
        throw ModuleError("encode: message '" + descriptor.full_name() +
                          "' lacks required fields: " + message->InitializationErrorString());
    std::string out;
    // The partial form skips the test for required fields, which was just made. What can still
    // fail is the size limit.
    if (!message->SerializePartialToString(&out))
        throw ModuleError("encode: message '" + descriptor.full_name() + "' is too large to serialize");
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

// decode(messageName, bytes) -> table
int Decode(lua_State* L) {
    const pb::Descriptor& descriptor = FindMessage(L, "decode");
    if (lua_type(L, 2) != LUA_TSTRING)
        throw ModuleError(std::string("bad argument #2 to 'decode' (string expected, got ") + TypeName(L, 2) +
                          ")");
    // A view is enough, because the string stays at stack index 2 during parsing.
    const std::string_view bytes = Bytes(L, 2);
    std::unique_ptr<pb::Message> message(ThePool(L).factory.GetPrototype(&descriptor)->New());
    // The parser takes its length as an int, so the size must be tested before the cast. Empty
    // input is valid and gives a message with no fields set.
    if (bytes.size() > INT_MAX ||
        !message->ParsePartialFromArray(bytes.data(), static_cast<int>(bytes.size())))
        throw ModuleError("decode: malformed bytes for message '" + descriptor.full_name() + "'");
    // The partial parse accepts missing required fields, so that they are reported here by name
    // and not as malformed bytes.
    if (!message->IsInitialized())
        throw ModuleError("decode: message '" + descriptor.full_name() +
                          "' lacks required fields: " + message->InitializationErrorString());
    Decoder(L).Push(*message);
    return 1;
}

// enum_number(enumName, valueName) -> number or nil
int EnumNumber(lua_State* L) {
    const pb::EnumDescriptor& type = FindEnum(L, "enum_number");
    const pb::EnumValueDescriptor* value =
        type.FindValueByName(StringArgument(L, 2, "enum_number", "value name"));
    // Only an unknown value name gives nil; an unknown enum type has already thrown in FindEnum.
    if (value == nullptr)
        lua_pushnil(L);
    else
        lua_pushnumber(L, value->number());
    return 1;
}

// enum_name(enumName, number) -> name or nil
int EnumName(lua_State* L) {
    const pb::EnumDescriptor& type = FindEnum(L, "enum_name");
    if (lua_type(L, 2) != LUA_TNUMBER)
        throw ModuleError(std::string("bad argument #2 to 'enum_name' (number expected, got ") +
                          TypeName(L, 2) + ")");
    const WholeNumber number = ToWholeNumber(L, 2, "bad argument #2 to 'enum_name'");
    const pb::EnumValueDescriptor* value =
        number.FitsSigned(32) ? type.FindValueByNumber(static_cast<int>(number.AsSigned())) : nullptr;
    // A number outside 32 bits cannot name a value and also gives nil. Casting it unchecked could
    // match wrongly: 4294967296 would become 0.
    if (value == nullptr)
        lua_pushnil(L);
    else
        lua_pushstring(L, value->name().c_str());
    return 1;
}

} // namespace

} // namespace Engine::LuaModules

// Entry does not wrap this opener, so it must let no C++ exception escape into Lua. Each call
// creates a new Pool, and types registered through one module table are unknown to another made by
// a second call.
extern "C" int luaopen_protobuf_c(lua_State* L) {
    using namespace Engine::LuaModules;
    OpenInt64Support(L);
    const luaL_Reg functions[] = {
        {"register", Entry<Register>},      {"encode", Entry<Encode>},      {"decode", Entry<Decode>},
        {"enum_number", Entry<EnumNumber>}, {"enum_name", Entry<EnumName>}, {nullptr, nullptr},
    };
    lua_newtable(L);
    // The slot is cleared and gets its metatable before the Pool exists, so a Lua error on the way
    // leaks nothing and the collector never sees an unset pointer.
    auto** slot = static_cast<Pool**>(lua_newuserdata(L, sizeof(Pool*)));
    *slot = nullptr;
    // The metatable is kept in the registry under this name and is filled in only the first time.
    if (luaL_newmetatable(L, kPoolMetatable) != 0) {
        lua_pushcfunction(L, CollectPool);
        lua_setfield(L, -2, "__gc");
    }
    lua_setmetatable(L, -2);
    try {
        *slot = new Pool();
    } catch (const std::exception&) {
    }
    // Raised outside the try block, after the C++ exception is gone, because luaL_error does not
    // return.
    if (*slot == nullptr) return luaL_error(L, "protobuf.c: out of memory");
    for (const luaL_Reg* f = functions; f->name != nullptr; ++f) {
        // Each closure takes its own copy of the userdata as upvalue 1. These copies keep the Pool
        // alive after the pop below, until the last of the functions is collected.
        lua_pushvalue(L, -1);
        lua_pushcclosure(L, f->func, 1);
        lua_setfield(L, -3, f->name);
    }
    lua_pop(L, 1);
    return 1;
}
