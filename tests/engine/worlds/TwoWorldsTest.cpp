// Two worlds side by side in one process, each with its own physics and its own script VM: the player's
// world and one made aside (a replay, a simulation), reached through World::Scope. What one world holds
// never shows in the other, whichever world is current when its objects change.
#include "engine/lua/LuaBind.h"
#include "engine/lua/LuaVM.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/ShapeColliders.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "support/PlayerFixture.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <string>

using namespace Engine;

namespace {

double NoClock() {
    return 0.0;
}

struct Counter : Behaviour {
    int updates = 0;
    void Update() override { ++updates; }
};

class TwoWorldsTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        other = std::make_unique<World>(&NoClock);
        mineVM = std::make_unique<Lua::VM>();
        {
            World::Scope in(*other);
            theirVM = std::make_unique<Lua::VM>();
        }
    }
    void TearDown() override {
        mineVM.reset();
        {
            World::Scope in(*other);
            theirVM.reset();
        }
        other.reset();
        PlayerFixture::TearDown();
    }
    // A crate of 1 m falling from 3 m onto a floor whose top is at `floorTop`, and a marker named `marker`.
    static GameObject* Level(float floorTop, const std::string& marker) {
        auto* floor = GameObject::Create("floor");
        floor->transform()->SetPosition(Vector3(0.0f, floorTop - 0.5f, 0.0f));
        floor->AddComponent<BoxCollider>()->SetSize(Vector3(200.0f, 1.0f, 200.0f));
        auto* crate = GameObject::Create("crate");
        crate->transform()->SetPosition(Vector3(0.0f, 3.0f, 0.0f));
        crate->AddComponent<BoxCollider>();
        crate->AddComponent<Rigidbody>()->SetMass(1.0f);
        GameObject::Create(marker);
        return crate;
    }
    static std::string String(Lua::VM& vm, const std::string& code) {
        vm.Run(code, "test", 1);
        lua_State* L = vm.state();
        std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : luaL_typename(L, -1);
        lua_pop(L, 1);
        return s;
    }
    static double Number(Lua::VM& vm, const std::string& code) {
        vm.Run(code, "test", 1);
        const double d = lua_tonumber(vm.state(), -1);
        lua_pop(vm.state(), 1);
        return d;
    }

    std::unique_ptr<World> other;
    std::unique_ptr<Lua::VM> mineVM, theirVM;
};

// Each script reads the height of its own world's crate through a handle it keeps, and casts a ray onto
// its own world's floor.
constexpr const char* kProbe = R"(
    crate = GameObject.Find('crate')
    function height() return crate.transform.position.y end
    function floorTop()
        local hit, info = Physics.Raycast(Vector3(50, 10, 0), Vector3.down, 100)
        return hit and info.point.y or 999
    end
    function sees(name) return tostring(GameObject.Find(name) ~= nil) end
)";

TEST_F(TwoWorldsTest, BodiesFallInEachWorldAndEachScriptReadsOnlyItsOwn) {
    GameObject* mine = Level(0.0f, "only mine");
    GameObject* theirs = nullptr;
    {
        World::Scope in(*other);
        theirs = Level(-2.0f, "only theirs");
        theirVM->Run(kProbe, "probe");
    }
    mineVM->Run(kProbe, "probe");
    PhysicsWorld& ours = PhysicsWorld::Of(player->world());
    PhysicsWorld& apart = PhysicsWorld::Of(*other);
    ASSERT_NE(&ours, &apart);
    EXPECT_EQ(ours.colliderCount(), 2);
    EXPECT_EQ(apart.colliderCount(), 2);

    EXPECT_EQ(String(*mineVM, "return sees('only mine') .. sees('only theirs')"), "truefalse");
    EXPECT_NEAR(Number(*mineVM, "return floorTop()"), 0.0, 1e-4);
    {
        World::Scope in(*other);
        EXPECT_EQ(String(*theirVM, "return sees('only mine') .. sees('only theirs')"), "falsetrue");
        EXPECT_NEAR(Number(*theirVM, "return floorTop()"), -2.0, 1e-4);
    }

    // Interleaved: a frame of the player, a fixed step of the other world, each script reading its own.
    double lastMine = 3.0, lastTheirs = 3.0;
    for (int i = 0; i < 150; ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        player->RunFrames(1);
        const double h = Number(*mineVM, "return height()");
        EXPECT_FLOAT_EQ(static_cast<float>(h), mine->transform()->position().y);
        EXPECT_LE(h, lastMine + 0.05);
        lastMine = h;
        {
            World::Scope in(*other);
            apart.FixedStep(0.02f);
            const double t = Number(*theirVM, "return height()");
            EXPECT_FLOAT_EQ(static_cast<float>(t), theirs->transform()->position().y);
            EXPECT_LE(t, lastTheirs + 0.05);
            lastTheirs = t;
        }
    }
    EXPECT_NEAR(lastMine, 0.5, 0.05) << "rests on its own floor";
    EXPECT_NEAR(lastTheirs, -1.5, 0.05) << "fell past where the other world has its floor";
    EXPECT_NEAR(Number(*mineVM, "return floorTop()"), 0.0, 1e-4);
    {
        World::Scope in(*other);
        EXPECT_NEAR(Number(*theirVM, "return floorTop()"), -2.0, 1e-4);
    }

    // Their crate goes while the player's world is current: only their physics loses it, and their
    // script's handle reads absent while ours still reads our crate.
    Object::DestroyImmediate(theirs);
    EXPECT_EQ(apart.colliderCount(), 1);
    EXPECT_EQ(ours.colliderCount(), 2);
    {
        World::Scope in(*other);
        EXPECT_EQ(String(*theirVM, "return tostring(crate:IsNull()) .. sees('crate')"), "truefalse");
    }
    EXPECT_NEAR(Number(*mineVM, "return height()"), 0.5, 0.05);
}

// A behaviour of one world disabled or destroyed while the other world is current leaves its own world's
// hook lists, not the current one's: each world's other behaviours keep their Updates and nothing dangles.
TEST_F(TwoWorldsTest, ABehaviourLeavesItsOwnWorldWhicheverIsCurrent) {
    enum class Change { DestroyImmediate, Deactivate, Disable, DestroyAtFrameEnd };
    const struct {
        const char* name;
        Change change;
    } rows[] = {{"DestroyImmediate", Change::DestroyImmediate},
                {"SetActive(false)", Change::Deactivate},
                {"enabled = false", Change::Disable},
                {"Destroy in their world, done at their frame end", Change::DestroyAtFrameEnd}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        auto* ourCounter = GameObject::Create("ours")->AddComponent<Counter>();
        Ref<Counter> ourRef(ourCounter);
        Counter* changed = nullptr;
        Counter* kept = nullptr;
        {
            World::Scope in(*other);
            changed = GameObject::Create("changed")->AddComponent<Counter>();
            kept = GameObject::Create("kept")->AddComponent<Counter>();
            other->RunStarts();
            other->RunPhase(HookPhase::Update);
        }
        player->RunFrames(1);
        ASSERT_EQ(ourCounter->updates, 1);
        ASSERT_EQ(changed->updates, 1);
        Ref<Counter> changedRef(changed);

        // The change, with the player's world current.
        switch (row.change) {
        case Change::DestroyImmediate:
            Object::DestroyImmediate(changed->gameObject());
            break;
        case Change::Deactivate:
            changed->gameObject()->SetActive(false);
            break;
        case Change::Disable:
            changed->SetEnabled(false);
            break;
        case Change::DestroyAtFrameEnd: {
            World::Scope in(*other);
            Object::Destroy(changed->gameObject());
        } break;
        }
        player->RunFrames(2);
        EXPECT_EQ(ourCounter->updates, 3) << "our world's behaviour keeps its Update";
        EXPECT_EQ(player->world().listSize(HookPhase::Update), 1u);
        {
            World::Scope in(*other);
            other->RunPhase(HookPhase::Update);
            other->DestroyPending();
            other->RunPhase(HookPhase::Update);
        }
        EXPECT_EQ(kept->updates, 3) << "their other behaviour keeps its Update";
        if (changedRef) {
            EXPECT_EQ(changed->updates, 1) << "the changed one runs no more";
        }
        EXPECT_EQ(other->listSize(HookPhase::Update), 1u);
        EXPECT_TRUE(ourRef);
    }
}

// An object stays in the world it was made in: it cannot move under an object of the other one.
TEST_F(TwoWorldsTest, AnObjectCannotMoveUnderAnObjectOfTheOtherWorld) {
    GameObject* ours = GameObject::Create("ours");
    GameObject* theirs = nullptr;
    {
        World::Scope in(*other);
        theirs = GameObject::Create("theirs");
        theirs->AddComponent<Counter>();
    }
    for (auto [child, parent] : {std::pair{theirs, ours}, std::pair{ours, theirs}}) {
        SCOPED_TRACE(child->name());
        try {
            child->transform()->SetParent(parent->transform());
            ADD_FAILURE() << "moved";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), "SetParent: '" + child->name() + "' cannot move under '" +
                                                 parent->name() + "', which belongs to another world");
        }
        EXPECT_EQ(child->transform()->parent(), nullptr);
    }
    EXPECT_EQ(ours->transform()->childCount(), 0);
    EXPECT_EQ(theirs->transform()->childCount(), 0);
}

} // namespace
