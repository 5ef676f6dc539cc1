// A Lua error raised inside host code reaches the script's pcall even through host handlers that catch
// everything (LuaJIT unwinds with a foreign exception, which such a handler must let through).
#include "LuaFixture.h"

#include "engine/core/LogCapture.h"
#include "engine/lua/LuaEntry.h"
#include "engine/ui/EventTrigger.h"

#include <gtest/gtest.h>

#include <string>

using namespace Engine;

namespace {

lua_State* g_state = nullptr;
UIEvent<>* g_event = nullptr;

int FireEvent(lua_State*) {
    g_event->Invoke();
    return 0;
}

class UnwindTest : public LuaFixture {};

TEST_F(UnwindTest, ALuaErrorRaisedUnderAListenerReachesThePcall) {
    UIEvent<> event;
    g_event = &event;
    g_state = L();
    int after = 0;
    event.AddListener([] { luaL_error(g_state, "raised under a listener"); });
    event.AddListener([&after] { ++after; });
    lua_pushcfunction(L(), &Lua::Entry<FireEvent>);
    lua_setglobal(L(), "fire");
    LogCapture log;
    EXPECT_EQ(String("local ok, e = pcall(fire) return tostring(ok) .. ' ' .. e"),
              "false raised under a listener");
    EXPECT_FALSE(log.Contains("unknown error")) << "the listener's catch-all swallowed the Lua error";
    EXPECT_EQ(after, 0) << "the error ends the invocation";
    // The VM goes on working.
    EXPECT_EQ(String("return tostring(1 + 1)"), "2");
    g_event = nullptr;
}

} // namespace
