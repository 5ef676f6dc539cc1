/*
 * Checks the static key and value store: loading JSON files, setting single keys, and reading them
 * back as text, integer, double or bool. Every value is held as text, and the typed getters parse
 * it on each read. The store is shared by the whole process, so the fixture clears it before and
 * after each test and gives the test its own folder for files.
 */
#include "engine/app/Settings.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace Engine {
namespace {

namespace fs = std::filesystem;

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::Clear();
        _dir = UniqueTempDir("settings_test");
        fs::create_directories(_dir);
    }
    void TearDown() override {
        Settings::Clear();
        fs::remove_all(_dir);
    }
    // The temporary stream is destroyed at the end of its statement, which flushes and closes the
    // file before a test loads it.
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = (_dir / name).string();
        std::ofstream(path) << text;
        return path;
    }
    // The exception message of `f`, which must throw std::invalid_argument or std::runtime_error.
    template <class F> static std::string ErrorOf(F&& f) {
        // Returns the message so that callers can check its wording. When nothing is thrown the
        // test is marked as failed and the empty string lets it run on.
        try {
            f();
        } catch (const std::exception& e) {
            return e.what();
        }
        ADD_FAILURE() << "no exception";
        return {};
    }
    fs::path _dir;
};

TEST_F(SettingsTest, JsonObjectsFlattenWithDots) {
    const std::string path = Write("settings.json", R"({
        "net": { "keyModulus": 7, "host": "127.0.0.1", "tls": { "verify": false } },
        "scale": 1.5,
        "name": "tank",
        "list": [1, 2],
        "nothing": null,
        "empty": {}
    })");
    ASSERT_TRUE(Settings::LoadJsonFile(path));
    // Nested keys are joined with dots, so verify becomes net.tls.verify. An array stays one value
    // as compact JSON text, null becomes the text "null", and the empty object leaves no key at
    // all.
    const std::map<std::string, std::string> expected = {
        {"net.keyModulus", "7"}, {"net.host", "127.0.0.1"}, {"net.tls.verify", "false"}, {"scale", "1.5"},
        {"name", "tank"},        {"list", "[1,2]"},         {"nothing", "null"}};
    EXPECT_EQ(Settings::All(), expected);
    EXPECT_EQ(Settings::GetInt("net.keyModulus", 0), 7);
    // The default is the opposite of the stored value, so falling back to it would be noticed.
    EXPECT_FALSE(Settings::GetBool("net.tls.verify", true));
}

TEST_F(SettingsTest, FileErrors) {
    // An absent file is reported by the return value, while a file that exists but cannot be used
    // throws.
    EXPECT_FALSE(Settings::LoadJsonFile((_dir / "absent.json").string()));

    const std::string malformed = Write("malformed.json", R"({"a": )");
    EXPECT_NE(ErrorOf([&] { Settings::LoadJsonFile(malformed); }).find(malformed), std::string::npos);
    const std::string array = Write("array.json", "[1, 2]");
    const std::string message = ErrorOf([&] { Settings::LoadJsonFile(array); });
    EXPECT_NE(message.find(array), std::string::npos) << message;
    EXPECT_NE(message.find("object"), std::string::npos) << message;
    // Neither failed load has left a key behind.
    EXPECT_TRUE(Settings::All().empty());
}

TEST_F(SettingsTest, NestingIsBoundedAndAFolderIsNamed) {
    // Objects or arrays: 64 levels load, one more is refused with the file's name, and so are 20,000.
    const struct {
        const char* name;
        // Counts only the repeated brackets. The array cases sit inside one outer object, which is
        // a level too, so 63 arrays make 64 levels and load, while 64 arrays make 65 and are
        // refused.
        int depth;
        const char* open;
        const char* close;
        bool loads;
    } cases[] = {
        {"objects64", 64, "{\"a\":", "}", true},
        {"objects65", 65, "{\"a\":", "}", false},
        {"arrays64", 63, "[", "]", true},
        {"arrays65", 64, "[", "]", false},
        {"objects20000", 20000, "{\"a\":", "}", false},
        {"arrays20000", 20000, "[", "]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An array cannot be the top of a settings file, so it is wrapped as the value of "a".
        // With depth 2 the text would be {"a":[[1]]}.
        std::string text = c.open == std::string("[") ? "{\"a\":" : "";
        for (int i = 0; i < c.depth; ++i)
            text += c.open;
        text += "1";
        for (int i = 0; i < c.depth; ++i)
            text += c.close;
        if (c.open == std::string("[")) text += "}";
        const std::string path = Write(std::string(c.name) + ".json", text);
        if (c.loads) {
            EXPECT_TRUE(Settings::LoadJsonFile(path));
            continue;
        }
        // The 20,000 level cases must give this same message, so the depth has to be refused
        // rather than followed to the end.
        const std::string message = ErrorOf([&] { Settings::LoadJsonFile(path); });
        EXPECT_EQ(message, "settings file '" + path + "': objects and arrays nested deeper than 64 levels");
    }

    // The folder carries a usual file name, so only its kind can cause the error.
    const std::string folder = (_dir / "settings.json").string();
    fs::create_directories(folder);
    EXPECT_EQ(ErrorOf([&] { Settings::LoadJsonFile(folder); }),
              "settings file '" + folder + "': is a folder, not a file");
}

TEST_F(SettingsTest, AssignmentsAndOverrides) {
    Settings::Set("net.keyModulus", "3");
    // Replaces the 3 set just before, so the integer read below is 11.
    Settings::SetFromAssignment("net.keyModulus=11");
    // Only the first '=' splits the text; the later one stays in the value.
    Settings::SetFromAssignment("url=http://host/?a=b");
    Settings::SetFromAssignment("blank=");
    EXPECT_EQ(Settings::GetInt("net.keyModulus"), 11);
    EXPECT_EQ(Settings::GetString("url"), "http://host/?a=b");
    // A key set to nothing is present with an empty value, which differs from an absent key.
    EXPECT_EQ(Settings::Get("blank"), std::optional<std::string>(""));
    EXPECT_EQ(Settings::Get("absent"), std::nullopt);

    for (const char* bad : {"novalue", "=value", ""}) {
        SCOPED_TRACE(bad);
        const std::string message = ErrorOf([&] { Settings::SetFromAssignment(bad); });
        EXPECT_NE(message.find(std::string("'") + bad + "'"), std::string::npos) << message;
    }
    EXPECT_THROW(Settings::Set("", "x"), std::invalid_argument);
}

TEST_F(SettingsTest, TypedGettersParseOrNameTheKey) {
    const struct {
        const char* value;
        // In these three columns nullopt means that the getter must throw. The twenty digit value
        // is too large for long long but still reads as the double 1e20, and of the numbers only 1
        // and 0 also read as flags.
        std::optional<long long> integer;
        std::optional<double> number;
        std::optional<bool> flag;
    } cases[] = {
        {"42", 42, 42.0, std::nullopt},
        {"-7", -7, -7.0, std::nullopt},
        {"+5", 5, 5.0, std::nullopt},
        {"1", 1, 1.0, true},
        {"0", 0, 0.0, false},
        {"2.5", std::nullopt, 2.5, std::nullopt},
        {"true", std::nullopt, std::nullopt, true},
        {"FALSE", std::nullopt, std::nullopt, false},
        {"12abc", std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
        {"99999999999999999999", std::nullopt, 1e20, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("value '") + c.value + "'");
        Settings::Set("k.v", c.value);
        // The default -1 is not the expected result of any row, so a getter that returned its
        // default would fail here. Without an expected value the getter must throw and name the
        // key, even though the key is present.
        if (c.integer)
            EXPECT_EQ(Settings::GetInt("k.v", -1), *c.integer);
        else
            EXPECT_NE(ErrorOf([] { Settings::GetInt("k.v"); }).find("'k.v'"), std::string::npos);
        if (c.number)
            EXPECT_DOUBLE_EQ(Settings::GetDouble("k.v", -1.0), *c.number);
        else
            EXPECT_NE(ErrorOf([] { Settings::GetDouble("k.v"); }).find("'k.v'"), std::string::npos);
        // Passing the opposite flag as the default proves that the stored text was parsed.
        if (c.flag)
            EXPECT_EQ(Settings::GetBool("k.v", !*c.flag), *c.flag);
        else
            EXPECT_NE(ErrorOf([] { Settings::GetBool("k.v"); }).find("'k.v'"), std::string::npos);
    }
    // Absent keys give the defaults.
    EXPECT_EQ(Settings::GetInt("absent", 13), 13);
    // 0.25 is exact in binary, so a plain comparison is enough.
    EXPECT_EQ(Settings::GetDouble("absent", 0.25), 0.25);
    EXPECT_TRUE(Settings::GetBool("absent", true));
    EXPECT_EQ(Settings::GetString("absent", "fallback"), "fallback");
}

} // namespace
} // namespace Engine
