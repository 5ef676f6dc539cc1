/*
 * Takes LuaManager through its life: where modules are loaded from, how its Lua machine is
 * started, stopped and replaced, and how scripts hook into the frame loop and its waits. Each test
 * gets a new folder tree and a new manager; one derived fixture switches to script archives,
 * another adds the Main behaviour and starts the machine. A typical test runs a chunk that sets
 * globals, steps the player frame by frame and reads the globals back with Eval. Frames last 0.1 s
 * of game time, and the frame counts are chosen to fit that. Managers and AppConst hold static
 * state, which has to be put back after use.
 */
#include "script/LuaManager.h"
#include "engine/app/Application.h"
#include "engine/app/Settings.h"
#include "engine/core/LogCapture.h"
#include "engine/loop/Time.h"
#include "engine/lua/LuaBind.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/scene/GameObject.h"
#include "resources/BundleWriter.h"
#include "script/Callbacks.h"
#include "shell/AppConst.h"
#include "shell/Main.h"
#include "shell/Managers.h"
#include "support/PlayerFixture.h"
#include "support/TempDir.h"

#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <string>

using namespace Engine;
using Game::LuaManager;

namespace {

// Creates the missing parent folders, so a test can name a deep path directly. The stream is a
// temporary and closes at the end of its statement, so the file is complete when the function
// returns.
void Write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// AppConst computes its folders once per process, at their first read, and any test of this program may
// be the first: they are all read under one per-process configuration, set before the first test runs.
class AppConstFolders : public ::testing::Environment {
public:
    void SetUp() override {
        root = UniqueTempDir("appconst");
        // Starts from the configuration in force and changes only the three folders, so the other
        // settings stay as they were.
        ApplicationConfig config = Application::configuration();
        config.dataPath = (root / "data").string();
        config.streamingAssetsPath = (root / "streaming").string();
        config.persistentDataPath = (root / "persistent").string();
        const ApplicationConfig previous = Application::configuration();
        // Must come before the read below, because that first read fixes the folders for the rest
        // of the process.
        Application::Configure(config);
        (void)Game::AppConst::StreamingAssetsPath();
        // Only the folders AppConst has already computed keep pointing into this root; everything
        // else sees the former configuration again.
        Application::Configure(previous);
    }
    void TearDown() override { std::filesystem::remove_all(root); }

private:
    std::filesystem::path root;
};
// The initialiser registers the environment while the program's statics are set up, before tests
// run. Nothing reads the variable, hence the attribute, and googletest owns the object and deletes
// it.
[[maybe_unused]] ::testing::Environment* const appConstFolders =
    ::testing::AddGlobalTestEnvironment(new AppConstFolders);

// A data folder with built-in resources and a script source folder; a LuaManager on "GameManager".
class LuaManagerTest : public PlayerFixture {
protected:
    void SetUp() override {
        // Waits in the tests below are counted in these frames: one of 0.25 s is over in the
        // third, when 0.3 s have passed.
        options.frameDelta = 0.1f;
        PlayerFixture::SetUp();
        root = UniqueTempDir("luamanager");
        // Clears whatever the path may hold. The folders are not created here; Write makes those a
        // test needs.
        std::filesystem::remove_all(root);
        ApplicationConfig config;
        config.dataPath = (root / "data").string();
        config.streamingAssetsPath = (root / "streaming").string();
        config.persistentDataPath = (root / "persistent").string();
        Application::Configure(config);
        Settings::Set("lua.sourceDir", (root / "src").string());
        // With archives off, modules come from the source folder and the built-in resources. The
        // flag is static, so TearDown sets it to true again.
        Game::AppConst::LuaBundleMode = false;
        manager = GameObject::Create("GameManager")->AddComponent<LuaManager>();
        // Static as well, so without this it would still hold the game time of an earlier test.
        LuaManager::LastGCTime = 0;
    }
    void TearDown() override {
        // The callback may be a script table that belongs to this test's machine, so it is
        // released before the player and its objects go.
        Game::Managers::BehaviorCallback.reset();
        PlayerFixture::TearDown();
        Settings::Clear();
        Game::AppConst::LuaBundleMode = true;
        std::filesystem::remove_all(root);
    }
    // Needs a started machine. The state is fetched anew on each call, because a restart replaces
    // it.
    lua_State* L() { return manager->LuaVM->state(); }
    // Runs a chunk and returns its single result as text. Numbers count as strings for Lua and
    // come back as digits; other types give only their type name, so a boolean would read
    // "boolean" and the chunks use tostring for it. The text is copied before the pop, since Lua
    // owns the buffer.
    std::string Eval(const std::string& code) {
        manager->LuaVM->Run(code, "test", 1);
        std::string s = lua_isstring(L(), -1) ? lua_tostring(L(), -1) : luaL_typename(L(), -1);
        lua_pop(L(), 1);
        return s;
    }

    std::filesystem::path root;
    // Belongs to its game object, so it must not be followed once that object or the component is
    // destroyed. It is set again by each SetUp.
    LuaManager* manager = nullptr;
};

// Each file returns a text that tells where it was loaded from, so the result of require shows
// which place served the module.
TEST_F(LuaManagerTest, ModulesComeFromSourcesThenBuiltinResources) {
    Write(root / "src/a/b/c.lua", "return debug.getinfo(1, 'S').source");
    Write(root / "data/Resources/x/y.lua", "return 'builtin ' .. debug.getinfo(1, 'S').source");
    // The same module as in the source folder; if resources were searched first, require would
    // return 'shadowed'.
    Write(root / "data/Resources/a/b/c.lua", "return 'shadowed'");
    // The file is there, yet this name must be refused, so the test cannot pass just because
    // nothing was found.
    Write(root / "src/emmy_core.lua", "return 'never'");
    manager->StartLuaVM();
    struct Case {
        const char* code;
        const char* expected;
    };
    // Dots in a module name become folders, and the chunk is named by its relative path with a
    // leading @, which Lua takes as a file name in messages. No file is written for bit, struct
    // and protobuf.c: the machine brings them along. In the failing cases select(2, ...) skips
    // pcall's false and picks the message.
    const Case cases[] = {
        {"return require('a.b.c')", "@a/b/c.lua"},
        {"return require('x.y')", "builtin @x/y.lua"},
        {"return select(2, pcall(require, 'emmy_core')):find('not found') and 'refused' or 'served'",
         "refused"},
        {"return select(2, pcall(require, 'no.such')):find(\"module 'no.such' not found\") and 'missing' or "
         "'?'",
         "missing"},
        {"return require('bit').band(6, 3)", "2"},
        {"return type(require('struct').pack)", "function"},
        {"return type(require('protobuf.c'))", "table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Eval(c.code), c.expected);
    }
}

// Archive mode: the index "files" and the script archive it names, in the shipped or download folder.
class ScriptArchiveTest : public LuaManagerTest {
protected:
    void SetUp() override {
        LuaManagerTest::SetUp();
        Game::AppConst::LuaBundleMode = true;
        // These folders are fixed for the whole process and lie outside this test's root. The
        // fixture's own configuration does not move them, so they are emptied before and after
        // each test.
        shipped = Game::AppConst::StreamingAssetsPath();
        downloaded = Game::AppConst::AssetDownloadPath();
        for (const auto& dir : {shipped, downloaded}) {
            std::filesystem::remove_all(dir);
            std::filesystem::create_directories(dir);
        }
    }
    void TearDown() override {
        for (const auto& dir : {shipped, downloaded})
            std::filesystem::remove_all(dir);
        LuaManagerTest::TearDown();
    }
    // Writes an index with one entry, "scripts", that names the archive file. The archive is
    // written separately, so a test can put the two in different folders or leave one out.
    void Index(const std::filesystem::path& folder, const std::string& archive) {
        Game::AssetFileInfo info;
        info.h = archive;
        Game::BundleWriter::WriteIndex((folder / "files").string(), {{"scripts", info}});
    }
    // One asset lies under lua/ and the other at the top, so a lookup has to ignore the folder.
    // The marker in the returned text tells which archive served the module.
    void Archive(const std::filesystem::path& path, const std::string& marker) {
        Game::BundleWriter::WriteArchive(
            path.string(), {{"lua/c.gc64.bytes", "return '" + marker + " ' .. debug.getinfo(1, 'S').source"},
                            {"b.gc64.bytes", "return 'b'"}});
    }
    std::filesystem::path shipped, downloaded;
};

TEST_F(ScriptArchiveTest, ModulesAreArchiveAssetsNamedByTheirLastPiece) {
    Index(shipped, "scripts.ab");
    Archive(shipped / "scripts.ab", "shipped");
    manager->StartLuaVM();
    struct Case {
        const char* code;
        const char* expected;
    };
    // Only the last piece of the name picks the asset, so 'a.b.c' finds lua/c.gc64.bytes, while
    // the chunk name keeps the whole path asked for. In 'a..b' the empty middle piece does no
    // harm, and b is found.
    const Case cases[] = {
        {"return require('a.b.c')", "shipped @a/b/c.gc64.bytes"},
        {"return require('a..b')", "b"},
        {"return select(2, pcall(require, 'gone')):find('not in the script archive') and 'refused' or '?'",
         "refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Eval(c.code), c.expected);
    }
}

TEST_F(ScriptArchiveTest, TheDownloadedIndexWinsAndMayNameAShippedFile) {
    Index(shipped, "old.ab");
    Archive(shipped / "old.ab", "old");
    Index(downloaded, "new.ab");
    // The index is in the download folder but its archive only in the shipped one, so the loader
    // has to look there too. With old.ab also in place, following the shipped index would return
    // "old".
    Archive(shipped / "new.ab", "new");
    manager->StartLuaVM();
    EXPECT_EQ(Eval("return require('c')"), "new @c.gc64.bytes");
}

TEST_F(ScriptArchiveTest, AnUnreadableIndexFallsThroughAndADamagedOneFails) {
    LogCapture log;
    // A fallback that can be recognised: the archive folders were emptied by SetUp, so without an
    // index the module can only come from here.
    Write(root / "data/Resources/c.lua", "return 'builtin'");
    manager->StartLuaVM();
    // A missing index is logged as an error but does not stop the start.
    EXPECT_TRUE(log.Contains("load index file error:", LogLevel::Error));
    EXPECT_EQ(Eval("return require('c')"), "builtin");
    // Now an index exists but cannot be decoded. This must throw, where the missing one above only
    // fell through.
    Write(shipped / "files", "not lzma at all");
    EXPECT_THROW(manager->StartLuaVM(), std::exception);
    EXPECT_EQ(manager->LuaVM, nullptr) << "the old machine is gone and no new one was made";
}

TEST_F(LuaManagerTest, StartGivesAFreshMachineAndStopIsIdempotent) {
    manager->StartLuaVM();
    // A global of the first machine; if the second start reused that machine, it would still be
    // set.
    manager->LuaVM->Run("leftover = 1", "test");
    manager->StartLuaVM();
    EXPECT_EQ(Eval("return tostring(leftover)"), "nil");
    manager->StopLuaVM();
    // The second stop finds no machine and must do nothing.
    manager->StopLuaVM();
    EXPECT_EQ(manager->LuaVM, nullptr);
    // The same ending as that of the assets in the script archives above.
    EXPECT_EQ(LuaManager::jitType(), ".gc64.bytes");
}

// A script may destroy its manager (or the manager's object) or stop and restart the VM it runs on: the
// script goes on to its end, and the VM goes when the frame ends, never under a running script.
TEST_F(LuaManagerTest, AScriptLetsGoOfItsOwnMachineOnlyOnceItHasReturned) {
    struct Case {
        const char* name;
        const char* script; // runs at top level; `hostile()` is also called from Update in frame 2
        // Whether the manager component still exists after the frame; it decides which checks may
        // touch the manager at all.
        bool managerSurvives;
        bool restarted; // the manager has a new VM after the frame
    };
    const Case cases[] = {
        {"destroy the manager", "function hostile() Object.DestroyImmediate(Managers.LuaManager) end", false,
         false},
        {"destroy its object", "function hostile() Object.DestroyImmediate(Managers.GameManager) end", false,
         false},
        {"stop", "function hostile() Managers.LuaManager:StopLuaVM() end", true, false},
        {"restart", "function hostile() Managers.LuaManager:StartLuaVM() end", true, true},
        {"stop then restart: the last wins",
         "function hostile() Managers.LuaManager:StopLuaVM() Managers.LuaManager:StartLuaVM() end", true,
         true},
        {"restart then stop: the last wins",
         "function hostile() Managers.LuaManager:StartLuaVM() Managers.LuaManager:StopLuaVM() end", true,
         false},
    };
    // Each script is tried in two places, since a top-level chunk runs between frames and an
    // Update runs inside one.
    for (const bool fromUpdate : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (fromUpdate ? ", from Update" : ", at top level"));
            // Gives each round a new player and manager within a single test. The first call
            // undoes the SetUp made by googletest, and the last SetUp is undone by googletest's
            // own TearDown.
            TearDown();
            SetUp();
            GameObject::Create("Main")->AddComponent<Game::Main>();
            // The scripts reach their manager and its object through these statics, so they must
            // be set before a script runs.
            Game::Managers::LuaManager = manager;
            Game::Managers::GameManager = manager->gameObject();
            // Turns false once the manager is destroyed. The plain pointer cannot tell, so this is
            // asked before the manager is used again.
            const Ref<LuaManager> alive(manager);
            manager->StartLuaVM();
            // Held apart from the manager, the link still tells about the first machine after the
            // manager is gone or has a new one. Its L becomes null when that machine is closed.
            const std::shared_ptr<Lua::VMLink> link = manager->LuaVM->link();
            manager->LuaVM->Run(std::string(c.script) + "\nleftover = 1\nframes = 0", "test");
            // Comes right after the hostile call, so the variable is set only if the script was
            // able to go on.
            const std::string tail = "\nafter = 'went on'";
            if (fromUpdate) {
                // The first frame only counts, to show that the callback works normally; the
                // second makes the hostile call.
                manager->LuaVM->Run("Managers.BehaviorCallback = { Update = function() frames = frames + 1\n"
                                    "  if frames == 2 then hostile()" +
                                        tail +
                                        " end end,\n"
                                        "  FixedUpdate = function() end, LateUpdate = function() end }",
                                    "test");
                player->RunFrame();
                ASSERT_NE(link->L, nullptr);
            } else {
                manager->LuaVM->Run("hostile()" + tail, "test");
            }
            if (!fromUpdate) {
                // Still inside the frame's reach: the VM the script ran on is alive and finished the script.
                ASSERT_NE(link->L, nullptr);
                // Read from the old state directly. Eval goes through the manager, which may be
                // destroyed, stopped or already on another machine.
                lua_getglobal(link->L, "after");
                EXPECT_STREQ(lua_tostring(link->L, -1), "went on");
                lua_pop(link->L, 1);
            }
            // For the Update case this is the frame that makes the hostile call; for the top-level
            // case it is the first frame after it. In both, the machine is closed by the time the
            // frame returns.
            player->RunFrame();
            EXPECT_EQ(link->L, nullptr) << "closed at the end of the frame";
            player->RunFrame();
            EXPECT_EQ(link->L, nullptr) << "the VM the script ran on is closed once the frame is over";
            EXPECT_EQ(static_cast<bool>(alive), c.managerSurvives);
            EXPECT_EQ(static_cast<bool>(Game::Managers::LuaManager), c.managerSurvives);
            if (alive) {
                // An assertion, because the next check runs a chunk on the new machine and would
                // need it to exist.
                ASSERT_EQ(manager->LuaVM != nullptr, c.restarted);
                if (c.restarted) {
                    EXPECT_EQ(Eval("return tostring(leftover)"), "nil") << "a brand-new VM";
                }
            }
            player->RunFrame(); // the frame loop goes on without the VM
            // Clears the statics before the next round, so that none of them refers to this
            // round's machine or objects.
            Game::Managers::BehaviorCallback.reset();
            Game::Managers::LuaManager = nullptr;
            Game::Managers::GameManager = nullptr;
        }
    }
}

TEST_F(LuaManagerTest, HousekeepingRunsAtMostOncePerSecondOfGameTime) {
    manager->StartLuaVM();
    std::vector<float> ticks;
    float last = LuaManager::LastGCTime;
    // Forty frames are about 4 s of game time. With more than 1 s between runs and steps of 0.1 s,
    // housekeeping comes about every 1.1 s, near 1.1, 2.2 and 3.3, which gives the three runs
    // asked for below.
    for (int i = 0; i < 40; ++i) {
        player->RunFrame();
        // A changed time means that housekeeping ran in this frame; the new value is stored and
        // becomes the next one to compare with.
        if (LuaManager::LastGCTime != last) ticks.push_back(last = LuaManager::LastGCTime);
    }
    ASSERT_GE(ticks.size(), 3u);
    for (std::size_t i = 1; i < ticks.size(); ++i)
        EXPECT_GT(ticks[i] - ticks[i - 1], 1.0f);
    // Frames still run but game time no longer advances. At normal speed the 30 frames below would
    // be 3 s and would trigger housekeeping again.
    Time::SetTimeScale(0);
    const float frozen = LuaManager::LastGCTime;
    for (int i = 0; i < 30; ++i)
        player->RunFrame();
    EXPECT_EQ(LuaManager::LastGCTime, frozen) << "game time stands still";
    // Put back, so that the stopped clock does not carry over.
    Time::SetTimeScale(1);
}

TEST_F(LuaManagerTest, DestroyingTheManagerLogsAndDisposesTheMachine) {
    LogCapture log;
    manager->StartLuaVM();
    Object::DestroyImmediate(manager->gameObject());
    EXPECT_TRUE(log.Contains("~LuaManager was destroyed"));
}

// The frame loop drives a script table registered as Managers.BehaviorCallback.
class ScriptFrameLoopTest : public LuaManagerTest {
protected:
    // Main has to exist for the callback table to be driven, and the machine is started here so
    // that the tests can run chunks at once.
    void SetUp() override {
        LuaManagerTest::SetUp();
        GameObject::Create("Main")->AddComponent<Game::Main>();
        manager->StartLuaVM();
    }
};

// The table has no LateUpdate. Each of the three frames must log that error, not just the first,
// and Update must still be called in all three.
TEST_F(ScriptFrameLoopTest, AMissingMethodFailsEveryFrameWhileTheRestWorks) {
    LogCapture log;
    manager->LuaVM->Run(
        "updates = 0\n"
        "Managers.BehaviorCallback = { Update = function(self, dt) updates = updates + 1 end,\n"
        "  FixedUpdate = function(self, dt) end, OnEscape = function(self) end }",
        "test");
    for (int i = 0; i < 3; ++i)
        player->RunFrame();
    EXPECT_EQ(Eval("return tostring(updates)"), "3");
    int missing = 0;
    for (const auto& e : log.entries())
        if (e.level == LogLevel::Error && e.message.find("no such function LateUpdate") != std::string::npos)
            ++missing;
    EXPECT_EQ(missing, 3);
}

TEST_F(ScriptFrameLoopTest, ReplacingUpdateTakesEffectNextFrame) {
    manager->LuaVM->Run("log = ''\n"
                        "cb = { Update = function() log = log .. 'a' end, FixedUpdate = function() end,\n"
                        "  LateUpdate = function() end, OnEscape = function() end }\n"
                        "Managers.BehaviorCallback = cb",
                        "test");
    player->RunFrame();
    // Reading the property back gives the very table the script assigned, not a new wrapper around
    // it.
    EXPECT_EQ(Eval("return tostring(Managers.BehaviorCallback == cb)"), "true");
    // Changes the registered table without assigning it to Managers again. One frame with the old
    // function and two with the new one make "abb".
    manager->LuaVM->Run("cb.Update = function() log = log .. 'b' end", "test");
    player->RunFrame();
    player->RunFrame();
    EXPECT_EQ(Eval("return log"), "abb");
}

TEST_F(ScriptFrameLoopTest, ScriptErrorsInAWaitAreLoggedAndTheLoopGoesOn) {
    LogCapture log;
    // The first wait ends in an error one frame on, while the second is still running. That the
    // second finishes shows that an error in one callback does not take the other waits with it.
    manager->LuaVM->Run(
        "done = false\n"
        "local main = GameObject.Find('Main'):GetComponent(Main)\n"
        "main:YieldAndCallback(YieldInstruction.NextFrame(), function() error('late failure') end)\n"
        "main:YieldAndCallback(YieldInstruction.WaitForSeconds(0.15), function() done = true end)",
        "test");
    for (int i = 0; i < 5; ++i)
        player->RunFrame();
    EXPECT_TRUE(log.Contains("late failure", LogLevel::Error));
    EXPECT_EQ(Eval("return tostring(done)"), "true");
}

TEST_F(ScriptFrameLoopTest, CoroutinesAndEnumeratorTablesRunOnTheScheduler) {
    LogCapture log;
    // Three waits run side by side. The coroutine logs a, waits 0.25 s, logs b, waits a frame and
    // logs c, and only then does its callback add '!'. The counter table ends when its third
    // MoveNext returns false. The last coroutine fails after its first yield, which must be logged
    // without harm to the other two.
    manager->LuaVM->Run(
        "steps = ''\n"
        "local main = GameObject.Find('Main'):GetComponent(Main)\n"
        "local co = coroutine.create(function()\n"
        "  steps = steps .. 'a' coroutine.yield(YieldInstruction.WaitForSeconds(0.25))\n"
        "  steps = steps .. 'b' coroutine.yield() steps = steps .. 'c' end)\n"
        "main:YieldAndCallback(YieldInstruction.WaitFor(co), function() steps = steps .. '!' end)\n"
        "local n = 0\n"
        "local counter = { MoveNext = function(self) n = n + 1 return n < 3 end }\n"
        "main:YieldAndCallback(YieldInstruction.WaitFor(counter), function() steps = steps .. 'T' end)\n"
        "local bad = coroutine.create(function() coroutine.yield() error('inside the wait') end)\n"
        "main:YieldAndCallback(YieldInstruction.WaitFor(bad), function() end)",
        "test");
    EXPECT_EQ(Eval("return steps"), "a") << "a coroutine runs to its first yield at once";
    // Only 0.1 s of the 0.25 s have passed, so nothing may be added yet.
    player->RunFrame();
    EXPECT_EQ(Eval("return steps"), "a");
    for (int i = 0; i < 6; ++i)
        player->RunFrame();
    std::string steps = Eval("return steps");
    EXPECT_NE(steps.find('T'), std::string::npos) << steps;
    // Where the T falls among the other letters is not checked, so it is taken out before the
    // order of the rest is compared.
    std::erase(steps, 'T');
    EXPECT_EQ(steps, "abc!") << "resumed after each wait, then the callback";
    EXPECT_TRUE(log.Contains("inside the wait", LogLevel::Error));
}

TEST_F(ScriptFrameLoopTest, LoadCoroutineWaitsOnceThenCallsBack) {
    // The script calls LoadCoroutine through this static; the test clears it again at its end.
    Game::Managers::LuaManager = manager;
    manager->LuaVM->Run(
        "calls = 0\n"
        "local routine = Managers.LuaManager:LoadCoroutine(YieldInstruction.WaitForSeconds(0.25),\n"
        "  function() calls = calls + 1 end)\n"
        "GameObject.Find('Main'):GetComponent(Main):YieldAndCallback(YieldInstruction.WaitFor(routine),\n"
        "  function() end)",
        "test");
    // Two frames are 0.2 s, just short of the wait of 0.25 s.
    player->RunFrame();
    player->RunFrame();
    EXPECT_EQ(Eval("return tostring(calls)"), "0") << "not before the wait is over";
    for (int i = 0; i < 5; ++i)
        player->RunFrame();
    // Exactly one call, although several more frames ran after the wait had ended.
    EXPECT_EQ(Eval("return tostring(calls)"), "1");
    Game::Managers::LuaManager = nullptr;
}

TEST_F(ScriptFrameLoopTest, ScriptTablesImplementTheCallbackInterfaces) {
    // The adapter that makes a script table usable as this interface is found under the type's
    // registered name.
    const Reflect::TypeInfo* hit = Reflect::Registry::Find("Game.IHitObject");
    ASSERT_NE(hit, nullptr);
    // In callable, Hit is a table with a __call metamethod. Lua itself could call it, but the
    // adapter accepts only a real function.
    manager->LuaVM->Run("hits = {}\n"
                        "good = { Hit = function(self, t, time, sound) hits[#hits + 1] = t.name .. time .. "
                        "tostring(sound) end }\n"
                        "callable = { Hit = setmetatable({}, { __call = function() end }) }",
                        "test");
    Transform* t = GameObject::Create("turret")->transform();
    auto table = [&](const char* name) { return manager->LuaVM->GlobalTable(name); };
    auto good = std::static_pointer_cast<Game::IHitObject>(hit->adaptTable(table("good")));
    good->Hit(t, 0.5f, true);
    EXPECT_EQ(Eval("return hits[1]"), "turret0.5true");
    // Adapting the table succeeds; the method is only missed when it is called, which is why the
    // try block holds just the call.
    auto callable = std::static_pointer_cast<Game::IHitObject>(hit->adaptTable(table("callable")));
    try {
        callable->Hit(t, 0, false);
        FAIL() << "no error";
    } catch (const Lua::ScriptError& e) {
        EXPECT_EQ(e.message(), "no such function Hit");
    }
}

} // namespace

namespace {

// Every form the pages say a wait takes: the wait globals, nil, a Lua coroutine and an enumerator table, on
// Main:YieldAndCallback and through LuaManager:LoadCoroutine.
TEST_F(ScriptFrameLoopTest, WaitsTakeTheWaitGlobalsNilCoroutinesAndEnumeratorTables) {
    Game::Managers::LuaManager = manager;
    const struct {
        const char* to_yield;
        int frames; // the callback has run after this many frames, not before
    } cases[] = {
        {"nil", 1},
        {"WaitForSeconds(0.25)", 3},
        {"WaitForSecondsRealtime(0)", 1},
        {"WaitForEndOfFrame()", 1},
        {"WaitForFixedUpdate()", 1},
        {"coroutine.create(function() coroutine.yield() end)", 2},
        {"(function() local n = 0 return { MoveNext = function() n = n + 1 return n < 3 end } end)()", 3},
    };
    for (const char* through : {"main", "LoadCoroutine"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(through) + ": " + c.to_yield);
            manager->LuaVM->Run("called = 0", "test");
            // Both forms count in the callback that belongs to the wait under test. With
            // LoadCoroutine that is the inner one, and the outer YieldAndCallback merely runs the
            // routine and has an empty callback.
            const std::string call =
                std::string(through) == "main"
                    ? std::string("main:YieldAndCallback(") + c.to_yield +
                          ", function() called = called + 1 end)"
                    : std::string("main:YieldAndCallback(Managers.LuaManager:LoadCoroutine(") + c.to_yield +
                          ", function() called = called + 1 end), function() end)";
            manager->LuaVM->Run("local main = GameObject.Find('Main'):GetComponent(Main)\n" + call, "test");
            EXPECT_EQ(Eval("return tostring(called)"), "0") << "never at once";
            int frames = 0;
            // The limit of 20 frames ends the loop if a callback does not come; the count below
            // then fails instead of the test hanging.
            while (Eval("return tostring(called)") == "0" && frames < 20) {
                player->RunFrame();
                ++frames;
            }
            EXPECT_EQ(Eval("return tostring(called)"), "1");
            // The listed count is used as an upper limit, with one frame to spare. A wait of 0.25
            // s may thus take up to 4 frames, and the check after it asks for at least one.
            EXPECT_LE(frames, c.frames + 1) << "LoadCoroutine may add the frame of its own first step";
            EXPECT_GE(frames, 1);
        }
    }
    Game::Managers::LuaManager = nullptr;
}

} // namespace

namespace {

// A script starts a routine on a behaviour: it runs at once to its first wait, steps as it yields, and
// StopCoroutine ends it.
TEST_F(ScriptFrameLoopTest, ABehavioursStartCoroutineRunsScriptRoutinesUntilStopped) {
    // The first routine ends by itself after one more step. The second returns true each time and
    // would go on without end, so only StopCoroutine can halt its counter. Its handle is a global
    // because a later chunk needs it.
    manager->LuaVM->Run(
        "log = ''\n"
        "local main = GameObject.Find('Main'):GetComponent(Main)\n"
        "main:StartCoroutine(coroutine.create(function() log = log .. 'a' coroutine.yield()\n"
        "  log = log .. 'b' end))\n"
        "ticks = 0\n"
        "handle = main:StartCoroutine({ MoveNext = function() ticks = ticks + 1 return true end })\n"
        "ok, err = pcall(main.StartCoroutine, main, nil)",
        "test");
    EXPECT_EQ(Eval("return log"), "a") << "at once, up to the first wait";
    EXPECT_EQ(Eval("return tostring(ticks)"), "1");
    EXPECT_EQ(Eval("return tostring(err)"), "Behaviour:StartCoroutine: routine is nil");
    // ticks was 1 after the start, and one step in each of three frames makes 4.
    for (int i = 0; i < 3; ++i)
        player->RunFrame();
    EXPECT_EQ(Eval("return log"), "ab");
    EXPECT_EQ(Eval("return tostring(ticks)"), "4");
    manager->LuaVM->Run("GameObject.Find('Main'):GetComponent(Main):StopCoroutine(handle)", "test");
    player->RunFrame();
    EXPECT_EQ(Eval("return tostring(ticks)"), "4") << "stopped";
}

} // namespace

namespace {

// A routine that yields a coroutine or an enumerator table waits for it to end, as a nested wait.
TEST_F(ScriptFrameLoopTest, ARoutineYieldingAnotherRoutineWaitsForItsEnd) {
    // The outer routine's letters show when it gets to go on. The inner coroutine logs i, yields
    // twice and logs j, and only then comes o. The table logs 1 and returns true, then logs 2 and
    // returns false, which ends the wait and lets e follow. Without nested waiting, o would come
    // before j.
    manager->LuaVM->Run(
        "log = ''\n"
        "local main = GameObject.Find('Main'):GetComponent(Main)\n"
        "main:StartCoroutine(coroutine.create(function()\n"
        "  coroutine.yield(coroutine.create(function() log = log .. 'i' coroutine.yield() coroutine.yield()\n"
        "    log = log .. 'j' end))\n"
        "  log = log .. 'o'\n"
        "  local n = 0\n"
        "  coroutine.yield({ MoveNext = function() n = n + 1 log = log .. n return n < 2 end })\n"
        "  log = log .. 'e' end))",
        "test");
    EXPECT_EQ(Eval("return log"), "i") << "the inner routine starts at once";
    for (int i = 0; i < 6; ++i)
        player->RunFrame();
    EXPECT_EQ(Eval("return log"), "ijo12e");
}

} // namespace
