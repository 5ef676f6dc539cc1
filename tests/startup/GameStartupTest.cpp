/*
 * Checks the boot sequence: managers are added to an object, a Lua machine is started, and a
 * module's Start is run with the Main component. The script tests write small Lua modules into a
 * scratch folder, call StartLuaVM and then RunStart, and read the outcome from Lua globals, the
 * thrown error or the kept failure. Settings, the bundle flag, the manager references and that
 * failure are shared by the whole process, so the fixture and the tests set them up and put them
 * back around each use.
 */
#include "startup/GameStartup.h"

#include "engine/app/Application.h"
#include "engine/app/Settings.h"
#include "engine/core/LogCapture.h"
#include "engine/lua/LuaVM.h"
#include "engine/scene/GameObject.h"
#include "net/NetManager.h"
#include "resources/ResourceManager.h"
#include "script/LuaManager.h"
#include "shell/AppConst.h"
#include "shell/Main.h"
#include "shell/Managers.h"
#include "support/PlayerFixture.h"
#include "support/TempDir.h"

#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Engine::GameObject;

// The real managers on "GameManager", scripts from a source folder.
class GameStartupTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        root = UniqueTempDir("gamestartup");
        // The folder name depends only on the test name and the pid, so tests in one process share
        // it, and modules left from an earlier one must not be found.
        fs::remove_all(root);
        fs::create_directories(root / "src");
        Engine::ApplicationConfig config;
        config.dataPath = (root / "data").string();
        config.persistentDataPath = (root / "persistent").string();
        Engine::Application::Configure(config);
        Engine::Settings::Set("lua.sourceDir", (root / "src").string());
        Game::AppConst::LuaBundleMode = false;
        main = GameObject::Create("Main")->AddComponent<Game::Main>();
        startup.AddManagers(*GameObject::Create("GameManager"));
    }
    void TearDown() override {
        // The player is destroyed while the settings and the folder are still in place; only then
        // are they cleared for the next test.
        PlayerFixture::TearDown();
        Engine::Settings::Clear();
        Game::AppConst::LuaBundleMode = true;
        fs::remove_all(root);
    }
    void Module(const std::string& name, const std::string& source) {
        // The temporary stream closes at the end of the statement, so the module is flushed to
        // disk before a later RunStart looks for it.
        std::ofstream(root / "src" / (name + ".lua")) << source;
    }
    // A global of the running machine as text.
    std::string Global(const char* name) {
        lua_State* L = Game::Managers::LuaManager->LuaVM->state();
        lua_getglobal(L, name);
        // lua_isstring also accepts numbers, so 42 reads as "42"; other values give their type
        // name, and an unset global gives "nil". The text is copied before the pop, after which
        // Lua may collect the string.
        std::string text = lua_isstring(L, -1) ? lua_tostring(L, -1) : luaL_typename(L, -1);
        lua_pop(L, 1);
        return text;
    }

    fs::path root;
    Game::Main* main = nullptr;
    Game::GameStartup startup;
};

TEST_F(GameStartupTest, ManagersComeInOrderOnTheManagerObject) {
    ASSERT_TRUE(Game::Managers::ResourceManager);
    ASSERT_TRUE(Game::Managers::LuaManager);
    ASSERT_TRUE(Game::Managers::NetManager);
    GameObject* gm = GameObject::Find("GameManager");
    std::vector<Engine::Component*> order;
    // Other components on the object are passed over, so only the relative order of the three
    // managers is compared.
    for (Engine::Component* c : gm->components())
        if (c == Game::Managers::ResourceManager.get() || c == Game::Managers::LuaManager.get() ||
            c == Game::Managers::NetManager.get())
            order.push_back(c);
    const std::vector<Engine::Component*> expected = {Game::Managers::ResourceManager.get(),
                                                      Game::Managers::LuaManager.get(),
                                                      Game::Managers::NetManager.get()};
    EXPECT_EQ(expected, order);
}

TEST_F(GameStartupTest, AnInputManagerObjectWithoutItsComponentIsAWarning) {
    Engine::LogCapture log;
    startup.TakeInputManager(*GameObject::Create("InputManager"));
    EXPECT_FALSE(Game::Managers::InputManager);
    EXPECT_TRUE(log.Contains("has no InputManager component", Engine::LogLevel::Warning));
}

TEST_F(GameStartupTest, StartIsReadFromTheModulesTable) {
    // Each source sets ran to 'body' while the module loads. In the first row Start then
    // overwrites it with the object's name, "Main", so the value tells how far the run got.
    const struct {
        const char* source;
        const char* error; // nullptr: Start runs with Main
    } cases[] = {
        {"ran = 'body'; return { Start = function(main) ran = main.name end }", nullptr},
        {"ran = 'body'; return { Begin = function() ran = 'Begin' end }", "no such function Start"},
        {"ran = 'body'; return 42", "module Update did not return a table"},
        {"ran = 'body'; error('broken updater')", "broken updater"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        Module("Update", c.source);
        // A new machine per row keeps the previous row's Update and its ran from carrying over.
        startup.StartLuaVM();
        if (c.error) {
            try {
                startup.RunStart("Update", *main);
                ADD_FAILURE() << "no error";
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            }
            EXPECT_EQ("body", Global("ran")) << "nothing of the updater ran beyond the module itself";
        } else {
            startup.RunStart("Update", *main);
            EXPECT_EQ("Main", Global("ran"));
        }
        EXPECT_EQ(0, lua_gettop(Game::Managers::LuaManager->LuaVM->state())) << "the stack is restored";
    }
}

// The boot ends at the first step that cannot go on; that step's fault is what the client reports.
TEST_F(GameStartupTest, TheFirstFailingStepIsKeptAsTheBootsFailure) {
    Game::GameStartup::Install();
    EXPECT_EQ("", Game::GameStartup::Failure());
    Module("Update", "return 42");
    startup.StartLuaVM();
    EXPECT_THROW(startup.RunStart("Update", *main), std::runtime_error);
    EXPECT_EQ("module Update: module Update did not return a table", Game::GameStartup::Failure());
    Module("Main", "error('later')");
    EXPECT_THROW(startup.RunStart("Main", *main), std::runtime_error);
    EXPECT_EQ("module Update: module Update did not return a table", Game::GameStartup::Failure());
    // An asset that can never load fails the boot too; the completion does not run.
    bool completed = false;
    // Installing again empties the kept failure; otherwise the text from Update would stay and the
    // asset's would not be recorded.
    Game::GameStartup::Install();
    startup.LoadAsset("audiomanager", "audiomanager", [&](Engine::Object*) { completed = true; });
    player->RunFrames(5);
    EXPECT_FALSE(completed);
    EXPECT_EQ("the asset audiomanager: the asset index has no entry for the bundle audiomanager",
              Game::GameStartup::Failure());
    // The failure outlives the fixture, so it is cleared for later tests.
    Game::GameStartup::Install();
}

TEST_F(GameStartupTest, EachVMStartIsAFreshMachine) {
    // If the second StartLuaVM kept the old machine, leftover would still be 'updater' and seen
    // would read that; in a new one tostring gives "nil".
    Module("Update", "leftover = 'updater'; return { Start = function() end }");
    Module("Main", "return { Start = function() seen = tostring(leftover) end }");
    startup.StartLuaVM();
    startup.RunStart("Update", *main);
    startup.StartLuaVM();
    startup.RunStart("Main", *main);
    EXPECT_EQ("nil", Global("seen"));
}

} // namespace
