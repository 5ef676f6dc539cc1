// Preferences kept between runs in the persistent folder: kinds, safe replacement, damaged files.
#include "engine/app/PlayerPrefs.h"
#include "engine/app/Application.h"
#include "engine/core/LogCapture.h"
#include "engine/loop/Player.h"
#include "engine/lua/LuaFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

using namespace Engine;
namespace fs = std::filesystem;

namespace {
// Guards the list below, because a save may flush from a thread other than the one that checks the
// list.
std::mutex syncedMutex;
std::vector<std::string> synced; // what each fsync of this program flushed, by the path it had then
} // namespace

// Replaces the C library's fsync in this program, to see what a save makes durable and when.
extern "C" int fsync(int fd) {
    // readlink writes no terminating zero, so the length it returns decides where the path ends.
    // One byte of the buffer is held back from it.
    char target[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    // The path is read before the flush and is the name the file has at this moment. A file
    // flushed before its rename is therefore recorded with its ".tmp" name, and one flushed after
    // it would carry the final name.
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    {
        std::lock_guard lock(syncedMutex);
        // A link that cannot be read is recorded as an empty string, so the flush still counts and
        // an unexpected one makes the comparison fail.
        synced.emplace_back(n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string());
    }
    // The real flush goes straight to the kernel, since calling fsync here would call this
    // function again without end. The caller still gets the kernel's result.
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

class PlayerPrefsTest : public ::testing::Test {
protected:
    // The folder is removed and not made again, so a test starts without a preferences file and
    // without its folder. Reload comes after Configure so that values held from an earlier test do
    // not carry over to the new path.
    void SetUp() override {
        saved = Application::configuration();
        dir = UniqueTempDir("playerprefs");
        fs::remove_all(dir);
        ApplicationConfig c = saved;
        c.persistentDataPath = dir.string();
        Application::Configure(c);
        PlayerPrefs::Reload();
    }
    // Values are dropped while the temporary folder is still configured, so that nothing a test
    // set is still held when the saved configuration returns.
    void TearDown() override {
        PlayerPrefs::Reload();
        Application::Configure(saved);
        fs::remove_all(dir);
    }
    // Reads the raw bytes, which lets a test check the written text without going through the
    // class under test. A missing file gives an empty string.
    std::string File() {
        std::ifstream in(PlayerPrefs::FilePath(), std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    ApplicationConfig saved;
    fs::path dir;
};

TEST_F(PlayerPrefsTest, ValuesKeepTheirKindAcrossARestart) {
    PlayerPrefs::SetInt("level", 7);
    PlayerPrefs::SetFloat("volume", 0.25f);
    PlayerPrefs::SetString("name", "tank \"one\"");
    // 2.0 has no fraction, so written carelessly as 2 it would come back as an integer. The case
    // below asks for it as an integer and must get the default -1.
    PlayerPrefs::SetFloat("whole", 2.0f);
    PlayerPrefs::Save();
    EXPECT_FALSE(fs::exists(PlayerPrefs::FilePath() + ".tmp")) << "written beside, then renamed";
    PlayerPrefs::Reload();
    struct Case {
        const char* name;
        std::function<bool()> holds;
    };
    const Case cases[] = {
        {"int", [] { return PlayerPrefs::GetInt("level") == 7; }},
        {"float", [] { return PlayerPrefs::GetFloat("volume") == 0.25f; }},
        {"a whole float stays a float",
         [] { return PlayerPrefs::GetFloat("whole") == 2.0f && PlayerPrefs::GetInt("whole", -1) == -1; }},
        {"string", [] { return PlayerPrefs::GetString("name") == "tank \"one\""; }},
        {"another kind gives the default", [] { return PlayerPrefs::GetInt("name", 5) == 5; }},
        {"absent gives the default",
         [] { return PlayerPrefs::GetString("none", "d") == "d" && !PlayerPrefs::HasKey("none"); }},
    };
    // The checks run after Reload, so they see what the file held and not what the setters left in
    // memory.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.holds());
    }
    // A deletion has to reach the file as well: after another save and reload the key must be gone
    // while its neighbour stays.
    PlayerPrefs::DeleteKey("level");
    PlayerPrefs::Save();
    PlayerPrefs::Reload();
    EXPECT_FALSE(PlayerPrefs::HasKey("level"));
    EXPECT_TRUE(PlayerPrefs::HasKey("volume"));
    EXPECT_THROW(PlayerPrefs::SetInt("", 1), std::invalid_argument);
}

TEST_F(PlayerPrefsTest, BytesThatAreNotTextAreRefusedAndTheRunsOtherValuesStillSave) {
    struct Row {
        const char* name;
        std::function<void()> set;
        const char* message;
    };
    // The bytes ff and fe occur nowhere in UTF-8, and c3 opens a two-byte character whose second
    // byte is absent. The message shows the bad byte as the replacement character ef bf bd, so the
    // message itself stays valid text.
    const Row rows[] = {
        {"a value", [] { PlayerPrefs::SetString("blob", "a\xff\xfe"); },
         "PlayerPrefs.SetString: value of 'blob' is not UTF-8 text"},
        {"a key", [] { PlayerPrefs::SetInt("k\xc3", 1); },
         "PlayerPrefs.SetInt: key of 'k\xef\xbf\xbd' is not UTF-8 text"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PlayerPrefs::DeleteAll();
        // A good value is set before the bad one. It has a non-ASCII letter, a newline, quotes, a
        // tab and a backslash, so it also proves the escaping in the file.
        PlayerPrefs::SetString("name", "tänk\n\"one\"\t\\");
        try {
            r.set();
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), r.message);
        }
        // This save would fail or write a broken file if the refused key or value had entered the
        // store.
        PlayerPrefs::Save();
        PlayerPrefs::Reload();
        EXPECT_EQ(PlayerPrefs::GetString("name"), "tänk\n\"one\"\t\\");
        EXPECT_FALSE(PlayerPrefs::HasKey("blob"));
        EXPECT_FALSE(fs::exists(PlayerPrefs::FilePath() + ".tmp"));
    }
}

TEST_F(PlayerPrefsTest, ADamagedFileIsKeptAsideAndNothingIsWrittenOverIt) {
    // SetUp left no folder, and opening a stream does not make one.
    fs::create_directories(dir);
    std::ofstream(PlayerPrefs::FilePath()) << "{ not json";
    // The damaged file was written after the Reload in SetUp, so it is first read by the GetInt
    // below. The capture must exist before that call to see the warning.
    LogCapture log;
    EXPECT_EQ(PlayerPrefs::GetInt("level", 3), 3);
    EXPECT_TRUE(log.Contains("is not a JSON object", LogLevel::Warning));
    std::ifstream bad(PlayerPrefs::FilePath() + ".bad");
    std::string kept((std::istreambuf_iterator<char>(bad)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "{ not json");
    PlayerPrefs::SetInt("level", 4);
    PlayerPrefs::Save();
    EXPECT_NE(File().find("\"level\": 4"), std::string::npos) << File();
}

// A crash during a save leaves the old file or the whole new one: the new file is on the disk before it
// is renamed over the old one, and the rename is made durable by flushing the folder.
TEST_F(PlayerPrefsTest, SaveFlushesTheNewFileBeforeTheRenameAndTheFolderAfterIt) {
    PlayerPrefs::SetInt("level", 1);
    {
        // The lock must be released before Save, because the fsync above takes the same mutex and
        // would wait for it forever. Clearing here leaves just the flushes of this one save.
        std::lock_guard lock(syncedMutex);
        synced.clear();
    }
    PlayerPrefs::Save();
    // The links under /proc give resolved paths, so the expected path is resolved too. Otherwise a
    // symbolic link in the temporary folder's path would make equal files look different.
    const fs::path file = fs::weakly_canonical(PlayerPrefs::FilePath());
    const std::vector<std::string> expected = {file.string() + ".tmp", file.parent_path().string()};
    std::lock_guard lock(syncedMutex);
    EXPECT_EQ(synced, expected);
    EXPECT_NE(File().find("\"level\": 1"), std::string::npos) << File();
}

TEST_F(PlayerPrefsTest, AFileThatCannotBeWrittenIsAnErrorAndTheValuesStay) {
    // The persistent folder is a file: nothing can be made in it.
    std::ofstream(dir.string() + "-file") << "x";
    ApplicationConfig c = saved;
    c.persistentDataPath = dir.string() + "-file";
    {
        LogCapture quiet;
        Application::Configure(c);
    }
    PlayerPrefs::SetString("k", "v");
    // The failed save must report itself and must not drop the value, so that a later save could
    // still write it.
    EXPECT_THROW(PlayerPrefs::Save(), std::runtime_error);
    EXPECT_EQ(PlayerPrefs::GetString("k"), "v");
    // The value that could not be saved is dropped here. The blocking file lies beside the test
    // folder and not in it, so TearDown would not remove it.
    PlayerPrefs::Reload();
    fs::remove(dir.string() + "-file");
}

TEST_F(PlayerPrefsTest, APlayerThatStopsWritesWhatChangedAndScriptsReachIt) {
    {
        // No one calls Save here. The end of this scope destroys the virtual machine and then the
        // player, and the values found afterwards were written by that stop.
        Player player;
        Lua::VM vm;
        vm.Run("PlayerPrefs.SetInt('wins', 3) PlayerPrefs.SetString('who', 'me')", "test");
        // 'wins' was stored as an integer, so asking for it as a float gives the default 1.5, the
        // same rule the C++ calls follow.
        vm.Run("assert(PlayerPrefs.GetInt('wins') == 3 and PlayerPrefs.GetInt('none', 9) == 9 and "
               "PlayerPrefs.GetFloat('wins', 1.5) == 1.5 and PlayerPrefs.HasKey('who'))",
               "test");
    }
    PlayerPrefs::Reload();
    EXPECT_EQ(PlayerPrefs::GetInt("wins"), 3);
    EXPECT_EQ(PlayerPrefs::GetString("who"), "me");
}

} // namespace
