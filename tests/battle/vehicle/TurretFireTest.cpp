// The firing signal: per-muzzle triggers, the gatling's spin, the pre-fire callback, the animator by control
// type, and the muzzles the scripts read to place a projectile.
#include "TurretTestFixture.h"

#include "battle/vehicle/TurretGatling.h"
#include "battle/vehicle/TurretLaser.h"
#include "battle/vehicle/TurretMissile.h"
#include "battle/vehicle/TurretNuke.h"
#include "battle/vehicle/TurretRocket.h"
#include "engine/anim/Animator.h"
#include "engine/core/LogCapture.h"
#include "engine/physics/ShapeColliders.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace TurretTest;
using Engine::Animator;
using Engine::AnimatorControllerParameterType;
using Engine::Quaternion;
using Engine::Vector3;
using Game::TankControlType;

namespace {

// Checks what a shot does to the animator, to the pre-fire callback and to the muzzle pose a
// projectile starts from. The animator tests attach a controller first and call Init afterwards,
// because Init is where the turret looks for its animator; they then fire and read parameters or
// the current state. Tank and Mounted point the fixture's tank, turret, yaw and gun at the vehicle
// just built, so after a Restart one of them has to run before those pointers are used again.
class TurretFire : public TurretFixture {
protected:
    // A firing controller: "state", a trigger per listed name, each leading from any state to a state of the
    // same name, so the state shows which trigger was set.
    static Animator* Controller(Engine::GameObject* go, const std::vector<std::string>& triggers) {
        auto* animator = go->AddComponent<Animator>();
        animator->AddParameter("state", AnimatorControllerParameterType::Int);
        animator->AddParameter("fire", AnimatorControllerParameterType::Bool);
        animator->AddState("idle");
        for (const std::string& t : triggers) {
            animator->AddParameter(t, AnimatorControllerParameterType::Trigger);
            animator->AddState(t);
            Animator::Transition link;
            link.to = t;
            link.parameter = t;
            animator->AddTransition(link);
        }
        return animator;
    }
};

// Fire adds one to the muzzle index and builds the trigger name from it: 0 gives fire_01, 9 gives
// fire_010. The controller also holds fire_10, so a name without the extra zero would end in that
// state and fail the muzzle 9 row. Index 2 would need fire_03, which the controller lacks, and -2
// matches no trigger either.
TEST_F(TurretFire, FireSetsTheTriggerOfTheMuzzleNumberedFromOneInTwoDigits) {
    struct Case {
        std::int32_t muzzle;
        const char* state; // the state the trigger leads to; "idle" when none is set
    };
    // GameUtil::FillZeroToNumStr(2, 10) is "010".
    const Case cases[] = {{0, "fire_01"}, {1, "fire_02"}, {9, "fire_010"}, {2, "idle"}, {-2, "idle"}};
    for (const Case& c : cases) {
        SCOPED_TRACE("muzzle " + std::to_string(c.muzzle));
        Restart(options);
        Tank();
        Animator* animator = Controller(tank->gameObject(), {"fire_01", "fire_02", "fire_010", "fire_10"});
        Init(turret, TankControlType::MODE_AI);
        ASSERT_EQ(turret->TurretAnimator.get(), animator);
        Engine::LogCapture log;
        turret->Fire(c.muzzle);
        // Setting a trigger only marks the parameter; the animator takes the transition when it
        // updates, so a frame has to pass before the state is read.
        player->RunFrames(1);
        EXPECT_EQ(animator->currentState(), c.state);
        // A trigger the controller lacks is not set at all, so nothing complains about it.
        EXPECT_EQ(log.Count(Engine::LogLevel::Warning), 0);
    }
}

TEST_F(TurretFire, PreFireAndAfterFireSetTheStateAndNothingNeedsAnAnimator) {
    Tank();
    Animator* animator = Controller(tank->gameObject(), {});
    Init(turret, TankControlType::MODE_OWNER);
    turret->PreFire();
    EXPECT_EQ(animator->GetInteger("state"), 1);
    turret->AfterFire();
    EXPECT_EQ(animator->GetInteger("state"), 2);

    Restart(options);
    Mounted(TankControlType::MODE_OWNER);
    auto* gatling = Equipment<Game::TurretGatling>();
    Init(gatling, TankControlType::MODE_OWNER);
    ASSERT_EQ(turret->TurretAnimator.get(), nullptr);
    Engine::LogCapture log;
    // The cast gives both entries the type TurretBase*, which the braced list needs to deduce a
    // single element type.
    for (Game::TurretBase* t : {turret, static_cast<Game::TurretBase*>(gatling)}) {
        t->PreFire();
        t->Fire(0);
        t->AfterFire();
        t->StopFireAnimation();
    }
    EXPECT_FALSE(gatling->IsFire);
    EXPECT_EQ(log.Count(Engine::LogLevel::Warning), 0);
}

// IsFire is the gatling's guard: Fire acts only while it is false, StopFireAnimation only while it
// is true. The test changes the animator's "fire" by hand between calls; a call that does nothing
// leaves that value alone, a call that acts overwrites it.
TEST_F(TurretFire, GatlingTurnsFireOnOnceAndOffOnce) {
    Mounted(TankControlType::MODE_OWNER);
    auto* gatling = Equipment<Game::TurretGatling>();
    Animator* animator = Controller(gatling->gameObject(), {"fire_01"});
    Init(gatling, TankControlType::MODE_OWNER);
    ASSERT_EQ(gatling->TurretAnimator.get(), animator);

    gatling->Fire(0);
    EXPECT_TRUE(gatling->IsFire);
    EXPECT_TRUE(animator->GetBool("fire"));
    // While it spins a second shot sets nothing: what the animator holds stays as it is.
    animator->SetBool("fire", false);
    gatling->Fire(0);
    EXPECT_TRUE(gatling->IsFire);
    EXPECT_FALSE(animator->GetBool("fire"));
    player->RunFrames(1);
    EXPECT_EQ(animator->currentState(), "idle"); // no per-muzzle trigger on a gatling

    animator->SetBool("fire", true);
    gatling->StopFireAnimation();
    EXPECT_FALSE(gatling->IsFire);
    EXPECT_FALSE(animator->GetBool("fire"));
    // IsFire is already false here, so the second stop must leave this hand-set true in place.
    animator->SetBool("fire", true);
    gatling->StopFireAnimation();
    EXPECT_TRUE(animator->GetBool("fire"));

    gatling->Fire(1); // spins up again
    EXPECT_TRUE(gatling->IsFire);
    EXPECT_TRUE(animator->GetBool("fire"));
}

TEST_F(TurretFire, GuidedWeaponAnimatorsAreOffOnRemoteAndGarageVehicles) {
    enum class Kind { Base, Gatling, Missile, Nuke, Rocket };
    struct Case {
        Kind kind;
        std::int32_t control;
        bool enabled;
    };
    // The rows separate two rules: for missile and rocket the control type decides, while the base
    // turret and the gatling keep their animator on even under MODE_NET.
    const Case cases[] = {
        {Kind::Missile, TankControlType::MODE_OWNER, true},
        {Kind::Missile, TankControlType::MODE_AI, true},
        {Kind::Missile, TankControlType::MODE_NET, false},
        {Kind::Missile, TankControlType::MODE_MODE_GARAGE, false},
        {Kind::Nuke, TankControlType::MODE_NET, false},
        {Kind::Rocket, TankControlType::MODE_NET, false},
        {Kind::Rocket, TankControlType::MODE_OWNER, true},
        {Kind::Base, TankControlType::MODE_NET, true},
        {Kind::Gatling, TankControlType::MODE_NET, true},
        {Kind::Base, TankControlType::MODE_MODE_GARAGE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(static_cast<int>(c.kind)) + ", control " +
                     std::to_string(c.control));
        Restart(options);
        Mounted(c.control);
        Game::TurretBase* t = turret;
        switch (c.kind) {
        case Kind::Base:
            break;
        case Kind::Gatling:
            t = Equipment<Game::TurretGatling>();
            break;
        case Kind::Missile:
            t = Equipment<Game::TurretMissile>();
            break;
        case Kind::Nuke:
            t = Equipment<Game::TurretNuke>();
            break;
        case Kind::Rocket:
            t = Equipment<Game::TurretRocket>();
            break;
        }
        Animator* animator = Controller(t->gameObject(), {});
        // Starting from the opposite of the expected value forces Init to write the flag in both
        // directions. Under MODE_NET a missile starts enabled and must end disabled; a base turret
        // starts disabled and must end enabled.
        animator->SetEnabled(!c.enabled);
        Init(t, c.control);
        EXPECT_EQ(animator->enabled(), c.enabled);
        // Switching back to a local vehicle turns it on again.
        t->SetControlType(TankControlType::MODE_OWNER);
        EXPECT_TRUE(animator->enabled());
    }
}

TEST_F(TurretFire, GuidedWeaponsKeepTheirPreFireCallbackAndAimStraightAhead) {
    // The camera faces 30 degrees and the yaw node is later turned to 90, so the aim point shows
    // which of the two directions was used.
    MainCamera(30.0f);
    Mounted(TankControlType::MODE_OWNER);
    auto* missile = Equipment<Game::TurretMissile>();
    int calls = 0;
    // Init is called directly because the fixture's helper passes no callback, so the control type
    // the helper would set is set here.
    tank->ControlType = TankControlType::MODE_OWNER;
    missile->Init(tank, 1, 10.0f, -15.0f, 0.0f, Game::TurretAimType::NLOS, 100.0f, 100.0f, 100.0f, 40.0f,
                  Engine::Physics::AllLayers, Engine::Physics::AllLayers, [&calls] { ++calls; });
    missile->OnPreFire();
    missile->OnPreFire();
    EXPECT_EQ(calls, 2);

    // The default aim point is the ray's end from the yaw node, even through a wall.
    auto* wall = Engine::GameObject::Create("wall");
    wall->transform()->SetPosition(Vector3(0.0f, 2.0f, 10.0f));
    wall->AddComponent<Engine::BoxCollider>()->SetSize(Vector3(20.0f, 20.0f, 1.0f));
    yaw->SetRotation(Quaternion::Euler(0.0f, 90.0f, 0.0f));
    missile->FindTargetDefault();
    // 40 is the ray length given to Init. With the yaw node at (0, 2, 0) turned by 90 degrees its
    // forward is +x, so the point comes out at about (40, 2, 0).
    const Vector3 expected = yaw->position() + yaw->forward() * 40.0f;
    EXPECT_LT(Vector3::Distance(missile->DefaultAimPoint, expected), 1e-3f);

    // Without a callback OnPreFire does nothing; a callback may destroy its own turret.
    auto* rocket = Equipment<Game::TurretRocket>("rocket");
    rocket->OnPreFire();
    Engine::Ref<Game::TurretRocket> held(rocket);
    // OnPreFire has to keep the callable alive until it returns: the lambda destroys the turret it
    // was given to, then still increments its captured n. calls stood at 2 from the missile and is
    // assigned, not added to, so ending at 1 shows that n went from 0 to 1.
    rocket->Init(tank, 1, 10.0f, -15.0f, 0.0f, Game::TurretAimType::NLOS, 100.0f, 100.0f, 100.0f, 40.0f,
                 Engine::Physics::AllLayers, Engine::Physics::AllLayers, [rocket, &calls, n = 0]() mutable {
                     Engine::Object::DestroyImmediate(rocket->gameObject());
                     calls = ++n; // the callback's own state, after its turret died
                 });
    rocket->OnPreFire();
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(calls, 1);
}

TEST_F(TurretFire, GetMuzzleInfoGivesTheMuzzleWorldPoseOrZeroAndIdentity) {
    Tank("tank", 3);
    tank->transform()->SetPosition(Vector3(5.0f, 0.0f, -2.0f));
    yaw->SetLocalRotation(Quaternion::Euler(0.0f, 30.0f, 0.0f));
    gun->SetLocalRotation(Quaternion::Euler(-8.0f, 0.0f, 0.0f));
    Engine::Transform* muzzle0 = turret->GetMuzzle(0);
    Engine::Transform* muzzle1 = turret->GetMuzzle(1);
    ASSERT_NE(muzzle0, nullptr);
    ASSERT_NE(muzzle1, nullptr);
    // Destroying the object leaves its entry in the muzzle list, so the count stays 3 while index
    // 2 yields null, just like the out-of-range -1 and 3.
    Engine::Object::DestroyImmediate(turret->GetMuzzle(2)->gameObject());
    EXPECT_EQ(turret->GetMuzzleCount(), 3);

    struct Case {
        std::int32_t index;
        Engine::Transform* muzzle; // null: no such muzzle
    };
    const Case cases[] = {{-1, nullptr}, {0, muzzle0}, {1, muzzle1}, {2, nullptr}, {3, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE("muzzle " + std::to_string(c.index));
        EXPECT_EQ(turret->GetMuzzle(c.index), c.muzzle);
        // Both outputs start with values that match no expected result, so a call that leaves them
        // unwritten is caught, also for a missing muzzle.
        Vector3 start(9.0f, 9.0f, 9.0f);
        Quaternion rotation = Quaternion::Euler(1.0f, 2.0f, 3.0f);
        turret->GetMuzzleInfo(c.index, start, rotation);
        if (c.muzzle) {
            EXPECT_LT(Vector3::Distance(start, c.muzzle->position()), 1e-5f);
            EXPECT_LT(Quaternion::Angle(rotation, c.muzzle->rotation()), 1e-3f);
            EXPECT_GT(Quaternion::Angle(rotation, Quaternion::identity), 5.0f);
        } else {
            EXPECT_EQ(start, Vector3::zero);
            EXPECT_EQ(rotation, Quaternion::identity);
        }
    }
    // Muzzle 1 is 3.5 m along the tilted gun from the gun base.
    Vector3 start;
    Quaternion rotation;
    turret->GetMuzzleInfo(1, start, rotation);
    EXPECT_LT(Vector3::Distance(start, gun->position() + gun->forward() * 3.5f), 1e-4f);

    // This repoints the fixture's turret at the new vehicle, whose muzzle list is empty, so even
    // index 0 is out of range.
    Tank("bare", 0);
    EXPECT_EQ(turret->GetMuzzleCount(), 0);
    EXPECT_EQ(turret->GetMuzzle(0), nullptr);
}

} // namespace
