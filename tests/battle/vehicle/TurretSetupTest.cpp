// Binding a turret to its vehicle, its sounds and materials, the aiming scanner's lifetime, the aimed
// vehicles, and what scripts see of the turrets.
#include "TurretTestFixture.h"

#include "battle/vehicle/LOSAimScanner.h"
#include "battle/vehicle/TurretGatling.h"
#include "battle/vehicle/TurretLaser.h"
#include "battle/vehicle/TurretMissile.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/lua/LuaFixture.h"
#include "engine/physics/ShapeColliders.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace TurretTest;
using Engine::Vector3;
using Game::TankControlType;

namespace {

// Builds a vehicle, attaches sounds, effects or materials to it and checks what Init binds,
// creates or refuses. Order matters: sources and particle effects must be in place before Init,
// which collects them from the turret's nodes, while materials and aimed vehicles are set on the
// turret directly. TearDown empties the shader registry and then lets the base fixture shut down.
// The last test uses a separate Lua fixture and reaches the turrets through the script bindings.
class TurretSetup : public TurretFixture {
protected:
    void TearDown() override {
        Engine::Shader::ClearRegistry();
        TurretFixture::TearDown();
    }
    // Adds a source that does not start by itself. A null clipName leaves it without a clip, which
    // gives Init no name to register it under.
    Engine::AudioSource* Sound(Engine::Transform* on, const char* clipName) {
        auto* source = on->gameObject()->AddComponent<Engine::AudioSource>();
        source->playOnAwake = false;
        if (clipName) {
            clips.push_back(std::make_unique<Engine::AudioClip>(clipName, 1, 1000, 10000));
            source->clip = clips.back().get();
        }
        return source;
    }
    // Sources and materials hold clips by handle only: kept until the test ends.
    std::vector<std::unique_ptr<Engine::AudioClip>> clips;
};

TEST_F(TurretSetup, InitBindsTheTurretToItsVehicle) {
    Tank();
    auto* animator = tank->gameObject()->AddComponent<Engine::Animator>();
    // The numbers all differ, so two swapped arguments would show in the checks below.
    turret->Init(tank, 3, 12.0f, -20.0f, 45.0f, Game::TurretAimType::NLOS, 30.0f, 40.0f, 150.0f, 80.0f, 0x11,
                 0x22);
    EXPECT_EQ(turret->Tank.get(), tank);
    EXPECT_EQ(turret->Turret.get(), yaw); // the base turret's own node
    EXPECT_EQ(turret->LockCount, 3.0f);
    EXPECT_EQ(turret->GunThresholdDown, 12.0f);
    EXPECT_EQ(turret->GunThresholdUp, -20.0f);
    EXPECT_EQ(turret->GunThresholdSide, 45.0f);
    EXPECT_EQ(turret->AimType, "NLOS");
    EXPECT_EQ(turret->GunUpAndDownSpeed, 30.0f);
    EXPECT_EQ(turret->TurretRotateSpeed, 40.0f);
    EXPECT_EQ(turret->ViewRange, 150.0f);
    EXPECT_EQ(turret->ViewRangeSqr, 22500.0f);
    EXPECT_EQ(turret->GunRayLen, 80.0f);
    EXPECT_EQ(turret->TankAimLayerMask, 0x11);
    EXPECT_EQ(turret->SightBlockLayerMask, 0x22);
    EXPECT_EQ(turret->TurretAnimator.get(), animator); // found on an ancestor
    EXPECT_EQ(turret->FindAttackTargetHits.size(), 20u);
    EXPECT_EQ(turret->FindDefaultTargetHits.size(), 20u);
    EXPECT_EQ(turret->AimedTestTargetHits.size(), 20u);

    // Equipment shares the base turret's yaw node.
    auto* laser = Equipment<Game::TurretLaser>();
    Init(laser, TankControlType::MODE_AI);
    // The laser sits on its own node, so finding yaw here means Init took it from the vehicle's
    // base turret. The control type likewise comes from the vehicle, as Init has no parameter for
    // it.
    EXPECT_EQ(laser->Turret.get(), yaw);
    EXPECT_EQ(laser->ControlType, TankControlType::MODE_AI);

    EXPECT_THROW(laser->Init(nullptr, 1, 0, 0, 0, "LOS", 0, 0, 0, 0, 0, 0), std::invalid_argument);
}

TEST_F(TurretSetup, OnlyTheLocalPlayersLineOfSightTurretGetsAScannerThatDiesWithIt) {
    struct Case {
        std::int32_t control;
        const char* aimType;
        bool scanner;
    };
    // A scanner needs both MODE_OWNER and "LOS"; each of the other rows changes one of the two.
    const Case cases[] = {{TankControlType::MODE_OWNER, "LOS", true},
                          {TankControlType::MODE_OWNER, "NLOS", false},
                          {TankControlType::MODE_AI, "LOS", false},
                          {TankControlType::MODE_NET, "LOS", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.aimType) + ", control " + std::to_string(c.control));
        Restart(options);
        Mounted(c.control, c.aimType);
        ASSERT_EQ(static_cast<bool>(turret->LOSAimScanner), c.scanner);
        if (!c.scanner) continue;
        Engine::Ref<Game::LOSAimScanner> scanner = turret->LOSAimScanner;
        EXPECT_EQ(scanner->Turret.get(), turret);
        // A second Init keeps the one scanner.
        Init(turret, c.control, c.aimType);
        EXPECT_EQ(turret->LOSAimScanner, scanner);
        // Destroy takes effect as frames run, unlike DestroyImmediate, so the Ref is checked only
        // after them.
        Engine::Object::Destroy(tank->gameObject());
        player->RunFrames(2);
        EXPECT_EQ(scanner, nullptr);
    }
}

TEST_F(TurretSetup, InitRefreshesParticleShadersByName) {
    const auto loaded = Engine::Shader::Register("Fx/Smoke");
    Tank();
    auto* fx =
        Node("smoke", gun, Vector3::zero)->gameObject()->AddComponent<Engine::ParticleSystemRenderer>();
    // The material gets a second Shader object that merely shares its name with the registered
    // one. The final check compares pointers, so it passes only if Init looked the name up and
    // replaced the object.
    fx->SetSharedMaterial(std::make_shared<Engine::Material>(std::make_shared<Engine::Shader>("Fx/Smoke")));
    fx->gameObject()->SetActive(false); // inactive effects are fixed too, before they first play
    Init(turret, TankControlType::MODE_AI);
    EXPECT_EQ(fx->sharedMaterial()->shader(), loaded);
}

TEST_F(TurretSetup, SoundsAreRegisteredByClipNameAndADuplicateStopsInit) {
    Tank();
    Engine::AudioSource* reload = Sound(yaw, "reload");
    Engine::AudioSource* spin = Sound(gun, "spin");
    Sound(gun, nullptr);
    Sound(tank->transform(), "engine"); // the vehicle's own, not the turret's
    Init(turret, TankControlType::MODE_OWNER);
    // Of the four sources two count: the one without a clip has no name to go by, and the engine
    // sound sits on the vehicle's root, outside the turret's nodes.
    EXPECT_EQ(turret->AudioSources.size(), 2u);
    EXPECT_EQ(turret->GetAudioSource("reload"), reload);
    EXPECT_EQ(turret->GetAudioSource("spin"), spin);
    EXPECT_EQ(turret->GetAudioSource("engine"), nullptr);
    EXPECT_FALSE(reload->enabled());
    EXPECT_FALSE(spin->enabled());

    // The arguments after the name are volume, pitch, loop, restart and stop others. Init left the
    // source disabled, so PlaySound has to enable it before it can play.
    turret->PlaySound("reload", 0.5f, 1.2f, true, false, false);
    EXPECT_TRUE(reload->enabled());
    EXPECT_TRUE(reload->isPlaying());
    EXPECT_EQ(reload->volume(), 0.5f);
    EXPECT_EQ(reload->pitch, 1.2f);
    EXPECT_TRUE(reload->loop);
    // The sound has to advance past zero first; otherwise carrying on and restarting would look
    // the same.
    player->RunFrames(6);
    const float playedFor = reload->time();
    ASSERT_GT(playedFor, 0.0f);
    turret->PlaySound("reload", 0.7f, 1.0f, true, false, false); // keeps playing, new settings
    EXPECT_EQ(reload->time(), playedFor);
    EXPECT_EQ(reload->volume(), 0.7f);
    turret->PlaySound("reload", 0.7f, 1.0f, true, true, false); // restarts
    EXPECT_EQ(reload->time(), 0.0f);
    turret->PlaySound("spin", 1.0f, 1.0f, false, false, true); // stops the others first
    EXPECT_TRUE(spin->isPlaying());
    EXPECT_FALSE(reload->isPlaying());
    EXPECT_FALSE(reload->enabled());
    // The name has to be looked up before anything is stopped, so that an unknown one changes
    // nothing even with the stop-others flag set.
    turret->PlaySound("nothing", 1.0f, 1.0f, false, false, true); // unknown: the others keep playing
    EXPECT_TRUE(spin->isPlaying());
    turret->StopSound("spin");
    EXPECT_FALSE(spin->isPlaying());
    EXPECT_FALSE(spin->enabled());
    // spin has to be playing again for StopAllSounds to have a visible effect, and destroying
    // reload next leaves a dead entry that the call must get past.
    turret->PlaySound("spin", 1.0f, 1.0f, false, false, false);
    Engine::Object::DestroyImmediate(reload);
    turret->StopAllSounds(); // a destroyed source is passed over
    EXPECT_FALSE(spin->isPlaying());

    Restart(options);
    Tank();
    Sound(yaw, "boom");
    Sound(gun, "boom");
    // MODE_OWNER with "LOS" would normally give a scanner, so its absence below shows that the
    // exception left Init before that step.
    tank->ControlType = TankControlType::MODE_OWNER;
    EXPECT_THROW(turret->Init(tank, 1, 10.0f, -10.0f, 0.0f, "LOS", 10.0f, 10.0f, 10.0f, 10.0f, -1, -1),
                 std::runtime_error);
    EXPECT_EQ(turret->ControlType, 0); // the rest of Init did not run
    EXPECT_FALSE(turret->LOSAimScanner);
}

TEST_F(TurretSetup, MaterialsSwapOnlyWhatTheTurretHas) {
    Tank();
    auto* render = yaw->gameObject()->AddComponent<Engine::MeshRenderer>();
    turret->TurretRender = render;
    const auto shader = std::make_shared<Engine::Shader>("Shader Graphs/Tank");
    const auto body = std::make_shared<Engine::Material>(shader);
    const auto destroyed = std::make_shared<Engine::Material>(shader);
    turret->SetUpMaterial(body, destroyed);
    turret->ChangeDestroyMaterial();
    EXPECT_EQ(render->sharedMaterial(), destroyed);
    turret->ChangeNormalMaterial();
    EXPECT_EQ(render->sharedMaterial(), body);

    // Equipment has no destroyed material: it keeps its own rather than losing it.
    turret->SetUpMaterial(body, nullptr);
    turret->ChangeDestroyMaterial();
    EXPECT_EQ(render->sharedMaterial(), body);

    auto* camo = Engine::GameObject::Create("camo");
    turret->ChangePattern(camo, {0.25f, 0.5f, 0.75f, 9.0f, 9.0f, 9.0f});
    EXPECT_EQ(body->GetTexture("_CamoTex"), camo);
    EXPECT_EQ(body->GetFloat("_CamoIntensity"), 0.25f);
    EXPECT_EQ(body->GetFloat("_Metallic"), 0.5f);
    EXPECT_EQ(body->GetFloat("_Smoothness"), 0.75f);
    // A null pattern is valid: it clears the texture while the numbers are still applied. This
    // sets up 0.1 and null as the state the failing call must preserve.
    turret->ChangePattern(nullptr, {0.1f, 0.2f, 0.3f});
    EXPECT_EQ(body->GetTexture("_CamoTex"), nullptr);
    // Two values are one too few. The length check must come before the first write, or the
    // intensity would already be 0.9 and the texture camo.
    EXPECT_THROW(turret->ChangePattern(camo, {0.9f, 0.9f}), std::invalid_argument);
    EXPECT_EQ(body->GetFloat("_CamoIntensity"), 0.1f); // nothing half-applied
    EXPECT_EQ(body->GetTexture("_CamoTex"), nullptr);
}

TEST_F(TurretSetup, AimedUnitsGiveTheBaseTurretNodeOfVehiclesStillThere) {
    Mounted(TankControlType::MODE_OWNER, "NLOS");
    // Each Tank call overwrites the fixture's turret and tank, so the pointers are saved before
    // the next vehicle is built.
    Game::TurretBase* own = turret;
    AimTank* ownTank = tank;
    Tank("enemy");
    Game::TurretBase* enemyTurret = turret;
    AimTank* enemy = tank;
    Tank("gone");
    AimTank* gone = tank;
    own->AimedUnits = {Engine::Ref<Game::TankUnit>(enemy), Engine::Ref<Game::TankUnit>(gone)};
    Engine::Object::DestroyImmediate(gone->gameObject());
    // The list is not pruned: the destroyed vehicle still counts, and callers must expect null for
    // it, just as for the out-of-range 2 and -1. A live vehicle yields its turret's node, not its
    // root.
    EXPECT_EQ(own->GetAimedUnitsCount(), 2);
    EXPECT_EQ(own->GetAimedUnit(0), enemyTurret->transform());
    EXPECT_EQ(own->GetAimedUnit(1), nullptr);
    EXPECT_EQ(own->GetAimedUnit(2), nullptr);
    EXPECT_EQ(own->GetAimedUnit(-1), nullptr);
    EXPECT_EQ(ownTank->Turret.get(), own);
}

class TurretExports : public LuaFixture {};

TEST_F(TurretExports, ScriptsReachTheTurretsMembersAndOutResults) {
    auto* root = Engine::GameObject::Create("Tank");
    auto* tank = root->AddComponent<Game::TankUnit>();
    auto* yawNode = Engine::GameObject::Create("Yaw");
    yawNode->transform()->SetParent(root->transform(), false);
    auto* muzzle = Engine::GameObject::Create("Muzzle");
    muzzle->transform()->SetParent(yawNode->transform(), false);
    muzzle->transform()->SetLocalPosition(Vector3(0.0f, 1.0f, 4.0f));
    auto* turret = yawNode->AddComponent<Game::TurretBase>();
    turret->Muzzles = {Engine::Ref<Engine::Transform>(muzzle->transform())};
    // The missile's Init takes the shared yaw node from here, as the last table row checks.
    tank->Turret = turret;
    auto* missile = Engine::GameObject::Create("Missile")->AddComponent<Game::TurretMissile>();
    missile->transform()->SetParent(root->transform(), false);
    Engine::GameObject::Create("Gatling")->AddComponent<Game::TurretGatling>();

    // These are Lua globals, not locals, so the chunks run later can still reach them.
    Run("tank = GameObject.Find('Tank'):GetComponent(TankUnit) "
        "turret = GameObject.Find('Yaw'):GetComponent(TurretBase) "
        "missile = GameObject.Find('Missile'):GetComponent(TurretMissile) "
        "gatling = GameObject.Find('Gatling'):GetComponent(TurretGatling)");
    struct Case {
        const char* code;
        const char* expected;
    };
    // C++ output parameters come back as return values: muzzle 0 at (0, 1, 4) prints "4 1", and
    // the missing muzzle 5 gives a zero position and the identity's w of 1. The rows share their
    // objects and run in order, so the last one depends on the missile having been initialised by
    // the rows before it. Those also show that Init works with and without the trailing callback.
    const Case cases[] = {
        {"local p, r = turret:GetMuzzleInfo(0) return p.z .. ' ' .. p.y", "4 1"},
        {"local p, r = turret:GetMuzzleInfo(5) return p.z .. ' ' .. r.w", "0 1"},
        {"return turret:GetMuzzleCount() .. ' ' .. tostring(turret:GetMuzzle(1))", "1 nil"},
        {"return turret.FindAttackTargetHits.Length or turret.FindAttackTargetHits.Count", "20"},
        {"turret:ChangeMoveTo(90, 5) return tostring(turret.NetRurretRotationArrive)", "false"},
        {"local a, b = turret:GetRotations() return tostring(a.w) .. ' ' .. tostring(b.w)", "1 1"},
        {"return turret.AimedUnits.Count .. ' ' .. turret:GetAimedUnitsCount()", "0 0"},
        {"gatling:Fire(0) return tostring(gatling.IsFire)", "false"},
        {"missile:Init(tank, 2, 10, -10, 0, 'NLOS', 10, 10, 50, 40, -1, -1, function() fired = true end) "
         "missile:OnPreFire() return tostring(fired) .. ' ' .. missile.LockCount .. ' ' .. missile.AimType",
         "true 2 NLOS"},
        {"missile:Init(tank, 3, 10, -10, 0, 'NLOS', 10, 10, 50, 40, -1, -1) return missile.LockCount", "3"},
        {"return tostring(missile.Turret == turret.transform)", "true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(String(c.code), c.expected);
    }
    // The hit buffer is the turret's own, written in place by a query; the aim table is the turret's too.
    auto* box = Engine::GameObject::Create("Box");
    box->transform()->SetPosition(Vector3(0.0f, 0.0f, 10.0f));
    box->AddComponent<Engine::BoxCollider>()->SetSize(Vector3(2.0f, 2.0f, 2.0f));
    // No frame runs before the query, so the moved box is handed to physics explicitly. Its front
    // face is at z = 9, well inside the range of 50, hence one hit.
    Engine::Physics::SyncTransforms();
    EXPECT_EQ(String("return Physics.RaycastNonAlloc(Ray(Vector3(0, 0, 0), Vector3(0, 0, 1)), "
                     "turret.FindAttackTargetHits, 50, -1)"),
              "1");
    // Reading the hit back from the C++ member proves that the query filled the turret's buffer
    // and not a copy made for Lua.
    ASSERT_NE(turret->FindAttackTargetHits[0].collider(), nullptr);
    EXPECT_EQ(turret->FindAttackTargetHits[0].collider()->gameObject(), box);
    Run("turret.AimPoints[12] = Vector3(1, 2, 3)");
    // The count is checked first because operator[] on the next line would insert an entry for a
    // missing key.
    ASSERT_EQ(turret->AimPoints.count(12), 1u);
    EXPECT_EQ(turret->AimPoints[12], Vector3(1.0f, 2.0f, 3.0f));
}

} // namespace
