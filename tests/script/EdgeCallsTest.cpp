// Calls a careless script makes with extreme arguments: each ends in a plain result or in a Lua error that
// names what refused, and leaves the engine in a state the next frame runs with.
#include "engine/app/Screen.h"
#include "engine/loop/Player.h"
#include "engine/lua/LuaVM.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

using namespace Engine;

namespace {

TEST(EdgeCalls, ExtremeArgumentsEndInAResultOrANamedError) {
    struct Case {
        const char* name;
        const char* code;   // returns the result, or raises
        const char* result; // the result as text, or null when the call must fail
        const char* error;  // a part of the error message
    };
    const Case cases[] = {
        {"camera on a screen at the int limit",
         "Screen.SetResolution(2147483647, 2147483647)\n"
         "local c = GameObject('c'):AddComponent(Camera)\n"
         "return c.pixelWidth .. 'x' .. c.pixelHeight",
         "2147483647x2147483647", nullptr},
        {"infinite fixed step", "Time.fixedDeltaTime = math.huge", nullptr,
         "fixedDeltaTime must be finite, got inf"},
        {"infinite maximum delta", "Time.maximumDeltaTime = math.huge", nullptr,
         "maximumDeltaTime must be finite, got inf"},
        {"infinite time scale", "Time.timeScale = math.huge", nullptr, "timeScale must be finite, got inf"},
    };
    const int width = Screen::width(), height = Screen::height();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            Player player;
            Lua::VM vm;
            std::string result, error;
            try {
                vm.Run(c.code, "case", 1);
                result = lua_isstring(vm.state(), -1) ? lua_tostring(vm.state(), -1) : "";
                lua_pop(vm.state(), 1);
            } catch (const Lua::ScriptError& e) {
                error = e.message();
            }
            if (c.result) {
                EXPECT_EQ(result, c.result);
                EXPECT_EQ(error, "");
            } else {
                EXPECT_NE(error.find(c.error), std::string::npos) << error;
            }
            player.RunFrame();
        }
        Screen::SetResolution(width, height);
    }
}

} // namespace
