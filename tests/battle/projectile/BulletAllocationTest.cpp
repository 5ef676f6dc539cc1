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
    vm.Run("seen = 0 "
           "handler = function(hits, count) "
           "  for i = 0, count - 1 do if hits[i].distance >= 0 then seen = seen + 1 end end "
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
            Engine::Ref<Bullet> ref(shot);
            vm.Run("shot = GameObject.Find('shot" + std::to_string(i) +
                       "'):GetComponent(Bullet) shot.Callback = handler",
                   "test");
        }
        shots.push_back(shot);
        Fire(shot, Muzzle(Vector3(0.04f * static_cast<float>(i), 0.0f, 0.0f)), 25.0f, 2.0f);
    }
    player->RunFrames(5); // warm-up: the script views and the physics caches are made
    const int hostBefore = hostSeen;
    lua_State* L = vm.state();
    lua_getglobal(L, "seen");
    const lua_Number scriptBefore = lua_tonumber(L, -1);
    lua_pop(L, 1);

    const long long before = HeapAllocations();
    player->RunFrames(50);
    const long long allocations = HeapAllocations() - before;
    EXPECT_EQ(allocations, 0) << "allocations in 50 fixed steps of 50 shots";

    lua_getglobal(L, "seen");
    EXPECT_GT(lua_tonumber(L, -1), scriptBefore) << "the script handlers ran";
    lua_pop(L, 1);
    EXPECT_GT(hostSeen, hostBefore) << "the host handlers ran";
    EXPECT_NEAR(shots[0]->Timer, 55 * STEP, 1e-3f);
}

} // namespace
