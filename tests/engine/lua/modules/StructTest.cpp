/*
 * Checks the Lua struct module, which packs values into binary strings by a format and unpacks
 * them again. Each row of a table is a chunk run with struct already loaded, and its printed
 * results or error text must match exactly. The tests go from byte layout and alignment through
 * unpacking and 64-bit integers to the conversions scripts depend on, and end with the errors.
 * Packed bytes are mostly written out literally, so that a mistake made the same way in packing
 * and unpacking still shows.
 */
#include "LuaModuleFixture.h"

#include <vector>

namespace Engine::LuaModules::Test {
namespace {

// A chunk and the text it must give. Printable bytes appear as themselves in the expected strings,
// so 0x20 shows as a space and 0x3F as a question mark.
struct Case {
    const char* chunk;
    const char* expected;
};

class StructTest : public LuaModuleFixture {
protected:
    // Puts a line that loads struct in front of each chunk, so the rows can use it as a local. The
    // trace shows the row without that line.
    void RunCases(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.chunk);
            EXPECT_EQ(Run(std::string("local struct = require 'struct'\n") + c.chunk), c.expected);
        }
    }
};

// Without "!" nothing is aligned, so items follow one another directly. 2^53 is
// 0x0020000000000000, which is why a space stands second in its big-endian form. For c0 the count
// comes from the option before it: 'Bc0' with 3 and 'abc' writes the byte 3 and then the text. The
// option s adds a terminating zero, and x writes a zero byte without using up an argument.
TEST_F(StructTest, PacksEachOptionInBothByteOrders) {
    RunCases({
        {"return struct.pack('<i4', 1)", R"("\x01\x00\x00\x00")"},
        {"return struct.pack('>i4', -2)", R"("\xFF\xFF\xFF\xFE")"},
        {"return struct.pack('>I3', 0x010203)", R"("\x01\x02\x03")"},
        {"return struct.pack('<I3', 0x010203)", R"("\x03\x02\x01")"},
        {"return struct.pack('<h', -1)", R"("\xFF\xFF")"},
        {"return struct.pack('Bb', 255, -128)", R"("\xFF\x80")"},
        // Unsigned options take negative values and signed ones large values, as two's complement.
        {"return struct.pack('B', -1), struct.pack('<i2', 0xFFFF)", R"("\xFF", "\xFF\xFF")"},
        {"return struct.pack('>I8', -1)", R"("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF")"},
        {"return struct.pack('>i8', 2^53)", R"("\x00 \x00\x00\x00\x00\x00\x00")"},
        {"return struct.pack('>d', 1.5)", R"("?\xF8\x00\x00\x00\x00\x00\x00")"},
        {"return struct.pack('<f', -2)", R"("\x00\x00\x00\xC0")"},
        {"return struct.pack('c', 'z')", R"("z")"},
        {"return struct.pack('s', 'hi')", R"("hi\x00")"},
        {"return struct.pack('>Bc0', 3, 'abc')", R"("\x03abc")"},
        {"return struct.pack('bxb', 1, 2)", R"("\x01\x00\x02")"},
        // Byte order switches apply to the items after them.
        {"return struct.pack('>h<h', 1, 1)", R"("\x00\x01\x01\x00")"},
    });
}

// With '<!4 b i4' the integer must start at a multiple of 4, so three zero bytes follow the first
// byte and the total is 8; with !2 the limit is 2, one byte of padding is enough and the total is
// 6. In '!8 b h b d' the items start at 0, 2, 4 and 8, which gives 16. Without "!" the sizes
// simply add up: 3 + 8 + 10 = 21.
TEST_F(StructTest, AlignsItemsToTheSmallerOfTheirSizeAndTheMaximum) {
    RunCases({
        {"return struct.pack('<!4 b i4', 1, 2)", R"("\x01\x00\x00\x00\x02\x00\x00\x00")"},
        {"return struct.pack('<!2 b i4', 1, 2)", R"("\x01\x00\x02\x00\x00\x00")"},
        {"return #struct.pack('! b d', 1, 2)", "16"},
        // Strings are never aligned; padding counts from the start of the data.
        {"return struct.pack('<!4 c1 h', 'a', 1)", R"("a\x00\x01\x00")"},
        {"return struct.size('<!4 b i4'), struct.size('<i3 d c10'), struct.size('!8 b h b d')", "8, 21, 16"},
        {"return struct.unpack('<!4 b i4', struct.pack('<!4 b i4', -3, 70000))", "-3, 70000, 9"},
    });
}

// The last result is the 1-based position after the data read, ready to be passed as the third
// argument of the next call: four bytes read from position 1 give 5. The count in front of c0 is
// used up and not returned, the zero that ends an s is skipped but counted, and x passes over a
// byte whatever its value, here '-'.
TEST_F(StructTest, UnpacksValuesAndTheNextPosition) {
    RunCases({
        {"return struct.unpack('<i4', '\\1\\0\\0\\0')", "1, 5"},
        {"return struct.unpack('>i2', '\\255\\254')", "-2, 3"},
        {"return struct.unpack('>I2 b B', '\\255\\254\\255\\255')", "65534, -1, 255, 5"},
        {"return struct.unpack('i1', '\\1\\2\\3', 2)", "2, 3"},
        {"return struct.unpack('Bc0 B', '\\3abc\\9')", R"("abc", 9, 6)"},
        {"return struct.unpack('s i1', 'hi\\0\\5')", R"("hi", 5, 5)"},
        {"return struct.unpack('c2 x c1', 'ab-c')", R"("ab", "c", 5)"},
        {"return struct.unpack('>d <f', struct.pack('>d <f', -0.25, 3.5))", "-0.25, 3.5, 13"},
        {"return struct.unpack('i4', '')",
         "error: data string too short: 'i' at format position 1 needs 4 bytes at "
         "position 1, 0 left"},
    });
}

// Results up to 2^53 in magnitude are plain numbers and larger ones are boxed, so eight 0xFF bytes
// read as -1 with i8 but as a boxed value with I8. In the last case 2^63 - 1024 is the largest
// double below 2^63; adding 1023LL continues in 64-bit integers and reaches 2^63 - 1 exactly,
// which no double can hold.
TEST_F(StructTest, EightByteIntegersAreExactBeyondTwoTo53) {
    RunCases({
        {"return struct.unpack('>i8', struct.pack('>i8', 2^53))", "9007199254740992, 9"},
        {"return struct.unpack('>i8', struct.pack('>i8', -2^53))", "-9007199254740992, 9"},
        {"return struct.unpack('>i8', '\\0\\32\\0\\0\\0\\0\\0\\1')", "9007199254740993LL, 9"},
        {"return struct.unpack('>i8', '\\128\\0\\0\\0\\0\\0\\0\\0')", "-9223372036854775808LL, 9"},
        {"return struct.unpack('>I8', string.rep('\\255', 8))", "18446744073709551615ULL, 9"},
        {"return struct.unpack('>i8', string.rep('\\255', 8))", "-1, 9"},
        // The boxed integers go back in unchanged.
        {"local v = struct.unpack('<i8', struct.pack('<i8', -9007199254740993LL)) return v, type(v)",
         R"(-9007199254740993LL, "cdata")"},
        {"return struct.unpack('<I8', struct.pack('<I8', 18446744073709551615ULL))",
         "18446744073709551615ULL, 9"},
        {"return struct.pack('<i8', 9223372036854775807LL) == struct.pack('<I8', 2^63 - 1024 + 1023LL)",
         "true"},
    });
}

// What scripts written against the standard struct module rely on.
TEST_F(StructTest, FollowsTheStandardModuleOnStringsAndIntegers) {
    // 70000 is 0x11170, whose low two bytes are 0x70 ("p") and 0x11. Likewise -129 ends in 0x7F,
    // and 0x12345 leaves 0x45 and 0x23, printed as "E#". Strings that read as numbers are
    // converted, so '10' packs like 10, while 'x' is an error.
    RunCases({
        // A fixed string longer than its item is cut; a shorter one is an error.
        {"return struct.pack('c3', 'abcdef')", R"("abc")"},
        {"return struct.pack('c5', 'ab')",
         "error: bad argument #2 to 'pack' ('c' at format position 1): string too short (2 bytes for 5)"},
        {"return struct.unpack('c3', struct.pack('c3', 'abcdef'))", R"("abc", 4)"},
        // Integers: the fraction goes toward zero and the low bytes are kept.
        {"return struct.pack('B', 256), struct.pack('B', 257), struct.pack('bb', 1, -129)",
         R"("\x00", "\x01", "\x01\x7F")"},
        {"return struct.pack('<i4', 1.5), struct.pack('<i4', -1.5), struct.pack('<i2', 70000)",
         R"("\x01\x00\x00\x00", "\xFF\xFF\xFF\xFF", "p\x11")"},
        {"return struct.pack('<i4', '10'), struct.pack('<d', '0.5')",
         R"("\x0A\x00\x00\x00", "\x00\x00\x00\x00\x00\x00\xE0?")"},
        {"return struct.pack('<I2', 0x12345LL)", R"("E#")"},
        {"return struct.pack('i4', 'x')",
         "error: bad argument #2 to 'pack' ('i' at format position 1): integer expected, got string"},
    });
}

// Format positions count from 1, include spaces and point at the option letter, so the i in '! b
// i3' is at 5. Size 3 fails there because alignment is on; without "!" it is a valid size. In 'i1
// !4 i4' the error asks for 3 bytes, not 4, because the padding up to the next multiple of 4
// already runs past the data. The start position may be one past the end, hence the range [1, 5]
// for four bytes. Keeping the low bytes has a limit too: 2^64 is refused even for I8.
TEST_F(StructTest, BadFormatsAndBadValuesRaiseErrors) {
    RunCases({
        {"return struct.pack('q')", "error: invalid format option 'q' at format position 1"},
        {"return struct.size('i4\\1')", "error: invalid format option '\\1' at format position 3"},
        {"return struct.pack('i9', 1)",
         "error: integer size 9 of 'i' at format position 1 is out of limits [1,8]"},
        {"return struct.pack('I0', 1)",
         "error: integer size 0 of 'I' at format position 1 is out of limits [1,8]"},
        {"return struct.pack('!3 i4', 1)",
         "error: alignment 3 of '!' at format position 1 is not a power of 2 up to 16"},
        {"return struct.pack('! b i3', 1, 2)", "error: size 3 of 'i' at format position 5 cannot be aligned"},
        {"return struct.size('c99999999999')",
         "error: size of 'c' at format position 1 is too large (more than 2147483647)"},
        {"return struct.pack('s c888888888883', 'a', 'b')",
         "error: size of 'c' at format position 3 is too large (more than 2147483647)"},
        {"return struct.pack('!99999999999 b', 1)",
         "error: size of '!' at format position 1 is too large (more than 2147483647)"},
        {"return struct.pack(5)", "error: bad argument #1 to 'pack' (format string expected, got number)"},
        {"return struct.pack('i4', 0/0)",
         "error: bad argument #2 to 'pack' ('i' at format position 1): number has no integer representation"},
        {"return struct.pack('I8', 2^64)",
         "error: bad argument #2 to 'pack' ('I' at format position 1): value out of range"},
        {"return struct.pack('i4')",
         "error: bad argument #2 to 'pack' ('i' at format position 1): integer expected, "
         "got no value"},
        {"return struct.pack('d', true)",
         "error: bad argument #2 to 'pack' ('d' at format position 1): number expected, got boolean"},
        {"return struct.pack('s', 'a\\0b')",
         "error: bad argument #2 to 'pack' ('s' at format position 1): string contains a zero byte"},
        {"return struct.pack('Bc0', 2, 'abc')",
         "error: bad argument #3 to 'pack' ('c' at format position 2): length "
         "2 given before a string of 3 bytes"},
        {"return struct.unpack('i4', '\\1\\2\\3')",
         "error: data string too short: 'i' at format position 1 needs 4 "
         "bytes at position 1, 3 left"},
        {"return struct.unpack('i1 !4 i4', '\\1\\2\\3')",
         "error: data string too short: 'i' at format position 7 "
         "needs 3 bytes at position 2, 2 left"},
        {"return struct.unpack('s', 'abc')",
         "error: unfinished string for 's' at format position 1 at position 1"},
        {"return struct.unpack('c0', 'abc')",
         "error: 'c' at format position 1 needs a length option before it"},
        {"return struct.unpack('Bc0', '\\5ab')",
         "error: data string too short: 'c' at format position 2 needs 5 "
         "bytes at position 2, 2 left"},
        {"return struct.unpack('bc0', '\\255ab')", "error: 'c' at format position 2: negative length -1"},
        {"return struct.unpack('i4', 'abcd', 6)",
         "error: bad argument #3 to 'unpack' (init out of range [1, 5])"},
        {"return struct.unpack('i4', 'abcd', 0)",
         "error: bad argument #3 to 'unpack' (init out of range [1, 5])"},
        {"return struct.unpack('i4', 5)", "error: bad argument #2 to 'unpack' (string expected, got number)"},
        {"return struct.unpack(string.rep('b', 100000), string.rep('\\0', 100000))",
         "error: too many results to unpack"},
        {"return struct.size('s')", "error: variable-length 's' at format position 1 has no fixed size"},
        {"return struct.size('Bc0')", "error: variable-length 'c' at format position 2 has no fixed size"},
    });
}

} // namespace
} // namespace Engine::LuaModules::Test
