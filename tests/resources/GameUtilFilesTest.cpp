/*
 * Exercises the GameUtilFiles and EncryptUtil helpers against real files: hashing, asset path
 * lookup, text decoding, saving, LZMA containers, Base64, numeric checks and bundle lists. Tests
 * that need files share one scratch folder, which the fixture empties before each test, and reach
 * it through File(). The LZMA tests run in both directions: bytes are packed and unpacked here,
 * compared with the header layout, and exchanged with the xz tool, which must therefore be on the
 * PATH. Failure cases check the exception type, and in places the message. A last test outside the
 * fixture decodes a GameSetting asset from JSON and reads its curves by name.
 */
#include "AssetFolders.h"

#include "engine/core/LogCapture.h"
#include "resources/AssetBundleInfo.h"
#include "resources/EncryptUtil.h"
#include "resources/GameUtilFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>

using Game::GameUtilFiles;
using Game::Utilities::EncryptUtil;
using ::testing::HasSubstr;

namespace {

// Gives each test reset asset folders and an empty scratch folder. Tests reuse names such as "out"
// and "missing", so a file left by an earlier test would change what they prove.
class GameUtilFilesTest : public ::testing::Test {
protected:
    // Reset comes first, then the old scratch folder is deleted and made again. Deleting before
    // creating matters, because create_directories leaves the contents of an existing folder
    // alone.
    void SetUp() override {
        AssetFolders::Reset();
        scratch = AssetFolders::Root() / "scratch";
        std::filesystem::remove_all(scratch);
        std::filesystem::create_directories(scratch);
    }
    // Joins a name to the scratch folder and returns a string, the form in which the helpers take
    // paths. Nothing is created, so File("missing") is a path with no file behind it.
    std::string File(const std::string& name) const { return (scratch / name).string(); }
    std::filesystem::path scratch;
};

TEST_F(GameUtilFilesTest, HashTexts) {
    EXPECT_EQ(GameUtilFiles::md5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(GameUtilFiles::md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // Digests with leading zero nibbles keep them.
    EXPECT_EQ(GameUtilFiles::md5("363"), "00411460f7c92d2124a67ea0f4cb5f85");
    AssetFolders::WriteFile(File("abc"), "abc");
    EXPECT_EQ(GameUtilFiles::md5file(File("abc")), GameUtilFiles::md5("abc"));
    EXPECT_EQ(EncryptUtil::md5file(File("abc")), GameUtilFiles::md5("abc"));
    EXPECT_EQ(EncryptUtil::HashToMD5Hex("abc"), GameUtilFiles::md5("abc"));
    // The input is a two-byte UTF-8 character, so this holds the two classes to the same bytes for
    // text outside ASCII, where a differing conversion would show.
    EXPECT_EQ(GameUtilFiles::md5("\xC3\xA9"), EncryptUtil::md5("\xC3\xA9"));
    // Both functions have the same signature, so a list of their pointers lets one body check that
    // they report a missing file in the same way.
    for (auto md5file : {&GameUtilFiles::md5file, &EncryptUtil::md5file}) {
        try {
            md5file(File("missing"));
            // ADD_FAILURE records the failure without throwing, so the catch below cannot swallow
            // it, and the loop still goes on to the second function.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), ::testing::StartsWith("md5file() fail, error:"));
            EXPECT_THAT(e.what(), HasSubstr("missing"));
        }
    }
}

TEST_F(GameUtilFilesTest, AssetPaths) {
    const std::string shipped = Game::AppConst::StreamingAssetsPath();
    const std::string download = Game::AppConst::AssetDownloadPath();
    EXPECT_EQ(GameUtilFiles::GetStreamingAssetsPath("files"), shipped + "files");
    EXPECT_EQ(GameUtilFiles::GetAssetDownloadPath("files"), download + "files");
    // Three situations are set up: "both" exists in the two folders, "sub/only" is just in the
    // shipped one, and "neither" is in no folder. The differing contents "s" and "d" keep the
    // copies apart on disk.
    AssetFolders::WriteFile(AssetFolders::Shipped() / "both", "s");
    AssetFolders::WriteFile(AssetFolders::Download() / "both", "d");
    AssetFolders::WriteFile(AssetFolders::Shipped() / "sub/only", "s");
    EXPECT_EQ(GameUtilFiles::GetAssetRealPath("both"), download + "both");
    EXPECT_EQ(GameUtilFiles::GetAssetRealPath("sub/only"), shipped + "sub/only");
    // A name found nowhere still gives a path, the shipped one, so a non-empty result does not
    // prove that the file exists.
    EXPECT_EQ(GameUtilFiles::GetAssetRealPath("neither"), shipped + "neither");
    EXPECT_TRUE(GameUtilFiles::FileInDownloadFolder("both"));
    EXPECT_FALSE(GameUtilFiles::FileInDownloadFolder("sub/only"));

    // The capture has to exist before the loop, since the log check after it looks for errors
    // raised by those calls.
    Engine::LogCapture log;
    // Names that could leave the asset folders are refused: climbing up, absolute, with a
    // backslash, or empty. "x/../../y" starts harmlessly but ends one level above its base. The
    // path lookup answers such names with an empty string, and the folder check with false,
    // without throwing.
    for (std::string bad : {"../both", "/etc/passwd", "a\\b", "", "x/../../y"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(GameUtilFiles::IsSafeAssetFileName(bad));
        EXPECT_EQ(GameUtilFiles::GetAssetRealPath(bad), "");
        EXPECT_FALSE(GameUtilFiles::FileInDownloadFolder(bad));
    }
    // The explicit length 3 keeps the NUL inside the string. Built from the bare literal, the name
    // would stop at "a" and the test would check an ordinary name.
    EXPECT_FALSE(GameUtilFiles::IsSafeAssetFileName(std::string("a\0b", 3)));
    EXPECT_TRUE(log.Contains("GetAssetRealPath", Engine::LogLevel::Error));
    EXPECT_TRUE(GameUtilFiles::IsSafeAssetFileName("patterns/7"));
    // Two dots are refused as a path component, not as characters inside a name.
    EXPECT_TRUE(GameUtilFiles::IsSafeAssetFileName("a..b"));

    EXPECT_EQ(GameUtilFiles::GetWWWPath("jar:file:///data/app.apk!/assets/x"),
              "jar:file:///data/app.apk!/assets/x");
    EXPECT_EQ(GameUtilFiles::GetWWWPath("/abs/files"), "file:///abs/files");
}

TEST_F(GameUtilFilesTest, FileTextHonoursByteOrderMarks) {
    // Each row holds the same two characters, so one expected UTF-8 text serves them all. Rows
    // with zero bytes need explicit lengths: a 2-byte mark and two 2-byte units make 6, a 4-byte
    // mark and two 4-byte units make 12. The utf-32le mark begins with the utf-16le mark FF FE, so
    // a reader that tests the shorter one first would take that file for UTF-16.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"no mark", "h\xC3\xA9"},
        {"utf-8 mark", "\xEF\xBB\xBFh\xC3\xA9"},
        {"utf-16le", std::string("\xFF\xFEh\0\xE9\0", 6)},
        {"utf-16be", std::string("\xFE\xFF\0h\0\xE9", 6)},
        {"utf-32le", std::string("\xFF\xFE\0\0h\0\0\0\xE9\0\0\0", 12)},
        {"utf-32be", std::string("\0\0\xFE\xFF\0\0\0h\0\0\0\xE9", 12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AssetFolders::WriteFile(File("t"), c.bytes);
        EXPECT_EQ(GameUtilFiles::GetFileText(File("t")), "h\xC3\xA9");
    }
    EXPECT_THROW(GameUtilFiles::GetFileText(File("missing")), std::runtime_error);
}

TEST_F(GameUtilFilesTest, FileSizeAndSaving) {
    EXPECT_EQ(GameUtilFiles::GetFileSize(File("missing")), 0);
    EXPECT_EQ(GameUtilFiles::GetFileSize(scratch.string()), 0); // a folder
    // Neither "deep" nor "deep/er" exists yet, so saving has to create the parent folders. The NUL
    // in the data shows that the length comes from the string and not from a terminator.
    GameUtilFiles::SaveDataToFile(File("deep/er/out.bin"), std::string("a\0b", 3));
    EXPECT_EQ(GameUtilFiles::GetFileSize(File("deep/er/out.bin")), 3);
    EXPECT_EQ(AssetFolders::ReadFile(File("deep/er/out.bin")), std::string("a\0b", 3));
    GameUtilFiles::SaveDataToFile(File("deep/er/out.bin"), "z"); // replaces
    EXPECT_EQ(AssetFolders::ReadFile(File("deep/er/out.bin")), "z");
    // An empty path is ignored without an exception, unlike a path that cannot be written, as in
    // the last check of this test.
    GameUtilFiles::SaveDataToFile("", "ignored");
    AssetFolders::WriteFile(File("blocker"), "file");
    // "blocker" is a regular file, so no folder of that name can be made to hold "x".
    EXPECT_THROW(GameUtilFiles::SaveDataToFile(File("blocker/x"), "y"), std::runtime_error);
}

TEST_F(GameUtilFilesTest, LzmaRoundTrip) {
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::string noise(100000, '\0');
    for (char& c : noise)
        c = static_cast<char>(rng());
    // The inputs span the coder's range: nothing at all, a single byte, a long run that shrinks
    // well, and noise that hardly compresses.
    const std::string inputs[] = {"", "a", std::string(70000, 'x') + "tail", noise};
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input.size());
        AssetFolders::WriteFile(File("in"), input);
        GameUtilFiles::CompressFileLZMA(File("in"), File("in.lzma"));
        const std::string container = AssetFolders::ReadFile(File("in.lzma"));
        // The header is 13 bytes: one of properties, four of dictionary size and eight of content
        // size. The assertion ends the test before the loop below could index past a shorter
        // container.
        ASSERT_GE(container.size(), 13u);
        std::uint64_t size = 0;
        // The size is stored low byte first from offset 5. For the 70004-byte input, 0x11174, the
        // bytes are 74 11 01 and then five zeros. Without the cast to unsigned char, a byte of
        // 0x80 or more could be sign-extended and would spoil the higher bits.
        for (int i = 0; i < 8; ++i)
            size |= std::uint64_t{static_cast<unsigned char>(container[5 + i])} << (8 * i);
        EXPECT_EQ(size, input.size());
        GameUtilFiles::DecompressFileLZMA(File("in.lzma"), File("out"));
        EXPECT_EQ(AssetFolders::ReadFile(File("out")), input);
        EXPECT_EQ(GameUtilFiles::DecompressLZMABytes(container), input);
    }
    const std::string empty = GameUtilFiles::CompressLZMABytes("");
    EXPECT_GT(empty.size(), 13u); // the coder's end bytes follow the header
    EXPECT_EQ(GameUtilFiles::DecompressLZMABytesToString(empty), "");
    // Malformed UTF-8 reads with replacement characters, valid text as it is.
    EXPECT_EQ(GameUtilFiles::DecompressLZMABytesToString(GameUtilFiles::CompressLZMABytes("a\xFF"
                                                                                          "b")),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(GameUtilFiles::DecompressLZMABytesToString(GameUtilFiles::CompressLZMABytes("h\xC3\xA9")),
              "h\xC3\xA9");
}

TEST_F(GameUtilFilesTest, DamagedLzmaContainersAreErrors) {
    const std::string good = GameUtilFiles::CompressLZMABytes(std::string(5000, 'q') + "end");
    // Index 20 lies beyond the 13-byte header, so this damages the coded stream and leaves the
    // properties and size readable. XOR with a non-zero value is certain to change the byte.
    std::string flipped = good;
    flipped[20] = static_cast<char>(flipped[20] ^ 0x5A);
    std::string badProps = good;
    // The byte packs three values as (pb * 5 + lp) * 9 + lc. With the limits 4, 4 and 8 the
    // largest valid value is (4 * 5 + 4) * 9 + 8 = 224, so 230 names no valid set.
    badProps[0] = static_cast<char>(230); // lc/lp/pb out of range
    // Twelve bytes are one short of a header. The 1 TiB row sets byte 5 of the size field, which
    // is 1 << 40, far more than the stream yields. The negative row sets the top bit of the last
    // size byte; it is not the all-0xFF value that stands for an unknown size, so it must fail
    // too.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"short header", good.substr(0, 12)},
        {"truncated", good.substr(0, good.size() / 2)},
        {"flipped bits", flipped},
        {"bad properties", badProps},
        {"claims 1 TiB", good.substr(0, 5) + std::string("\0\0\0\0\0\1\0\0", 8) + good.substr(13)},
        {"negative size", good.substr(0, 5) + std::string("\x01\0\0\0\0\0\0\x80", 8) + good.substr(13)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(GameUtilFiles::DecompressLZMABytes(c.bytes), std::runtime_error);
    }
    EXPECT_THROW(GameUtilFiles::DecompressFileLZMA(File("missing"), File("out")), std::runtime_error);
    EXPECT_THROW(GameUtilFiles::CompressFileLZMA(File("missing"), File("out")), std::runtime_error);
}

// A writer's header may ask for any dictionary, and its size field is what is decoded.
TEST_F(GameUtilFilesTest, LzmaHeadersAreTakenAsTheyStand) {
    const std::string content = "thirteen byte";
    const std::string good = GameUtilFiles::CompressLZMABytes(content);
    // A 512 MiB dictionary for 13 bytes of content: the coder needs no more than the content.
    std::string bigDictionary = good;
    // The dictionary size takes bytes 1 to 4, low byte first, so the 0x20 goes last: 0x20000000 is
    // 512 MiB. The length argument keeps the three leading zeros.
    bigDictionary.replace(1, 4, std::string("\0\0\0\x20", 4));
    EXPECT_EQ(GameUtilFiles::DecompressLZMABytes(bigDictionary), content);
    // The largest dictionary the field can name, with an unknown size and an end marker (the xz tool's form).
    AssetFolders::WriteFile(File("plain"), content);
    // The command needs a shell: xz writes to standard output and the shell redirects that into
    // the file. The single quotes keep a path with spaces in one piece. ASSERT stops here if xz
    // fails, since the rest would have nothing to read.
    ASSERT_EQ(std::system(
                  ("xz --format=lzma -k -c '" + File("plain") + "' > '" + File("theirs.lzma") + "'").c_str()),
              0);
    std::string theirs = AssetFolders::ReadFile(File("theirs.lzma"));
    theirs.replace(1, 4, std::string("\xFF\xFF\xFF\xFF", 4));
    EXPECT_EQ(GameUtilFiles::DecompressLZMABytes(theirs), content);
    // A size field smaller than the stream gives the first bytes.
    for (const std::uint64_t size : {0, 1, 5}) {
        SCOPED_TRACE(size);
        std::string shorter = good;
        // Writes the size into bytes 5 to 12, low byte first, the reverse of the reading loop in
        // the round-trip test. The properties and dictionary before it stay untouched.
        for (int i = 0; i < 8; ++i)
            shorter[5 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
        EXPECT_EQ(GameUtilFiles::DecompressLZMABytes(shorter), content.substr(0, size));
    }
    // A size field larger than the stream is still a truncated stream.
    std::string longer = good;
    // Changing one byte is enough: the content is 13 bytes long, so the other seven size bytes are
    // already zero and the field now claims 14.
    longer[5] = static_cast<char>(content.size() + 1);
    EXPECT_THROW(GameUtilFiles::DecompressLZMABytes(longer), std::runtime_error);
}

// A read that fails is an error with its reason, never the content of an empty file.
TEST_F(GameUtilFilesTest, ReadFailuresAreErrors) {
    std::filesystem::create_directories(scratch / "folder");
    const std::string folder = File("folder");
    // Each row wraps a call in a function of one shape, so the same checks cover readers with
    // different parameters. The path given exists but is a folder, which tells a failed read apart
    // from a missing file.
    const struct {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        {"md5file", [&] { GameUtilFiles::md5file(folder); }},
        {"EncryptUtil.md5file", [&] { EncryptUtil::md5file(folder); }},
        {"GetFileText", [&] { GameUtilFiles::GetFileText(folder); }},
        {"CompressFileLZMA", [&] { GameUtilFiles::CompressFileLZMA(folder, File("out")); }},
        {"DecompressFileLZMA", [&] { GameUtilFiles::DecompressFileLZMA(folder, File("out")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.call();
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), HasSubstr("'" + folder + "': is a folder"));
        }
        // For the two LZMA calls this shows that the input is read before the output is created.
        // The other rows take no output path.
        EXPECT_FALSE(std::filesystem::exists(File("out"))) << "nothing is written for a failed read";
    }
}

// Interoperability with the xz tool: its unknown-size containers read, ours decode there.
TEST_F(GameUtilFilesTest, LzmaContainersMatchTheXzTool) {
    // The trailing spaces make the text long and repetitive, and must come back unchanged, so the
    // comparison would also catch trimming.
    const std::string text = "{\"Android\": {\"h\": \"Android.ab\"}}" + std::string(3000, ' ');
    AssetFolders::WriteFile(File("plain"), text);
    ASSERT_EQ(std::system(
                  ("xz --format=lzma -k -c '" + File("plain") + "' > '" + File("theirs.lzma") + "'").c_str()),
              0);
    const std::string theirs = AssetFolders::ReadFile(File("theirs.lzma"));
    ASSERT_GE(theirs.size(), 13u);
    EXPECT_EQ(theirs.substr(5, 8), std::string(8, '\xFF')); // the unknown size
    // With no size in the header, the decoder has to stop at the end marker in the stream.
    EXPECT_EQ(GameUtilFiles::DecompressLZMABytesToString(theirs), text);
    // Without its end marker the unknown-size stream is truncated.
    EXPECT_THROW(GameUtilFiles::DecompressLZMABytes(theirs.substr(0, theirs.size() - 6)), std::runtime_error);

    // Now the other direction: the container is written here and unpacked by xz, which would
    // expose a header that just our own decoder accepts.
    GameUtilFiles::CompressFileLZMA(File("plain"), File("ours.lzma"));
    ASSERT_EQ(
        std::system(("xz -d --format=lzma -c '" + File("ours.lzma") + "' > '" + File("back") + "'").c_str()),
        0);
    EXPECT_EQ(AssetFolders::ReadFile(File("back")), text);
}

// Encoding first converts the UTF-8 text to the named encoding and then writes those bytes as
// Base64; decoding runs the two steps backwards. For "h\xC3\xA9" in utf-16 the bytes are 68 00 E9
// 00, which give "aADpAA==". The plain names utf-16 and utf-32 mean low byte first, and no byte
// order mark is added. Encoding names are accepted in either case.
TEST_F(GameUtilFilesTest, Base64WithTextEncodings) {
    const struct {
        const char* encoding;
        const char* text;
        const char* base64;
    } cases[] = {
        {"utf-8", "h\xC3\xA9", "aMOp"},        {"UTF-8", "", ""},
        {"utf-16", "h\xC3\xA9", "aADpAA=="},   {"utf-16le", "A", "QQA="},
        {"utf-16be", "h\xC3\xA9", "AGgA6Q=="}, {"utf-32", "A", "QQAAAA=="},
        {"utf-32be", "A", "AAAAQQ=="},         {"ascii", "abc", "YWJj"},
        {"latin1", "\xC3\xA9", "6Q=="},        {"iso-8859-1", "\xC3\xA9", "6Q=="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        EXPECT_EQ(GameUtilFiles::EncodeBase64(c.text, c.encoding), c.base64);
        EXPECT_EQ(GameUtilFiles::DecodeBase64(c.base64, c.encoding), c.text);
    }
    EXPECT_EQ(GameUtilFiles::EncodeBase64("\xC3\xA9", "ascii"), "Pw=="); // '?' for what ASCII cannot hold
    EXPECT_EQ(EncryptUtil::Encode("any carnal pleas"), "YW55IGNhcm5hbCBwbGVhcw==");
    EXPECT_EQ(EncryptUtil::Decode("YW55IGNhcm5hbCBwbGVhcw=="), "any carnal pleas");
    try {
        GameUtilFiles::EncodeBase64("x", "klingon-8");
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_THAT(e.what(), HasSubstr("klingon-8"));
    }
    // The Base64 itself is valid, so the error can come just from the encoding name.
    EXPECT_THROW(GameUtilFiles::DecodeBase64("QQ==", "klingon-8"), std::invalid_argument);
    // Decoding is strict. The rows are a length that is no multiple of four, too much padding,
    // data after padding, a space inside, two padded texts joined together, and a character
    // outside the alphabet.
    for (const char* bad : {"QQ=", "Q===", "QQ=A", "Q Q=", "QQ==QQ==", "*AAA"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(GameUtilFiles::DecodeBase64(bad), std::invalid_argument);
    }
}

// The text must be non-empty and consist of numeric characters throughout, so a sign, a decimal
// point or a space makes it false. Numeric covers the Unicode digit, letter number and other
// number categories, not just 0 to 9. The bold zero needs two UTF-16 units, so a check made unit
// by unit would miss it. Invalid UTF-8 gives false instead of an exception.
TEST_F(GameUtilFilesTest, IsNumericOverUnicodeCategories) {
    const struct {
        const char* text;
        bool numeric;
    } cases[] = {
        {"", false},
        {"0123456789", true},
        {"12a", false},
        {"-1", false},
        {"1.5", false},
        {" 1", false},
        {"\xD9\xA3", true},         // Arabic-Indic three
        {"\xE2\x85\xA7", true},     // Roman numeral eight (letter number)
        {"\xC2\xBD", true},         // one half (other number)
        {"\xF0\x9D\x9F\x8E", true}, // mathematical bold zero, outside the BMP
        {"\xFF", false},            // not UTF-8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(EncryptUtil::IsNumeric(c.text), c.numeric);
    }
}

TEST_F(GameUtilFilesTest, BundleListLines) {
    EXPECT_TRUE(GameUtilFiles::GetABFileList("").empty());
    // Five lines give three entries: the blank line is skipped, and the second "ui" replaces the
    // count 2 with 5. A line without a count means 0, the carriage return is not part of
    // "scripts", and fields after the second are ignored.
    auto list = GameUtilFiles::GetABFileList("ui|2\n\nscripts\r\npatterns/7|0|extra\nui|5\n");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list["ui"]->ReferencedCount, 5);
    EXPECT_EQ(list["ui"]->Name, "ui");
    EXPECT_EQ(list["scripts"]->ReferencedCount, 0);
    EXPECT_EQ(list["patterns/7"]->ReferencedCount, 0);
    EXPECT_FALSE(list["ui"]->Bundle);
    // A bad line fails the whole list: an empty name, a count that is no number, and a count too
    // large for 32 bits.
    for (const char* bad : {"|3", "ui|x", "ui|99999999999"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(GameUtilFiles::GetABFileList(bad), std::invalid_argument);
    }
}

} // namespace

#include "engine/assets/AssetDecoders.h"
#include "shell/GameSetting.h"

namespace {

// Decodes a settings asset from JSON and looks its curves up by name. A key may be a [time, value]
// pair or an object with those two fields, and one curve may mix both forms.
TEST(GameSettingAsset, CurvesByName) {
    Engine::AssetContext context;
    context.document = "tuning.asset";
    // The returned object belongs to the caller, so the unique_ptr takes it at once and frees it
    // even if an assertion below ends the test.
    std::unique_ptr<Engine::Object> asset(Engine::AssetDecoders::Decode(
        "tuning.asset",
        R"({"type": "GameSetting", "curves": [{"name": "speed", "keys": [[0, 1], {"time": 1, "value": 3}]},
                                              {"name": "empty"}]})",
        context));
    auto* setting = dynamic_cast<Game::GameSetting*>(asset.get());
    ASSERT_NE(setting, nullptr);
    // The object's name is the document name without its extension; the JSON has no name of its
    // own.
    EXPECT_EQ(setting->name(), "tuning");
    ASSERT_TRUE(setting->GetCurveItem("speed"));
    // Time 1 falls on the last key, so the result is that key's value, 3, whatever the shape of
    // the curve between the keys.
    EXPECT_FLOAT_EQ(setting->GetCurveItem("speed")->curve.Evaluate(1.0f), 3.0f);
    EXPECT_EQ(setting->GetCurveItem("empty")->curve.length(), 0);
    // Refused are two keys at the same time 0, a curve without a name to look it up by, and a
    // field that the type does not know.
    for (const char* bad :
         {R"({"type": "GameSetting", "curves": [{"name": "a", "keys": [[0, 1], [0, 2]]}]})",
          R"({"type": "GameSetting", "curves": [{"keys": []}]})", R"({"type": "GameSetting", "extra": 1})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(Engine::AssetDecoders::Decode("t.asset", bad, context), std::runtime_error);
    }
}

} // namespace
