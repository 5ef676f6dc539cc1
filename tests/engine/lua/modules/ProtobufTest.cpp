/*
 * Drives the Lua module protobuf.c through small script chunks and compares what comes back with
 * exact text. The fixture loads the codec into the global pb and registers the descriptor set read
 * from disk; after that, chunks can encode and decode the tank.test messages by name. Most tests
 * are tables of chunk and expected text, where a raised error appears as a string starting with
 * "error: ". The leak test and the registration test open Lua states of their own, because they
 * need a codec that has nothing registered yet.
 */
#include "LiveBlocks.h"
#include "LuaModuleFixture.h"

#include <google/protobuf/descriptor.pb.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace Engine::LuaModules::Test {
namespace {

// One row of a test table: the Lua source to run and the text its results, or its error, must
// produce. Strings in the expected text are quoted, with unprintable bytes as \xHH, and several
// results are joined by a comma and a space.
struct Case {
    const char* chunk;
    const char* expected;
};

// Reads the whole file in binary mode, since a serialized descriptor set contains arbitrary bytes
// that a text-mode read could alter on some platforms.
std::string ReadDescriptors() {
    std::ifstream in(TANK_TEST_DESCRIPTORS, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The codec with the test descriptor set registered, reachable as the global `pb`.
class ProtobufTest : public LuaModuleFixture {
protected:
    // Runs before each test body, as GoogleTest constructs a new fixture per test. The chunk
    // assigns pb without local, which makes it a global that later chunks and Register can reach;
    // it returns nothing, hence the empty expected text.
    ProtobufTest() {
        EXPECT_EQ(Run("pb = require 'protobuf.c'"), "");
        Register(ReadDescriptors());
    }

    // Calls pb.register from C++ so that the bytes need no Lua escaping; the explicit length keeps
    // embedded zeros. Gives "ok" on success or the raised message after "error: ", in the same
    // form as the expected texts.
    std::string Register(const std::string& bytes) {
        lua_getglobal(L, "pb");
        lua_getfield(L, -1, "register");
        lua_pushlstring(L, bytes.data(), bytes.size());
        // The protected call replaces the function and its argument with one value, either the
        // result or the error message. Together with the pb table that makes two values to pop on
        // both paths, which leaves the stack balanced.
        const bool ok = lua_pcall(L, 1, 1, 0) == 0;
        std::string result = ok ? "ok" : std::string("error: ") + lua_tostring(L, -1);
        lua_pop(L, 2);
        return result;
    }

    void RunCases(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            // The rows share one EXPECT_EQ, so the trace is what tells which chunk failed.
            SCOPED_TRACE(c.chunk);
            EXPECT_EQ(Run(c.chunk), c.expected);
        }
    }
};

// Byte-exact cases pin the format itself, which a round trip could not. A tag is field number * 8
// + wire type: \x08 is field 1 as a varint, and 150 splits into 0x16 with the continuation bit
// (\x96) and then \x01. A negative int32 is sign-extended to 64 bits and takes ten bytes. "(" is
// 0x28, field 5, whose zigzag form turns -1 into 1. In the numbers case \x8A\x01 is 138, field 17
// length-delimited, and the three values share one packed block of 4 bytes.
TEST_F(ProtobufTest, EncodesTheStandardWireFormat) {
    RunCases({
        {"return pb.encode('tank.test.Item', {id = 150})", R"("\x08\x96\x01")"},
        {"return pb.encode('tank.test.Item', {id = -1, color = 'BLUE'})",
         R"("\x08\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01\x18\x05")"},
        {"return pb.encode('tank.test.Record', {s32 = -1, f32 = 1, text = 'hi'})",
         R"("(\x01=\x01\x00\x00\x00r\x02hi")"},
        {"return pb.encode('.tank.test.Record', {numbers = {1, 2, 300}})",
         R"("\x8A\x01\x04\x01\x02\xAC\x02")"},
        {"return pb.decode('tank.test.Item', '\\8\\150\\1\\18\\3abc')",
         R"({"color"="GREEN","id"=150,"label"="abc"})"},
    });
}

// The integers include the limits of the 32-bit types and ±2^53, up to which a double holds whole
// numbers without gaps. The result differs from the input in two places: item.label was not set
// and comes back as its default "none", and the enum number 0 in modes comes back as its name. The
// oneof member name is missing because number is the one set.
TEST_F(ProtobufTest, EveryFieldKindRoundTrips) {
    const char* chunk = R"(
        local record = {
            i32 = -2147483648, i64 = -2^53, u32 = 4294967295, u64 = 2^53, s32 = -5, s64 = -6, f32 = 7, f64 = 8,
            sf32 = -9, sf64 = -10, single = 0.5, real = -1.25, flag = true, text = 'naïve', blob = '\0\255\1',
            mode = 'MODE_FAST', numbers = {3, 1, 2}, inners = {{value = 1}, {value = 2, next = {value = 3}}},
            counts = {a = 1, b = 2}, by_id = {[7] = {value = 70}}, inner = {value = 4}, number = 5,
            item = {id = 9, color = 'RED'}, modes = {'MODE_FAST', 0},
        }
        return pb.decode('tank.test.Record', pb.encode('tank.test.Record', record))
    )";
    EXPECT_EQ(Run(chunk),
              R"({"blob"="\x00\xFF\x01","by_id"={7={"value"=70}},"counts"={"a"=1,"b"=2},"f32"=7,)"
              R"("f64"=8,"flag"=true,"i32"=-2147483648,"i64"=-9007199254740992,"inner"={"value"=4},)"
              R"("inners"={1={"value"=1},2={"next"={"value"=3},"value"=2}},"item"={"color"="RED",)"
              R"("id"=9,"label"="none"},"mode"="MODE_FAST","modes"={1="MODE_FAST",2="MODE_UNKNOWN"},)"
              R"("number"=5,"numbers"={1=3,2=1,3=2},"real"=-1.25,"s32"=-5,"s64"=-6,"sf32"=-9,)"
              R"("sf64"=-10,"single"=0.5,"text"="na\xC3\xAFve","u32"=4294967295,)"
              R"("u64"=9007199254740992})");
}

// Scalars, enums and repeated fields read as a default or an empty table, so scripts need no nil
// check for them, while nil means that a message or oneof member was not sent. An empty string in
// a oneof still counts as set: name decodes as "" and number stays nil.
TEST_F(ProtobufTest, AbsentFieldsDecodeAsDefaultsExceptMessagesAndOneofs) {
    RunCases({
        {"return pb.decode('tank.test.Item', '\\8\\1')", R"({"color"="GREEN","id"=1,"label"="none"})"},
        {"local r = pb.decode('tank.test.Record', '') return r.i64, r.text, r.flag, r.mode, #r.numbers, "
         "next(r.counts), r.inner, r.name, r.number, r.item",
         R"(0, "", false, "MODE_UNKNOWN", 0, nil, nil, nil, nil, nil)"},
        {"local r = pb.decode('tank.test.Record', pb.encode('tank.test.Record', {name = ''})) return r.name, "
         "r.number",
         R"("", nil)"},
        // An open enum keeps a number it does not know.
        {"return pb.decode('tank.test.Record', pb.encode('tank.test.Record', {mode = 42})).mode", "42"},
    });
}

// \x80\x01 is 128, the tag of field 16 as a varint, and -1 again takes ten bytes. The list {1, 99,
// 0, -5} mixes known and unknown numbers to show that the unknown ones keep their places instead
// of being gathered at the end.
TEST_F(ProtobufTest, UnknownOpenEnumNumbersGoOutAsTheirVarintsInOrder) {
    RunCases({
        {"return pb.encode('tank.test.Record', {mode = 7})", R"("\x80\x01\x07")"},
        {"return pb.encode('tank.test.Record', {mode = -1})",
         R"("\x80\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01")"},
        {"return pb.decode('tank.test.Record', pb.encode('tank.test.Record', {mode = -1})).mode", "-1"},
        {"return pb.decode('tank.test.Record', pb.encode('tank.test.Record', {modes = {1, 99, 0, "
         "-5}})).modes",
         R"({1="MODE_FAST",2=99,3="MODE_UNKNOWN",4=-5})"},
        {"return pb.decode('tank.test.Record', pb.encode('tank.test.Record', {modes = {1, 0}})).modes",
         R"({1="MODE_FAST",2="MODE_UNKNOWN"})"},
        {"return pb.decode('tank.test.Record', pb.encode('tank.test.Record', {mode = 'MODE_FAST', i32 = 3}))"
         ".mode",
         R"("MODE_FAST")"},
    });
}

// Runs the same life of a Lua state twice and compares the block count around the second run. The
// descriptors are read beforehand, so their string is not part of the difference.
TEST_F(ProtobufTest, UnknownEnumNumbersLeaveNothingAllocatedOnceTheirStateCloses) {
    const std::string descriptors = ReadDescriptors();
    auto cycle = [&] {
        lua_State* state = luaL_newstate();
        luaL_openlibs(state);
        lua_pushcfunction(state, luaopen_protobuf_c);
        lua_call(state, 0, 1);
        lua_getfield(state, -1, "register");
        lua_pushlstring(state, descriptors.data(), descriptors.size());
        EXPECT_EQ(lua_pcall(state, 1, 0, 0), 0);
        lua_setglobal(state, "pb");
        // The loop uses 100 different unknown numbers, 1001 to 1050 and 2001 to 2050, so anything
        // kept per number would add up if it outlived the state.
        EXPECT_EQ(luaL_dostring(state, "for i = 1, 50 do pb.encode('tank.test.Record', "
                                       "{mode = 1000 + i, modes = {1, 2000 + i}}) end"),
                  0);
        // Must come before the count is taken, as memory held by the state or by its userdata is
        // released here.
        lua_close(state);
    };
    cycle(); // libprotobuf's first-use allocations
    const long long before = LiveBlocks();
    cycle();
    EXPECT_EQ(LiveBlocks(), before);
}

// The limit is the magnitude, not whether a double could hold the value: 2^53 + 2 is an exact
// double and is boxed all the same. Signed kinds come back as LL and unsigned ones as ULL. The LL
// suffix in -2^53 - 1LL makes the subtraction 64-bit integer arithmetic, as doubles would round
// the odd result. Values outside the field's type are refused instead of wrapping.
TEST_F(ProtobufTest, SixtyFourBitFieldsAreNumbersWhileExactThenBoxed) {
    RunCases({
        {"return pb.decode('tank.test.Record', pb.encode('tank.test.Record', {i64 = 2^53})).i64",
         "9007199254740992"},
        {"return pb.decode('tank.test.Record', pb.encode('tank.test.Record', {i64 = 2^53 + 2})).i64",
         "9007199254740994LL"},
        {"return pb.decode('tank.test.Record', pb.encode('tank.test.Record', {sf64 = -2^53 - 1LL})).sf64",
         "-9007199254740993LL"},
        {"return pb.decode('tank.test.Record', pb.encode('tank.test.Record', {s64 = -2^63})).s64",
         "-9223372036854775808LL"},
        {"return pb.decode('tank.test.Record', pb.encode('tank.test.Record', {u64 = "
         "18446744073709551615ULL})).u64",
         "18446744073709551615ULL"},
        {"return pb.decode('tank.test.Record', pb.encode('tank.test.Record', {f64 = 2^63})).f64",
         "9223372036854775808ULL"},
        {"return pb.encode('tank.test.Record', {i64 = 2^63})",
         "error: encode: field 'tank.test.Record.i64': value out of range for int64"},
        {"return pb.encode('tank.test.Record', {u64 = -1LL})",
         "error: encode: field 'tank.test.Record.u64': value out of range for uint64"},
    });
}

// A name or number missing from a known enum gives nil, whereas an unknown enum is an error. 2^40
// does not fit an enum's 32 bits and must give nil too, not match whatever its low bits spell.
TEST_F(ProtobufTest, LooksUpEnumNamesAndNumbers) {
    RunCases({
        {"return pb.enum_number('tank.test.Color', 'BLUE'), pb.enum_number('.tank.test.Mode', 'MODE_FAST')",
         "5, 1"},
        {"return pb.enum_name('tank.test.Color', 2), pb.enum_name('tank.test.Color', 3)", R"("GREEN", nil)"},
        {"return pb.enum_number('tank.test.Color', 'PINK'), pb.enum_name('tank.test.Color', 2^40)",
         "nil, nil"},
        {"return pb.enum_name('tank.test.Nope', 1)", "error: enum_name: unknown enum 'tank.test.Nope'"},
        {"return pb.enum_name('tank.test.Color', 1.5)",
         "error: bad argument #2 to 'enum_name': number has no integer representation"},
        {"return pb.enum_number('tank.test.Color')",
         "error: bad argument #2 to 'enum_number' (value name expected, got no value)"},
    });
}

// A bad value inside a nested message is reported under the message that declares the field, as in
// tank.test.Inner.value, but a missing required field is given as a path from the outermost
// message, as in item.id. Map keys are reported through the generated CountsEntry message. Color
// is a closed enum and refuses the unknown number 3, unlike Mode. The self-containing table would
// recurse without end if the depth were not limited.
TEST_F(ProtobufTest, BadTablesRaiseErrorsNamingTheField) {
    RunCases({
        {"return pb.encode('tank.test.Nope', {})", "error: encode: unknown message 'tank.test.Nope'"},
        {"return pb.encode('tank.test.Item', 5)",
         "error: bad argument #2 to 'encode' (table expected, got number)"},
        {"return pb.encode('tank.test.Item', {id = 1, size = 2})",
         "error: encode: message 'tank.test.Item' has no field 'size'"},
        {"return pb.encode('tank.test.Item', {id = 1, [1] = 2})",
         "error: encode: message 'tank.test.Item' has a key that is not a field name (a number)"},
        {"return pb.encode('tank.test.Item', {id = '1'})",
         "error: encode: field 'tank.test.Item.id': integer expected, got string"},
        {"return pb.encode('tank.test.Item', {id = 2^31})",
         "error: encode: field 'tank.test.Item.id': value out of range for int32"},
        {"return pb.encode('tank.test.Item', {id = 0.5})",
         "error: encode: field 'tank.test.Item.id': number has no integer representation"},
        {"return pb.encode('tank.test.Record', {u32 = -1})",
         "error: encode: field 'tank.test.Record.u32': value out of range for uint32"},
        {"return pb.encode('tank.test.Record', {flag = 1})",
         "error: encode: field 'tank.test.Record.flag': boolean expected, got number"},
        {"return pb.encode('tank.test.Record', {real = '1'})",
         "error: encode: field 'tank.test.Record.real': number expected, got string"},
        {"return pb.encode('tank.test.Record', {text = 1})",
         "error: encode: field 'tank.test.Record.text': string expected, got number"},
        {"return pb.encode('tank.test.Record', {text = '\\255'})",
         "error: encode: field 'tank.test.Record.text': text is not valid UTF-8 (a bytes field takes any "
         "bytes)"},
        {"return pb.encode('tank.test.Record', {inner = 3})",
         "error: encode: field 'tank.test.Record.inner': table expected, got number"},
        {"return pb.encode('tank.test.Record', {numbers = {1, 2, x = 3}})",
         "error: encode: field 'tank.test.Record.numbers': table is not a sequence (3 entries, length 2)"},
        {"return pb.encode('tank.test.Record', {inners = {{value = 'x'}}})",
         "error: encode: field 'tank.test.Inner.value': integer expected, got string"},
        {"return pb.encode('tank.test.Record', {counts = {[1] = 2}})",
         "error: encode: field 'tank.test.Record.CountsEntry.key': string expected, got number"},
        {"return pb.encode('tank.test.Record', {mode = 'MODE_SLOW'})",
         "error: encode: field 'tank.test.Record.mode': enum 'tank.test.Mode' has no value 'MODE_SLOW'"},
        {"return pb.encode('tank.test.Item', {id = 1, color = 3})",
         "error: encode: field 'tank.test.Item.color': enum 'tank.test.Color' has no value 3"},
        {"return pb.encode('tank.test.Item', {label = 'x'})",
         "error: encode: message 'tank.test.Item' lacks required fields: id"},
        {"return pb.encode('tank.test.Record', {item = {}})",
         "error: encode: message 'tank.test.Record' lacks required fields: item.id"},
        {"local t = {value = 1} t.next = t return pb.encode('tank.test.Inner', t)",
         "error: encode: message 'tank.test.Inner' nested deeper than 100 levels (a table that contains "
         "itself?)"},
    });
}

// Lua does not specify the order in which a table's keys are visited, so either member may be the
// one the error names. Both wordings are accepted.
TEST_F(ProtobufTest, BothMembersOfAOneofAreRefused) {
    const std::string result = Run("return pb.encode('tank.test.Record', {name = 'a', number = 1})");
    // EXPECT_TRUE would report just a false condition, so the trace supplies the actual text.
    SCOPED_TRACE(result);
    EXPECT_TRUE(result ==
                    "error: encode: field 'tank.test.Record.name': field 'number' of the same oneof 'choice' "
                    "is set too" ||
                result == "error: encode: field 'tank.test.Record.number': field 'name' of the same oneof "
                          "'choice' is set too");
}

// The first four inputs are a tag without a value, a varint that ends while its continuation bit
// is set, a varint longer than ten bytes, and a length of 5 with two bytes left. '\18\1a' is well
// formed but holds just the label, so it fails on the missing id instead. In the last case 248, 1
// is the tag of field 31, whose value 7 is dropped.
TEST_F(ProtobufTest, MalformedBytesRaiseErrors) {
    RunCases({
        {"return pb.decode('tank.test.Item', '\\8')",
         "error: decode: malformed bytes for message 'tank.test.Item'"},
        {"return pb.decode('tank.test.Item', '\\8\\150')",
         "error: decode: malformed bytes for message 'tank.test.Item'"},
        {"return pb.decode('tank.test.Record', '\\255\\255\\255\\255\\255\\255\\255\\255\\255\\255\\255')",
         "error: decode: malformed bytes for message 'tank.test.Record'"},
        {"return pb.decode('tank.test.Record', '\\114\\5ab')",
         "error: decode: malformed bytes for message 'tank.test.Record'"},
        {"return pb.decode('tank.test.Item', '\\18\\1a')",
         "error: decode: message 'tank.test.Item' lacks required fields: id"},
        {"return pb.decode('tank.test.Item', 1)",
         "error: bad argument #2 to 'decode' (string expected, got number)"},
        {"return pb.decode('tank.test.Nope', '')", "error: decode: unknown message 'tank.test.Nope'"},
        // Unknown fields are skipped.
        {"return pb.decode('tank.test.Item', '\\8\\1\\248\\1\\7')",
         R"({"color"="GREEN","id"=1,"label"="none"})"},
    });
}

TEST_F(ProtobufTest, NestingBeyondTheParserLimitIsMalformed) {
    // Inner.next (field 2) nested 150 deep, built from the inside out.
    std::string bytes;
    // Each pass wraps the message so far in one more tag and length; the first wraps an empty
    // message and gives \x12\x00. The 150 levels exceed the protobuf library's default recursion
    // limit of 100.
    for (int i = 0; i < 150; ++i) {
        std::string length;
        // Writes the length as a varint, low seven bits first. The exit test stands after the push
        // so that length 0 still yields one byte; 128 becomes \x80\x01.
        for (std::size_t n = bytes.size();; n >>= 7) {
            length.push_back(static_cast<char>((n & 0x7f) | (n >= 0x80 ? 0x80 : 0)));
            if (n < 0x80) break;
        }
        bytes = "\x12" + length + bytes;
    }
    lua_pushlstring(L, bytes.data(), bytes.size());
    lua_setglobal(L, "deep");
    EXPECT_EQ(Run("return pb.decode('tank.test.Inner', deep)"),
              "error: decode: malformed bytes for message 'tank.test.Inner'");
    // The innermost 20 levels take two bytes apiece, as their lengths stay below 128, so the last
    // 40 bytes are a complete message within the limit. This shows that the depth, not the way the
    // bytes are built, caused the error above. The value was never sent and reads as 0.
    EXPECT_EQ(Run("return pb.decode('tank.test.Inner', deep:sub(-40)).next.next.next.value"), "0");
}

TEST_F(ProtobufTest, RegistersFilesInAnyOrderAndRefusesBadSets) {
    google::protobuf::FileDescriptorSet set;
    ASSERT_TRUE(set.ParseFromString(ReadDescriptors()));
    // The cases below pick the files by index: 0 is items.proto and 1 is records.proto, which
    // imports it.
    ASSERT_EQ(set.file_size(), 2);
    EXPECT_EQ(Run("return pb.register(...)"),
              "error: bad argument #1 to 'register' (descriptor set bytes expected, "
              "got no value)");
    EXPECT_EQ(Register("\xff\xff"), "error: register: the bytes are not a serialized FileDescriptorSet");
    // The same files again are accepted.
    EXPECT_EQ(Register(set.SerializeAsString()), "ok");

    // A fresh state: importing file last, then a set that lacks the import.
    lua_close(L);
    // The new state goes into L because Register works on that member. The codec's open function
    // is called directly here, and its table becomes the global pb that Register looks up.
    L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushcfunction(L, luaopen_protobuf_c);
    lua_call(L, 0, 1);
    lua_setglobal(L, "pb");
    google::protobuf::FileDescriptorSet alone;
    *alone.add_file() = set.file(1);
    EXPECT_EQ(
        Register(alone.SerializeAsString()),
        "error: register: records.proto imports items.proto, which is neither registered nor in the set "
        "(protoc --include_imports)");
    // The same records.proto was just refused for its missing import. Accepting it now shows that
    // a failed call does not block a later one, and that a set may list an importing file before
    // its import.
    google::protobuf::FileDescriptorSet reversed;
    *reversed.add_file() = set.file(1);
    *reversed.add_file() = set.file(0);
    EXPECT_EQ(Register(reversed.SerializeAsString()), "ok");
    google::protobuf::FileDescriptorSet clash;
    *clash.add_file() = set.file(0);
    // Keeps the name items.proto but changes a field number, so the file contradicts the one
    // already registered. An identical copy was accepted earlier; a different one must not be.
    clash.mutable_file(0)->mutable_message_type(0)->mutable_field(0)->set_number(7);
    const std::string refused = Register(clash.SerializeAsString());
    // rfind with position 0 can match at the start alone, which makes this a prefix test that
    // leaves the rest of the message open.
    EXPECT_EQ(refused.rfind("error: register: items.proto", 0), 0u) << refused;
}

} // namespace
} // namespace Engine::LuaModules::Test
