#include "engine/core/LogCapture.h"
#include "engine/lua/LuaFixture.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/ShapeColliders.h"
#include "engine/reflect/Declare.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/scene/GameObject.h"
#include "script/Callbacks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Engine;

namespace {

// Holds a HandleCollide a script assigns, as a projectile would.
struct CollideProbe {
    // Static, so a script can assign it as CollideProbe.handler without an instance, and C++ can
    // call it from the test body.
    static inline Game::HandleCollide handler;
};

ENGINE_DECLARE(CollideProbe) {
    Reflect::Static<CollideProbe>("Test.CollideProbe").StaticField<&CollideProbe::handler>("handler");
}

// Passes its object's contact events on to a callback, as a vehicle does with its body's.
struct Forwarder : Component {
    // Must be set before the first contact event, since the forwarding methods call through it
    // directly. The shared pointer keeps the adapter alive as long as this component.
    std::shared_ptr<Game::ICollisionCallback> callback;
    void OnCollisionEnter(const Collision& c) override { callback->OnCollisionEnter(c); }
    void OnCollisionStay(const Collision& c) override { callback->OnCollisionStay(c); }
    void OnCollisionExit(const Collision& c) override { callback->OnCollisionExit(c); }
    void OnTriggerEnter(Collider* c) override { callback->OnTriggerEnter(c); }
    void OnTriggerStay(Collider* c) override { callback->OnTriggerStay(c); }
    void OnTriggerExit(Collider* c) override { callback->OnTriggerExit(c); }
};

// A static ground box with its top at y = 0 and a 1 m crate whose centre is at y = 5.
class PhysicsExportsTest : public LuaFixture {
protected:
    void SetUp() override {
        LuaFixture::SetUp();
        // The 20 m sides reach 10 m from the origin, so the test line at x = 30 passes the ground
        // by.
        ground = Box("Ground", Vector3(0, -0.5f, 0), Vector3(20, 1, 20));
        crate = Box("Crate", Vector3(0, 5, 0), Vector3(1, 1, 1));
    }
    void TearDown() override {
        // Emptied before the base teardown, so that no script function stays in the static once
        // this test's Lua state is done with.
        CollideProbe::handler = nullptr;
        LuaFixture::TearDown();
    }
    // Adds a collider but no Rigidbody, so the object stays where it is put until a test gives it
    // a body.
    static GameObject* Box(const std::string& name, const Vector3& position, const Vector3& size,
                           bool trigger = false) {
        GameObject* go = GameObject::Create(name);
        go->transform()->SetPosition(position);
        auto* box = go->AddComponent<BoxCollider>();
        box->SetSize(size);
        box->SetIsTrigger(trigger);
        return go;
    }
    // Wraps a global Lua table as a C++ callback, using the type found by its registered name.
    // static_pointer_cast makes no run-time check, so the name looked up and the type cast to must
    // stay a matching pair. The table has to exist before the call.
    std::shared_ptr<Game::ICollisionCallback> Adapt(const char* global) {
        const Reflect::TypeInfo* type = Reflect::Registry::Find("Game.ICollisionCallback");
        EXPECT_NE(type, nullptr);
        return std::static_pointer_cast<Game::ICollisionCallback>(type->adaptTable(vm->GlobalTable(global)));
    }

    GameObject* ground = nullptr;
    GameObject* crate = nullptr;
};

TEST_F(PhysicsExportsTest, GameUtilHitHelpersWorkFromAScript) {
    Run("down = Ray(Vector3(0, 10, 0), Vector3.down) "
        "hits = GameUtil.CreateRaycastHitArr(20) count = Physics.RaycastNonAlloc(down, hits, 100, -1)");
    struct Case {
        const char* code;
        const char* expected;
    };
    const Case cases[] = {
        {"local b = GameUtil.CreateRaycastHitArr(20) return #b .. ' ' .. tostring(b[19].collider)", "20 nil"},
        {"return tostring(GameUtil.CreateRaycastHit().collider)", "nil"},
        {"return count .. ' ' .. hits[0].collider.name .. ' ' .. hits[1].collider.name", "2 Crate Ground"},
        {"local h = GameUtil.Linecast(Vector3(0, 10, 0), Vector3(0, -10, 0), -1, "
         "QueryTriggerInteraction.Ignore) "
         "return h.collider.name .. string.format(' %.2f', h.distance)",
         "Crate 4.50"},
        {"local h = GameUtil.Linecast(Vector3(30, 10, 0), Vector3(30, -10, 0), -1, "
         "QueryTriggerInteraction.Ignore) "
         "return tostring(h.collider)",
         "nil"},
        {"local ok, h = GameUtil.GetNearestHitInfo(hits, 'Crate', count) "
         "return tostring(ok) .. ' ' .. h.collider.name .. string.format(' %.2f', h.distance)",
         "true Ground 10.00"},
        // Only the first hitCount records count; a Lua sequence serves as the buffer too.
        {"local ok, h = GameUtil.GetNearestHitInfo(hits, 'Crate', 1) return tostring(ok) .. ' ' .. "
         "tostring(h.collider)",
         "false nil"},
        {"local ok, h = GameUtil.GetNearestHitInfo({hits[1], hits[0]}, '', 2) return h.collider.name",
         "Crate"},
        {"local h = GameUtil.CreateNavMeshHit() return tostring(h.hit) .. ' ' .. tostring(h.distance)",
         "false inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(String(c.code), c.expected);
    }
    EXPECT_NE(Error("GameUtil.CreateRaycastHitArr(-1)")
                  .find("GameUtil.CreateRaycastHitArr: count must not be negative, got -1"),
              std::string::npos);
}

TEST_F(PhysicsExportsTest, AScriptTableReceivesABodysContactEvents) {
    // The zone spans y = 2 to 3. The falling crate is 1 m high, so it has left the zone when its
    // bottom is at 1, before it reaches the ground; hence the trigger exit comes before the ground
    // enter.
    Box("Zone", Vector3(0, 2.5f, 0), Vector3(4, 1, 4), true);
    crate->AddComponent<Rigidbody>()->SetMass(10);
    // No OnTriggerStay: each call of it is an error the loop logs, and the other events still arrive.
    Run(R"(
        events = {}
        local function note(text) if events[#events] ~= text then events[#events + 1] = text end end
        cb = {}
        function cb:OnCollisionEnter(c) note('enter ' .. c.collider.name .. ' ' .. tostring(c.contactCount > 0)) end
        function cb:OnCollisionStay(c) note('stay ' .. c.gameObject.name) end
        function cb:OnCollisionExit(c) note('exit ' .. c.collider.name) end
        function cb:OnTriggerEnter(other) note('trigger enter ' .. other.name) end
        function cb:OnTriggerExit(other) note('trigger exit ' .. other.name) end
    )");
    // The script above has to run first, because Adapt reads the global `cb` that it defines.
    crate->AddComponent<Forwarder>()->callback = Adapt("cb");
    // Opened before the frames run, so that it sees the errors logged for the missing function.
    LogCapture log;
    player->RunFrames(150);
    // Moving the body to y = 30 ends the ground contact and puts it well above the zone, so the
    // following frames add the ground exit and no trigger event.
    crate->GetComponent<Rigidbody>()->SetPosition(Vector3(0, 30, 0));
    player->RunFrames(3);
    // Stay events repeat while a contact lasts; `note` drops a text equal to the last one, so a
    // run of them leaves one entry.
    EXPECT_EQ(String("return table.concat(events, ', ')"),
              "trigger enter Zone, trigger exit Zone, enter Ground true, stay Ground, exit Ground");
    EXPECT_TRUE(log.Contains("no such function OnTriggerStay", LogLevel::Error));
}

TEST_F(PhysicsExportsTest, HandleCollideCallsAScriptFunctionWithTheHits) {
    // The buffer is larger than the number of hits on purpose: the handler must get all 20 records
    // along with the count of 2 that says how many are filled.
    std::vector<RaycastHit> hits(20);
    const int count = Physics::RaycastNonAlloc(Ray(Vector3(0, 10, 0), Vector3::down), hits, 100.0f, -1);
    ASSERT_EQ(count, 2);
    struct Case {
        const char* handler;
        bool stops;
        const char* seen;
    };
    // The last handler returns nothing, which the C++ caller receives as false.
    const Case cases[] = {
        {"function(hits, count) seen = #hits .. ' ' .. count .. ' ' .. hits[0].collider.name "
         "return hits[0].collider.name == 'Crate' end",
         true, "20 2 Crate"},
        {"function(hits, count) seen = hits[count - 1].collider.name return false end", false, "Ground"},
        {"function(hits, count) seen = 'nil' end", false, "nil"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        // `seen` is reset in the same chunk, so a value left by the previous row cannot satisfy
        // the check.
        Run(std::string("seen = '' CollideProbe.handler = ") + c.handler);
        ASSERT_TRUE(CollideProbe::handler);
        EXPECT_EQ(CollideProbe::handler(hits, count), c.stops);
        EXPECT_EQ(String("return seen"), c.seen);
        EXPECT_EQ(hits.size(), 20u) << "the script's list is a copy; the buffer stays whole";
    }
    // An error in a directly called function reaches the C++ caller as a ScriptError, whereas
    // errors from the contact callbacks end up in the log.
    Run("CollideProbe.handler = function() error('bad shot') end");
    try {
        CollideProbe::handler(hits, count);
        FAIL() << "no error";
    } catch (const Lua::ScriptError& e) {
        EXPECT_NE(e.message().find("bad shot"), std::string::npos) << e.message();
    }
}

} // namespace
