// A shot as a script drives it: the handler from Lua, the hit list lent for the call only, and handlers
// that destroy the shot, its holder or its firer (or fire it again) and then read the list.
#include "BulletTestFixture.h"

#include "engine/core/LogCapture.h"
#include "engine/lua/LuaVM.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>

using Engine::GameObject;
using Engine::Vector3;
using Game::Bullet;

namespace {

// Runs shots whose handler is a Lua function and reads the outcome back from Lua globals. Every
// scene has its own VM, created after the player has started and dropped before the player stops
// or restarts, so script values that refer to engine objects go before the scene does. Scripts
// find the shot, muzzles and vehicle by object name, which ties the names in the chunks to those
// used in the C++ set-up. One test covers an ordinary call, the other a table of actions taken
// inside the handler.
class BulletScriptTest : public BulletFixture {
protected:
    void SetUp() override {
        BulletFixture::SetUp();
        vm = std::make_unique<Engine::Lua::VM>();
    }
    void TearDown() override {
        vm.reset();
        BulletFixture::TearDown();
    }
    // Hides the base's Fresh, which is not virtual. A call through the base class would restart
    // the player and keep the old VM with its globals.
    void Fresh() {
        vm.reset();
        BulletFixture::Fresh();
        vm = std::make_unique<Engine::Lua::VM>();
    }
    std::string String(const std::string& code) {
        vm->Run(code, "test", 1);
        lua_State* L = vm->state();
        // The text is copied before the pop, because Lua guarantees the pointer only while the
        // value is on the stack. Numbers pass lua_isstring but booleans do not, which is why
        // chunks wrap those in tostring.
        std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<not a string>";
        lua_pop(L, 1);
        return s;
    }

    std::unique_ptr<Engine::Lua::VM> vm;
};

TEST_F(BulletScriptTest, AScriptFiresTheShotAndReadsTheSortedHitsDuringTheCallOnly) {
    // The farther plate is created first, so "a,b" below can only come from sorting by distance.
    Plate("b", 1.8f);
    Plate("a", 1.6f);
    Muzzle();
    Bullet* shot = Shot();
    // At a speed of 100 with no barrel, the first step casts 2 m and reaches both plates. The
    // script keeps the list in a global to try it after the call, and attempts a write inside
    // pcall so that the error does not end the handler.
    vm->Run("shot = GameObject.Find('shot'):GetComponent(Bullet) "
            "shot:Set(nil, 3, 0, -1, 100, 0, GameObject.Find('muzzle').transform, Vector3(0, 0, 0)) "
            "shot:EnableTrail() shot:SetParticleSystem(true) "
            "shot.Callback = function(hits, count) "
            "  seen = count .. ':' .. hits[0].collider.name .. ',' .. hits[count - 1].collider.name "
            "  kept = hits "
            "  writeError = select(2, pcall(function() hits[0] = hits[1] end)) "
            "end",
            "test");
    EXPECT_EQ(shot->BulletId, 3);
    player->RunFrames(1);
    EXPECT_EQ(String("return seen"), "2:a,b");
    // The read happens after the step, so the list has to refuse it even though the shot itself is
    // still alive.
    EXPECT_NE(String("return select(2, pcall(function() return kept[0] end))").find("no longer valid"),
              std::string::npos);
    EXPECT_NE(String("return writeError").find("read-only"), std::string::npos);
    EXPECT_FALSE(shot->Hit) << "a handler returning nothing lets the shot fly on";

    // Of the fields, the scripts see the handler only.
    EXPECT_EQ(
        String("local ok, v = pcall(function() return shot.Timer end) return tostring(not ok or v == nil)"),
        "true");
    EXPECT_EQ(String("return type(shot.Callback)"), "function");
    vm->Run("shot.Callback = nil", "test");
    EXPECT_FALSE(shot->Callback) << "nil takes the handler away";
}

// Where the handler ran from, and what it did before reading its list.
enum class Hook { FixedStep, ScriptCheckHit };
enum class Act {
    DestroyShot,
    DestroyShotObject,
    DestroyHolder,
    DestroyFirer,
    DestroyLater,
    FireAgain,
    Deactivate,
    Raise
};

// Each row's Lua text is spliced into the handler between storing the list and reading its first
// hit, so the action takes effect while the hit test is still running. Eight actions under two
// hooks give sixteen scenes, each checked for what the read returned, for the list's end after the
// call and for the state of the shot.
TEST_F(BulletScriptTest, AHandlerThatDestroysOrRefiresTheShotThenReadsItsListGetsAnErrorNotFreedMemory) {
    const struct {
        const char* name;
        Act act;
        const char* lua;
        bool listGone; // the read after the action fails: the list's owner is gone
    } acts[] = {
        {"destroys the shot", Act::DestroyShot, "GameObject.DestroyImmediate(shot)", true},
        {"destroys the shot's object", Act::DestroyShotObject, "GameObject.DestroyImmediate(shot.gameObject)",
         true},
        {"destroys the vehicle carrying the shot", Act::DestroyHolder,
         "GameObject.DestroyImmediate(tank.gameObject)", true},
        {"destroys the firing vehicle", Act::DestroyFirer, "GameObject.DestroyImmediate(tank.gameObject)",
         false},
        {"destroys the shot at the frame's end", Act::DestroyLater, "GameObject.Destroy(shot.gameObject)",
         false},
        {"fires the shot again", Act::FireAgain,
         "shot:Set(tank, 2, 0, -1, 50, 0, GameObject.Find('muzzle2').transform, Vector3(0, 0, 0))", false},
        {"deactivates the shot", Act::Deactivate, "shot.gameObject:SetActive(false)", false},
        {"raises an error", Act::Raise, "error('handler failed')", false},
    };
    for (const Hook hook : {Hook::FixedStep, Hook::ScriptCheckHit}) {
        for (const auto& row : acts) {
            SCOPED_TRACE(std::string(hook == Hook::FixedStep ? "fixed step, " : "script's CheckHit, ") +
                         row.name);
            Fresh();
            // Created after Fresh and once per row, so a message logged by an earlier row cannot
            // satisfy the check below.
            Engine::LogCapture log;
            Engine::BoxCollider* target = Plate("target", 1.5f);
            Game::TankUnit* tank = Vehicle();
            tank->transform()->SetPosition(Vector3(-10.0f, 0.0f, 0.0f));
            Muzzle();
            // Renamed so that looking up 'muzzle' in the script finds only the first one; this one
            // is the start of the second flight.
            Muzzle(Vector3(40.0f, 0.0f, 0.0f))->gameObject()->SetName("muzzle2");
            Bullet* shot = Shot();
            // As a child of the vehicle, the shot is destroyed along with it. In the DestroyFirer
            // row it stays a separate object and outlives its firer.
            if (row.act == Act::DestroyHolder) shot->transform()->SetParent(tank->transform(), true);
            // The firer destroyed is also what was hit: its record reads as having no collider.
            if (row.act == Act::DestroyFirer) target->transform()->SetParent(tank->transform(), true);
            // The references read as null once their object is destroyed, so they can be tested
            // afterwards where the raw pointers could not.
            Engine::Ref<Bullet> ref(shot);
            Engine::Ref<Game::TankUnit> tankRef(tank);
            // The global after starts as 'not read', so an action that raises before the read can
            // be told from a read that failed. The handler ends with true, so a shot that survives
            // should normally be frozen.
            vm->Run("shot = GameObject.Find('shot'):GetComponent(Bullet) "
                    "tank = GameObject.Find('tank'):GetComponent(TankUnit) "
                    "shot:Set(tank, 1, 0, -1, 50, 0, GameObject.Find('muzzle').transform, Vector3(0, 0, 0)) "
                    "calls = 0 after = 'not read' "
                    "shot.Callback = function(hits, count) calls = calls + 1 kept = hits " +
                        std::string(row.lua) +
                        " local ok, r = pcall(function() "
                        "    return string.format('read %.2f %s', hits[0].distance, hits[0].collider and "
                        "hits[0].collider.name or 'nil') end) "
                        "  after = ok and r or tostring(r) "
                        "  return true "
                        "end",
                    "test");
            // One step flies 1 m; the second would reach the plate's face at 1.45 m.
            player->RunFrames(1);
            ASSERT_EQ(String("return tostring(calls)"), "0");
            if (hook == Hook::FixedStep) {
                player->RunFrames(1);
            } else {
                // The shot is at 1 m, so this direct call tests the same stretch as the second
                // step would, and the distances match in both hooks. An error from the handler
                // comes back through pcall here, while in the fixed step it is looked for in the
                // log.
                vm->Run("checkError = select(2, pcall(function() shot:CheckHit() end))", "test");
                if (row.act == Act::Raise) {
                    EXPECT_NE(String("return tostring(checkError)").find("handler failed"),
                              std::string::npos);
                }
            }
            EXPECT_EQ(String("return tostring(calls)"), "1");
            const std::string after = String("return after");
            if (row.act == Act::Raise) {
                EXPECT_EQ(after, "not read");
            } else if (row.listGone) {
                EXPECT_NE(after.find("no longer valid"), std::string::npos) << after;
                EXPECT_NE(after.find("Bullet was destroyed"), std::string::npos) << after;
            } else {
                // The second step starts at 1 m and the face is at 1.45 m, hence 0.45. When the
                // firer goes, the plate goes with it as its child, but the list belongs to the
                // shot, so the distance can still be read.
                EXPECT_EQ(after, row.act == Act::DestroyFirer ? "read 0.45 nil" : "read 0.45 target");
            }
            // However the call ended, the list does not outlive it.
            EXPECT_NE(
                String("return select(2, pcall(function() return kept[0] end))").find("no longer valid"),
                std::string::npos);

            switch (row.act) {
            case Act::DestroyShot:
            case Act::DestroyShotObject:
            case Act::DestroyHolder:
                EXPECT_EQ(ref, nullptr);
                break;
            case Act::DestroyFirer:
                EXPECT_EQ(tankRef, nullptr);
                ASSERT_NE(ref, nullptr);
                // The answer still counts although the vehicle that fired is gone.
                EXPECT_TRUE(ref->Hit);
                EXPECT_EQ(ref->Tank, nullptr) << "the firer reads as absent";
                break;
            case Act::DestroyLater:
                // Gone at the end of the frame: the one that ran the step, or the next.
                if (hook == Hook::ScriptCheckHit) {
                    ASSERT_NE(ref, nullptr);
                    EXPECT_TRUE(ref->Hit);
                    player->RunFrames(1);
                }
                EXPECT_EQ(ref, nullptr);
                break;
            case Act::FireAgain:
                ASSERT_NE(ref, nullptr);
                EXPECT_FALSE(ref->Hit) << "the answer was about the old flight";
                EXPECT_EQ(ref->BulletId, 2);
                // The shot has to be at the second muzzle, where the handler's Set put it.
                EXPECT_NEAR(ref->transform()->position().x, 40.0f, 1e-4f);
                break;
            case Act::Deactivate:
                ASSERT_NE(ref, nullptr);
                // Deactivating the shot inside the handler does not cancel the answer.
                EXPECT_TRUE(ref->Hit);
                break;
            case Act::Raise:
                ASSERT_NE(ref, nullptr);
                // The error came before the handler's return, so there was no answer to stop the
                // shot.
                EXPECT_FALSE(ref->Hit);
                if (hook == Hook::FixedStep) {
                    EXPECT_TRUE(log.Contains("handler failed"));
                }
                player->RunFrames(1);
                // A second call is possible only if the shot is still at 1 m, which means the
                // error ended the step before the motion. From 2 m the plate would already lie
                // behind it.
                EXPECT_EQ(String("return tostring(calls)"), "2") << "the next step runs normally";
                break;
            }
            player->RunFrames(2); // nothing left behind trips later steps
        }
    }
}

} // namespace
