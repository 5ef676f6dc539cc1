// Shots in flight allocate nothing per fixed step, with a host handler or a script one reading the hits.
#include "BulletTestFixture.h"
#include "HeapCount.h"

#include "engine/lua/LuaVM.h"

#include <gtest/gtest.h>

#include <lua.hpp>

using Engine::Vector3;
using Game::Bullet;

namespace {

class BulletAllocationTest : public BulletFixture {};

TEST_F(BulletAllocationTest, FixedStepsOfShotsWithHandlersAllocateNothing) {
    Engine::Lua::VM vm;
    // Rows of plates that each shot crosses every few steps, so the handlers run often.
    for (int i = 1; i <= 40; ++i)
        Plate("plate" + std::to_string(i), 1.5f * static_cast<float>(i));
    vm.Run("seen = 0 calls = 0 "
           "handler = function(hits, count) "
           "  seen = seen + count calls = calls + 1 "
           "  return false "
           "end",
           "test");
    std::vector<Bullet*> shots;
    int hostSeen = 0;
    for (int i = 0; i < 50; ++i) {
        Bullet* shot = Shot("shot" + std::to_string(i));
        if (i % 2 == 0) {
            shot->Callback = [&hostSeen](Hits hits, std::int32_t count) {
                hostSeen += count + ((*hits)[0].collider() ? 0 : 1);
                return false;
            };
        } else {
            vm.Run("shot = GameObject.Find('shot" + std::to_string(i) +
                       "'):GetComponent(Bullet) shot.Callback = handler",
                   "test");
        }
        shots.push_back(shot);
        Fire(shot, Muzzle(Vector3(0.04f * static_cast<float>(i), 0.0f, 0.0f)), 25.0f, 2.0f);
    }
    player->RunFrames(5); // warm-up: the physics caches and the script's globals are made
    const int hostBefore = hostSeen;
    lua_State* L = vm.state();
    const auto global = [L](const char* name) {
        lua_getglobal(L, name);
        const double value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return value;
    };
    const double callsBefore = global("calls");

    // The Lua heap is measured with its collector held, so nothing made is hidden by a collection.
    lua_gc(L, LUA_GCSTOP, 0);
    const int luaBefore = lua_gc(L, LUA_GCCOUNT, 0) * 1024 + lua_gc(L, LUA_GCCOUNTB, 0);
    const long long before = HeapAllocations();
    player->RunFrames(50);
    const long long allocations = HeapAllocations() - before;
    const int luaGrowth = lua_gc(L, LUA_GCCOUNT, 0) * 1024 + lua_gc(L, LUA_GCCOUNTB, 0) - luaBefore;
    lua_gc(L, LUA_GCRESTART, 0);
    EXPECT_EQ(allocations, 0) << "allocations in 50 fixed steps of 50 shots";

    const double scriptCalls = global("calls") - callsBefore;
    ASSERT_GT(scriptCalls, 500) << "the script handlers ran";
    // Each call lends the buffer through one small view the binding makes; a copy of the 20 records
    // would cost more than the records themselves.
    const double perCall = luaGrowth / scriptCalls;
    EXPECT_LT(perCall, static_cast<double>(sizeof(Engine::RaycastHit) * Game::BulletBase::HIT_BUFFER_SIZE))
        << "Lua heap bytes per handler call: " << perCall;
    EXPECT_GT(hostSeen, hostBefore) << "the host handlers ran";
    EXPECT_NEAR(shots[0]->Timer, 55 * STEP, 1e-3f);
}

} // namespace
