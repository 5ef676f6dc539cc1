// Shots in flight allocate nothing per fixed step, with a host handler or a script one reading the hits.
#include "BulletTestFixture.h"
#include "HeapCount.h"

#include "engine/lua/LuaVM.h"
#include "engine/render/ParticleSystem.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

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

// A pooled shot retired and fired again: its object deactivated and reactivated, its effects (a system
// with a child system below it) played and stopped, all without touching the heap once warmed up.
TEST_F(BulletAllocationTest, ReusingAPooledShotWithEffectsAllocatesNothing) {
    auto* object = Engine::GameObject::Create("pooled");
    object->AddComponent<Engine::ParticleSystem>();
    for (int i = 0; i < 3; ++i) {
        auto* child = Engine::GameObject::Create("part" + std::to_string(i));
        child->transform()->SetParent(object->transform());
        child->AddComponent<Engine::ParticleSystem>();
    }
    auto* shot = object->AddComponent<Bullet>();
    shot->Init();
    ASSERT_FALSE(shot->PaticleSystems.empty()) << "the shot found its effects";
    const auto cycle = [&] {
        shot->SetParticleSystem(false);
        object->SetActive(false);
        object->SetActive(true);
        shot->SetParticleSystem(true);
        player->RunFrames(1); // as in a battle, where shots come and go across frames
    };
    for (int i = 0; i < 8; ++i)
        cycle(); // warm-up: the walks' buffers and the frame's queues reach their size
    long long counts[3] = {};
    for (long long& count : counts) {
        const long long before = HeapAllocations();
        cycle();
        count = HeapAllocations() - before;
    }
    EXPECT_EQ(counts[0] + counts[1] + counts[2], 0)
        << "allocations per retire-and-fire cycle: " << counts[0] << ", " << counts[1] << ", " << counts[2];
    EXPECT_TRUE(object->activeInHierarchy());
    EXPECT_TRUE(shot->PaticleSystems.front()->isPlaying());
}

} // namespace
