// tankclient --lua-source DIR --watch: a script edits its own module under the running client, frame by
// frame (--frames bounds the run), and the log shows each reload where the frames put it.
#include "support/ClientRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Frame 2 rewrites game/mod.lua with an OnReload, frame 3 reads it back, frame 4 breaks it, frame 5 reads
// the module again and quits.
const char* kMain = R"(local dir = arg[1]
local mod = require("game.mod")
mod.hits = 5
local frames = 0
local function write(text)
    local f = assert(io.open(dir .. "/game/mod.lua", "w"))
    f:write(text)
    f:close()
end
Managers.BehaviorCallback = {
    Update = function(self, dt)
        frames = frames + 1
        local m = require("game.mod")
        if frames == 2 then
            write("local M = { v = 2 }\nfunction M:OnReload(old, name) self.hits = old.hits + 1; print('OnReload', name) end\nreturn M\n")
            print("frame 2 wrote")
        elseif frames == 3 then
            print("frame 3 sees", m.v, m.hits)
            write("return {\n  v = = 3 }\n")
        elseif frames == 4 then
            print("frame 4 sees", m.v, m.hits)
            Application.Quit(0)
        end
    end,
    FixedUpdate = function(self, dt) end,
    LateUpdate = function(self) end,
    OnEscape = function(self) end,
}
)";

std::size_t At(const std::string& output, const std::string& text) {
    return output.find(text);
}

TEST(TankclientWatch, AModuleEditedByTheRunningScriptReloadsAtTheEndOfThatFrame) {
    const fs::path dir = UniqueTempDir("tankclient-watch");
    fs::remove_all(dir);
    Write(dir / "main.lua", kMain);
    Write(dir / "game/mod.lua", "local M = { v = 1 }\nreturn M\n");
    const ClientRun run = RunClient(TANKCLIENT_PROGRAM,
                                    {"--lua-source", dir.string(), "--watch", "--frames", "30", "--exec",
                                     (dir / "main.lua").string(), dir.string()},
                                    "tankclient-watch-run");
    fs::remove_all(dir);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string& out = run.output;
    const std::size_t wrote = At(out, "frame 2 wrote");
    const std::size_t onReload = At(out, "OnReload\tgame.mod");
    const std::size_t reloaded = At(out, "SourceWatcher: reloaded module 'game.mod' from ");
    const std::size_t sees = At(out, "frame 3 sees\t2\t6");
    const std::size_t broken = At(out, "SourceWatcher: reloading module 'game.mod' (");
    const std::size_t line = At(out, "game/mod.lua:2: unexpected symbol near '='");
    const std::size_t kept = At(out, "frame 4 sees\t2\t6");
    for (std::size_t at : {wrote, onReload, reloaded, sees, broken, line, kept})
        EXPECT_NE(at, std::string::npos) << out;
    EXPECT_LT(wrote, onReload) << out;
    EXPECT_LT(onReload, reloaded) << out;
    EXPECT_LT(reloaded, sees) << "reloaded before the next frame" << out;
    EXPECT_LT(sees, broken) << out;
    EXPECT_LT(broken, kept) << out;
}

TEST(TankclientWatch, WatchWithoutASourceFolderIsRefused) {
    const ClientRun run =
        RunClient(TANKCLIENT_PROGRAM, {"--watch", "--frames", "1"}, "tankclient-watch-refused");
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("--watch requires --lua-source"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Main:"), std::string::npos) << "refused before the boot" << run.output;
}

} // namespace
