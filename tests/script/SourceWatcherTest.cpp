// Source modules edited under a running VM: each row builds a fresh player, VM and watcher, requires the
// modules, edits their files between frames (or from a script during one) and checks what is bound in
// package.loaded afterwards and what was logged.
#include "script/SourceWatcher.h"
#include "engine/app/Application.h"
#include "engine/app/Settings.h"
#include "engine/core/LogCapture.h"
#include "engine/core/Ref.h"
#include "engine/loop/Player.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "script/LuaManager.h"
#include "shell/AppConst.h"
#include "shell/Managers.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace Engine;
using Game::LuaManager;

namespace {

// One player with a LuaManager on "GameManager" reading DIR/src, and the watcher on its own object.
struct Rig {
    std::filesystem::path src;
    LogCapture log;
    std::unique_ptr<Player> player;
    Ref<LuaManager> manager;

    explicit Rig(const std::filesystem::path& root) : src(root / "src") {
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(src);
        player = std::make_unique<Player>(PlayerOptions{});
        ApplicationConfig config;
        config.dataPath = (root / "data").string();
        config.persistentDataPath = (root / "persistent").string();
        Application::Configure(config);
        Settings::Set("lua.sourceDir", src.string());
        Settings::Set("lua.watch", "true");
        Game::AppConst::LuaBundleMode = false;
        manager = GameObject::Create("GameManager")->AddComponent<LuaManager>();
        Game::Managers::LuaManager = manager;
        GameObject::Create("SourceWatcher")->AddComponent<Game::SourceWatcher>();
        manager->StartLuaVM();
    }
    ~Rig() {
        player.reset();
        Game::Managers::LuaManager = nullptr;
        Settings::Clear();
        Game::AppConst::LuaBundleMode = true;
    }
    void Write(const std::string& file, const std::string& text) const {
        const auto path = src / file;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    void Remove(const std::string& file) const { std::filesystem::remove(src / file); }
    std::string Eval(const std::string& code) const {
        if (!manager || !manager->LuaVM) return "(no VM)";
        lua_State* L = manager->LuaVM->state();
        manager->LuaVM->Run(code, "test", 1);
        std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : luaL_typename(L, -1);
        lua_pop(L, 1);
        return s;
    }
    int Count(const std::string& text) const {
        int n = 0;
        for (const LogCapture::Entry& e : log.entries())
            n += e.message.find(text) != std::string::npos;
        return n;
    }
    // Index of the first log line holding `text`, -1 when none.
    int Line(const std::string& text) const {
        const auto entries = log.entries();
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].message.find(text) != std::string::npos) return static_cast<int>(i);
        return -1;
    }
};

// Writes a file in its first Update.
class WriteInUpdate : public Behaviour {
public:
    std::filesystem::path path;
    std::string text;
    void Update() override {
        if (std::exchange(done, true)) return;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }

private:
    bool done = false;
};

const char* kModuleA = "local M = { v = 1, state = 0 }\nreturn M\n";

struct Case {
    const char* name;
    // Files before the VM requires anything, and the script that requires them.
    std::vector<std::pair<const char*, const char*>> files;
    const char* setup;
    // Runs between the first frames; the watcher looks at the end of the frame after it.
    std::function<void(Rig&)> edit;
    const char* check;               // evaluated after that frame
    const char* expected;            // its result
    std::vector<const char*> logged; // texts that must be logged, in this order (two may share a line)
    int reloads;                     // "reloaded module" lines
};

class SourceWatcherTest : public ::testing::Test {};

TEST_F(SourceWatcherTest, EditedModulesReloadAtTheEndOfTheFrame) {
    const Case cases[] = {
        {"an edit reloads, OnReload gets the new table as self and the old one",
         {{"a.lua", kModuleA}},
         "A = require('a'); A.state = 41",
         [](Rig& r) {
             r.Write("a.lua", "local M = { v = 2 }\n"
                              "function M:OnReload(old, name)\n"
                              "  self.state = old.state + 1; self.oldV = old.v; self.name = name\n"
                              "  self.bound = package.loaded.a == self\n"
                              "end\nreturn M\n");
         },
         "local m = require('a'); return table.concat({m.v, m.state, m.oldV, m.name, tostring(m.bound), "
         "tostring(m ~= A), A.v}, ',')",
         "2,42,1,a,true,true,1",
         {"SourceWatcher: reloaded module 'a' from "},
         1},
        {"a same-size edit within one clock tick reloads (the content hash tells it)",
         {{"a.lua", "return { v = 1 }"}},
         "require('a')",
         [](Rig& r) {
             // As a file system with a coarse clock would stamp it: the time stays, the size too.
             const auto stamp = std::filesystem::last_write_time(r.src / "a.lua");
             r.Write("a.lua", "return { v = 2 }");
             std::filesystem::last_write_time(r.src / "a.lua", stamp);
         },
         "return require('a').v",
         "2",
         {"reloaded module 'a'"},
         1},
        {"a compile error keeps the old module and names file and line",
         {{"lib/util.lua", kModuleA}},
         "U = require('lib.util')",
         [](Rig& r) { r.Write("lib/util.lua", "return {\n  v = = 2 }\n"); },
         "return tostring(require('lib.util') == U) .. ',' .. U.v",
         "true,1",
         {"SourceWatcher: reloading module 'lib.util' (", "lib/util.lua:2: unexpected symbol near '='"},
         0},
        {"an error at the top level keeps the old module and names file and line",
         {{"a.lua", kModuleA}},
         "A = require('a')",
         [](Rig& r) { r.Write("a.lua", "package.loaded.a = 'half'\nerror('boom')\n"); },
         "return tostring(require('a') == A)",
         "true",
         {"a.lua:2: boom"},
         0},
        {"a module whose first run failed loads once its file is fixed; OnReload gets no old table",
         {{"a.lua", "error('first')"}},
         "First = select(2, pcall(require, 'a'))",
         [](Rig& r) {
             r.Write("a.lua",
                     "local M = { v = 2 }\nfunction M:OnReload(old) M.old = tostring(old) end\nreturn M\n");
         },
         "return tostring(First:find('a.lua:1: first') ~= nil) .. ',' .. require('a').v .. ',' .. "
         "require('a').old",
         "true,2,nil",
         {"reloaded module 'a'"},
         1},
        {"a module the scripts dropped from package.loaded is left to their next require",
         {{"a.lua", kModuleA}},
         "require('a'); package.loaded.a = nil",
         [](Rig& r) { r.Write("a.lua", "return { v = 2 }"); },
         "return tostring(package.loaded.a) .. ',' .. require('a').v",
         "nil,2",
         {},
         0},
        {"OnReload raising keeps the old module bound",
         {{"a.lua", kModuleA}},
         "A = require('a')",
         [](Rig& r) {
             r.Write("a.lua", "local M = { v = 2 }\nfunction M:OnReload(old)\n  error('no migration')\nend\n"
                              "return M\n");
         },
         "return tostring(require('a') == A)",
         "true",
         {"SourceWatcher: OnReload of module 'a' (", "a.lua:3: no migration"},
         0},
        {"an unchanged file does not reload, nor one saved again with the same bytes",
         {{"a.lua", "Runs = (Runs or 0) + 1\nreturn { v = 1 }\n"}},
         "A = require('a')",
         [](Rig& r) {
             r.player->RunFrames(3);
             r.Write("a.lua", "Runs = (Runs or 0) + 1\nreturn { v = 1 }\n");
         },
         "return tostring(require('a') == A) .. ',' .. Runs",
         "true,1",
         {},
         0},
        {"two modules changed in one frame both reload, in the order they were required",
         {{"a.lua", kModuleA}, {"b.lua", "return { v = 1 }"}},
         "require('b'); require('a')",
         [](Rig& r) {
             r.Write("a.lua", "return { v = 2 }");
             r.Write("b.lua", "return { v = 3 }");
         },
         "return require('a').v .. ',' .. require('b').v",
         "2,3",
         {"reloaded module 'b'", "reloaded module 'a'"},
         2},
        {"a deleted file is a warning and the loaded module stays",
         {{"a.lua", kModuleA}},
         "A = require('a')",
         [](Rig& r) { r.Remove("a.lua"); },
         "return tostring(require('a') == A)",
         "true",
         {"SourceWatcher: module 'a': ", "a.lua was deleted or emptied; the loaded module stays"},
         0},
        {"a file written during a frame's Update reloads at the end of that frame",
         {{"a.lua", kModuleA}},
         "A = require('a')",
         [](Rig& r) {
             auto* writer = GameObject::Create("Writer")->AddComponent<WriteInUpdate>();
             writer->path = r.src / "a.lua";
             writer->text = "return { v = 5 }";
         },
         "return require('a').v",
         "5",
         {"reloaded module 'a'"},
         1},
        {"OnReload may require a new module, which is watched from then on",
         {{"a.lua", kModuleA}, {"c.lua", "return { v = 1 }"}},
         "require('a')",
         [](Rig& r) {
             r.Write("a.lua",
                     "local M = { v = 2 }\nfunction M:OnReload() M.c = require('c') end\nreturn M\n");
             r.player->RunFrame();
             r.Write("c.lua", "return { v = 9 }");
         },
         "return require('a').c.v .. ',' .. require('c').v",
         "1,9",
         {"reloaded module 'a'", "reloaded module 'c'"},
         2},
        {"OnReload asking for a new VM gets it at the end of the next frame, the reloads go on",
         {{"a.lua", kModuleA}, {"b.lua", "return { v = 1 }"}},
         "require('a'); require('b')",
         [](Rig& r) {
             r.Write("a.lua",
                     "local M = {}\nfunction M:OnReload() Managers.LuaManager:StartLuaVM() end\nreturn M\n");
             r.Write("b.lua", "return { v = 2 }");
             r.player->RunFrame();
         },
         "return tostring(package.loaded.a) .. ',' .. tostring(package.loaded.b)",
         "nil,nil",
         {"reloaded module 'a'", "reloaded module 'b'"},
         2},
        {"OnReload destroying the script manager ends that frame's reloads",
         {{"a.lua", kModuleA}, {"b.lua", "return { v = 1 }"}},
         "require('a'); require('b')",
         [](Rig& r) {
             r.Write("a.lua", "local M = {}\nfunction M:OnReload()\n"
                              "  Object.DestroyImmediate(Managers.LuaManager.gameObject)\nend\nreturn M\n");
             r.Write("b.lua", "return { v = 2 }");
         },
         nullptr,
         nullptr,
         {"~LuaManager was destroyed", "reloaded module 'a'"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(UniqueTempDir("sourcewatcher"));
        for (const auto& [file, text] : c.files)
            rig.Write(file, text);
        rig.Eval(std::string(c.setup) + "; return 'ok'");
        rig.player->RunFrame();
        c.edit(rig);
        rig.player->RunFrame();
        if (c.check) {
            EXPECT_EQ(rig.Eval(c.check), c.expected);
        }
        int last = -1;
        for (const char* line : c.logged) {
            const int at = rig.Line(line);
            EXPECT_TRUE(at >= 0 && at >= last) << "missing or out of order: " << line;
            last = std::max(last, at);
        }
        EXPECT_EQ(rig.Count("reloaded module"), c.reloads);
        // Later frames find nothing new: each change is handled once.
        rig.player->RunFrames(3);
        EXPECT_EQ(rig.Count("reloaded module"), c.reloads);
    }
}

} // namespace
