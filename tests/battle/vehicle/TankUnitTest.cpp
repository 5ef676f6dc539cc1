// The vehicle unit: set-up, equipment hand-over, poses and sync values, state, sounds and contacts.
#include "TankUnitTestRig.h"

#include "battle/room/RoomObject.h"
#include "battle/vehicle/TankUnitGarage.h"
#include "battle/vehicle/TurretGatling.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/ShapeColliders.h"
#include "engine/render/Texture2D.h"
#include "script/Callbacks.h"
#include "shell/TankStateType.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace TankUnitTesting;
using Engine::Quaternion;
using Engine::Vector3;
using Game::TankStateType;
using ::testing::HasSubstr;

namespace {

// Adds sounds and an equipment turret to the rig's vehicles. Parts that Init looks for, such as
// sound sources on the root, must be added before it runs, so tests that need them make the
// vehicle with init switched off and call InitVehicle themselves.
class TankUnitTest : public VehicleFixture {
protected:
    // Makes a mono clip at 1000 samples a second, so the default 2 seconds are 2000 samples. Play
    // on awake is off, so that only the vehicle's own calls start a sound.
    Engine::AudioSource* Sound(Engine::GameObject* on, const std::string& clipName, float seconds = 2.0f) {
        clips.push_back(
            std::make_unique<Engine::AudioClip>(clipName, 1, 1000, static_cast<int>(1000 * seconds)));
        auto* source = on->AddComponent<Engine::AudioSource>();
        source->clip = clips.back().get();
        source->playOnAwake = false;
        return source;
    }

    // An equipment turret riding the base turret's yaw node, with its own renderer, gun and animator.
    Game::TurretGatling* Equipment(const Vehicle& v, Engine::Transform*& gun) {
        Engine::GameObject* go = Child(v.turret->gameObject(), "Gatling", {0, 0.2f, 0});
        auto* equip = go->AddComponent<Game::TurretGatling>();
        auto* renderer = go->AddComponent<Engine::MeshRenderer>();
        renderer->SetSharedMaterial(LitMaterial());
        equip->TurretRender = renderer;
        gun = Child(go, "GatlingGun")->transform();
        equip->Gunbase = gun;
        // The animator is added before the turret's Init, and the state test relies on finding it
        // as TurretAnimator afterwards. The turret is not mounted here; that is left to SetEquip
        // in each test.
        go->AddComponent<Engine::Animator>()->AddParameter("fire",
                                                           Engine::AnimatorControllerParameterType::Bool);
        equip->Init(v.unit, 1, 10.0f, -20.0f, 0.0f, "LOS", 30.0f, 60.0f, 40.0f, 100.0f, -1, -1);
        return equip;
    }

    // Sources are given plain pointers to these clips, so the fixture owns them and keeps them
    // until after TearDown has run.
    std::vector<std::unique_ptr<Engine::AudioClip>> clips;
};

// Covers what Init stores in the unit, what it passes to the chassis and turret, and who becomes
// Main. The last part makes three vehicles, of which the first and third carry the local player's
// id 42.
TEST_F(TankUnitTest, InitBindsThePartsAndMakesTheLocalPlayersVehicleMain) {
    Game::GlobalData::Guid = 42;
    VehicleSpec spec = Spec("Mine", 42, 3, 9);
    spec.controlType = Game::TankControlType::MODE_AI;
    const Vehicle v = MakeVehicle<Game::TankUnitGarage>(spec);

    EXPECT_EQ(v.unit->Chassis.get(), v.chassis);
    EXPECT_EQ(v.unit->Turret.get(), v.turret);
    EXPECT_EQ(v.unit->ObjId, 9);
    EXPECT_EQ(v.unit->Guid, 42);
    EXPECT_EQ(v.unit->Group, 3);
    EXPECT_EQ(v.unit->State, -1) << "no state until the scripts set one";
    EXPECT_FLOAT_EQ(v.unit->AimedPositionYOffset, 1.0f) << "chassis height 2 times 0.5";
    EXPECT_EQ(v.unit->PatternNo, "1");
    EXPECT_EQ(v.unit->MaterialConfs, (std::vector<float>{0.5f, 0.25f, 0.75f, 0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(v.chassis->Tank.get(), v.unit);
    EXPECT_EQ(v.chassis->ControlType, Game::TankControlType::MODE_AI);
    EXPECT_EQ(v.turret->Tank.get(), v.unit);
    EXPECT_EQ(v.turret->ControlType, Game::TankControlType::MODE_AI);
    // The view range is kept squared, so distances can be compared without a root: 50 * 50 = 2500.
    EXPECT_FLOAT_EQ(v.turret->ViewRangeSqr, 2500.0f);
    EXPECT_EQ(v.gun->gameObject()->layer(), Layer("Vehicle")) << "the whole vehicle goes to its layer";
    EXPECT_EQ(Game::TankUnit::Main.get(), v.unit);
    const Vector3 aimed = v.unit->GetAimedPoint();
    EXPECT_FLOAT_EQ(aimed.y, 1.0f);

    MakeVehicle(Spec("Other", 7, 3, 10));
    EXPECT_EQ(Game::TankUnit::Main.get(), v.unit) << "another player's vehicle is not Main";
    const Vehicle again = MakeVehicle(Spec("Again", 42, 3, 11));
    EXPECT_EQ(Game::TankUnit::Main.get(), again.unit) << "the last Init for the local player wins";
    // Destroying the current Main leaves none. The first vehicle has the same player id and still
    // exists, but it does not take the place back.
    Engine::Object::DestroyImmediate(again.root);
    EXPECT_EQ(Game::TankUnit::Main, nullptr);
}

TEST_F(TankUnitTest, InitRegistersRootSoundsAndRejectsADuplicateClipNamingBothSources) {
    VehicleSpec spec = Spec("Loud", 1, 1, 1);
    spec.init = false;
    Vehicle v = MakeVehicle(spec);
    Engine::AudioSource* engine = Sound(v.root, "engine");
    Engine::AudioSource* fire = Sound(v.root, "fire");
    Engine::AudioSource* nameless = Sound(v.root, "");
    Engine::AudioSource* below = Sound(v.chassis->gameObject(), "track");
    InitVehicle(v, spec);
    // Four sources exist but two are registered: the one with an empty clip name is skipped and
    // keeps its enabled state, and the one on the hull is not on the root. The registered ones
    // start disabled until PlaySound needs them.
    EXPECT_EQ(v.unit->AudioSources.size(), 2u);
    EXPECT_EQ(v.unit->GetAudioSource("engine"), engine);
    EXPECT_EQ(v.unit->GetAudioSource("fire"), fire);
    EXPECT_EQ(v.unit->GetAudioSource("track"), nullptr) << "only the root object's sources";
    EXPECT_EQ(v.unit->GetAudioSource("missing"), nullptr);
    EXPECT_FALSE(engine->enabled());
    EXPECT_TRUE(nameless->enabled());
    EXPECT_TRUE(below->enabled());

    // The spec is built with init off, so the repeated clip can be put on the root before Init
    // sees it.
    Vehicle twice = MakeVehicle([] {
        VehicleSpec s = Spec("Twice", 5, 1, 2);
        s.init = false;
        return s;
    }());
    Sound(twice.root, "engine");
    Sound(twice.root, "horn");
    Sound(twice.root, "engine");
    // With the player id matching, a completed Init would have made this vehicle Main. That gives
    // the last check of this test its meaning.
    Game::GlobalData::Guid = 5;
    try {
        InitVehicle(twice, Spec("Twice", 5, 1, 2));
        FAIL() << "a repeated clip name must fail Init";
    } catch (const std::runtime_error& e) {
        // The numbers are positions among the root's sources in the order added: engine is 0, horn
        // is 1 and the second engine is 2.
        EXPECT_THAT(e.what(), HasSubstr("sound sources 0 and 2"));
        EXPECT_THAT(e.what(), HasSubstr("'Twice'"));
        EXPECT_THAT(e.what(), HasSubstr("'engine'"));
    }
    EXPECT_EQ(twice.chassis->Tank, nullptr) << "the rest of Init does not run";
    EXPECT_EQ(twice.unit->BodyMaterial, nullptr);
    EXPECT_NE(Game::TankUnit::Main.get(), twice.unit);
}

TEST_F(TankUnitTest, InitWithoutAChassisOrWithBadMaterialNumbersFailsNamingTheCause) {
    Engine::GameObject* bare = Engine::GameObject::Create("Bare");
    auto* unit = bare->AddComponent<Game::TankUnit>();
    // The inner handler checks the message and throws again, so the outer macro can still check
    // the type and also fails if nothing was thrown.
    EXPECT_THROW(
        {
            try {
                unit->Init(4, "Vehicle", 1, 1, 1, "1", "[0,0,0,0,0,0]", 0, 0, 0, 0.5f, 0, 0, 0, 0, 0, 0, 0, 1,
                           0, 1, 0, 0, 0, "LOS", 0, 0, 10, 10, -1, -1, 0);
            } catch (const std::runtime_error& e) {
                EXPECT_THAT(e.what(), HasSubstr("'Bare' has no ChassisBase"));
                throw;
            }
        },
        std::runtime_error);

    // The three texts fail for different reasons: too few numbers, no JSON at all, and a string
    // where a number is expected. The error must quote the text, so that a bad configuration can
    // be found from the message.
    for (const char* conf : {"[1, 2, 3]", "not json", "[1, 2, \"3\", 4, 5, 6]"}) {
        SCOPED_TRACE(conf);
        VehicleSpec spec = Spec("Conf", 1, 1, 1);
        spec.materialConf = conf;
        spec.init = false;
        Vehicle v = MakeVehicle(spec);
        try {
            InitVehicle(v, spec);
            ADD_FAILURE() << "bad MaterialConf accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_THAT(e.what(), HasSubstr("MaterialConf"));
            EXPECT_THAT(e.what(), HasSubstr(conf));
        }
    }
}

TEST_F(TankUnitTest, SetUpMaterialGivesEachPartItsOwnTankMaterialAndOneDestroyedMaterial) {
    VehicleSpec spec = Spec("Paint", 1, 1, 1);
    spec.init = false;
    Vehicle v = MakeVehicle(spec);
    // Taken before Init, because Init puts the renderer on a material of its own. The authored one
    // is needed later to show that it still has its old shader.
    const std::shared_ptr<Engine::Material> authoredBody = v.chassis->BodyRender->sharedMaterial();
    Engine::Texture2D main("main", 1, 1, std::vector<std::uint8_t>(4, 255));
    // The main texture is set on the authored material before Init, so that the test can follow it
    // into the destroyed material, which must show the same picture with the unlit shader.
    authoredBody->SetMainTexture(&main);
    InitVehicle(v, spec);

    const std::shared_ptr<Engine::Material> body = v.chassis->BodyMaterial;
    ASSERT_NE(body, nullptr);
    EXPECT_NE(body, authoredBody) << "the renderer's own copy, not the shared asset";
    EXPECT_EQ(body->shader()->name(), "Shader Graphs/Tank");
    EXPECT_EQ(authoredBody->shader()->name(), "Universal Render Pipeline/Lit");
    ASSERT_NE(v.unit->DestroyMaterial, nullptr);
    EXPECT_EQ(v.unit->DestroyMaterial->shader()->name(), Engine::Shader::BUILTIN_UNLIT);
    EXPECT_EQ(v.unit->DestroyMaterial->GetTexture("_BaseMap"), &main);
    EXPECT_EQ(v.chassis->DestroyMaterial, v.unit->DestroyMaterial);
    EXPECT_EQ(v.turret->DestroyMaterial, v.unit->DestroyMaterial);
    EXPECT_EQ(v.unit->BodyMaterial, v.turret->BodyMaterial) << "the field ends holding the turret's";
    EXPECT_EQ(v.unit->BodyMaterial->shader()->name(), "Shader Graphs/Tank");
    EXPECT_NE(v.unit->BodyMaterial, body);
}

TEST_F(TankUnitTest, EquipmentTakesOverTheAimAndHandsItBackWhenUnmounted) {
    Vehicle v = MakeVehicle(Spec("Armed", 1, 1, 1));
    Engine::Transform* equipGun = nullptr;
    Game::TurretGatling* equip = Equipment(v, equipGun);
    Engine::Texture2D camo("camo", 1, 1, std::vector<std::uint8_t>(4, 255));
    // The two textures mark opposite outcomes of mounting. The camouflage on the vehicle's
    // material has to reach the equipment, while the bump texture on the equipment's own material
    // has to be gone afterwards.
    v.unit->BodyMaterial->SetTexture("_CamoTex", &camo);
    equip->TurretRender->sharedMaterial()->SetTexture("_BumpTex", &camo);
    v.unit->SetCanControl(true);
    v.unit->SetStandPoint(0, 0, 0, 0, 0, 0, 30.0f, 8.0f, 0.0f);
    // Taken as a world rotation, with the turret turned 30 degrees and the gun pitched 8. The
    // equipment's gun hangs under another node, so only world rotations can be compared between
    // the two.
    const Quaternion baseGun = v.gun->rotation();

    v.unit->SetEquip(equip);
    EXPECT_EQ(v.unit->Equip.get(), equip);
    EXPECT_EQ(v.unit->GetCurTurret(), equip);
    EXPECT_LT(Quaternion::Angle(equipGun->rotation(), baseGun), 1e-3f) << "the gun's pitch is handed over";
    EXPECT_EQ(equip->LastGunRotation, v.turret->LastGunRotation);
    EXPECT_TRUE(equip->CanControl);
    EXPECT_EQ(equip->gameObject()->layer(), Layer("Vehicle"));
    ASSERT_NE(equip->BodyMaterial, nullptr);
    EXPECT_EQ(equip->BodyMaterial->shader()->name(), "Shader Graphs/Tank");
    EXPECT_EQ(equip->BodyMaterial->GetTexture("_BumpTex"), nullptr);
    EXPECT_EQ(equip->BodyMaterial->GetTexture("_CamoTex"), &camo) << "the vehicle's camouflage";
    EXPECT_FLOAT_EQ(equip->BodyMaterial->GetFloat("_CamoIntensity"), 0.5f);
    EXPECT_EQ(equip->DestroyMaterial, nullptr);

    // The current turret gets the shots and the sync angles.
    v.unit->Fire(0.0f, 0);
    // Fire and StopFireAnimation are called on the unit, yet the flag changes on the equipment,
    // because the unit passes them to the turret that GetCurTurret returns.
    EXPECT_TRUE(equip->IsFire);
    v.unit->StopFireAnimation();
    EXPECT_FALSE(equip->IsFire);
    // A new pitch that the base gun does not have, which is used twice. The sync values must
    // report it as 360 - 12 = 348, and unmounting must carry it back to the base gun, which was
    // left at 8.
    equipGun->SetLocalRotation(Quaternion::Euler(-12.0f, 0, 0));
    float f[11];
    bool b[4];
    v.unit->GetSyncParams(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], b[0], b[1], b[2],
                          b[3]);
    EXPECT_NEAR(f[10], 348.0f, 1e-3f);

    v.unit->SetEquip(nullptr);
    EXPECT_EQ(v.unit->Equip, nullptr);
    EXPECT_EQ(v.unit->GetCurTurret(), v.turret);
    EXPECT_LT(Quaternion::Angle(v.gun->localRotation(), Quaternion::Euler(-12.0f, 0, 0)), 1e-3f)
        << "the base turret continues from where the equipment pointed";
    v.unit->SetEquip(nullptr);
    EXPECT_EQ(v.unit->Equip, nullptr) << "unmounting twice only clears the slot";
}

TEST_F(TankUnitTest, DestroyedAndNormalLooksSwitchEveryPartIncludingTheEquipment) {
    Vehicle v = MakeVehicle(Spec("Wreck", 1, 1, 1));
    Engine::Transform* gun = nullptr;
    Game::TurretGatling* equip = Equipment(v, gun);
    v.unit->SetEquip(equip);
    Engine::Renderer* equipRender = equip->TurretRender.get();
    // Putting a foreign material on the renderer makes both checks on it meaningful: the destroyed
    // look must not bring the equipment's own material back, and the normal look must.
    equipRender->SetMaterial(LitMaterial()); // shows something else until told
    v.unit->ChangeDestroyMaterial();
    EXPECT_EQ(v.chassis->BodyRender->sharedMaterial(), v.unit->DestroyMaterial);
    EXPECT_EQ(v.turret->TurretRender->sharedMaterial(), v.unit->DestroyMaterial);
    EXPECT_NE(equipRender->sharedMaterial(), equip->BodyMaterial) << "equipment has no destroyed look";
    v.unit->ChangeNormalMaterial();
    EXPECT_EQ(v.chassis->BodyRender->sharedMaterial(), v.chassis->BodyMaterial);
    EXPECT_EQ(v.turret->TurretRender->sharedMaterial(), v.turret->BodyMaterial);
    EXPECT_EQ(equipRender->sharedMaterial(), equip->BodyMaterial);
}

// The unit has no central switch that its parts read. The type and the permission are stored in
// the unit, chassis, turret and equipment separately, so a setter that skipped one part would
// leave it out of step with the rest.
TEST_F(TankUnitTest, ControlTypeAndInputPermissionReachEveryPart) {
    Vehicle v = MakeVehicle(Spec("Driven", 1, 1, 1));
    Engine::Transform* gun = nullptr;
    Game::TurretGatling* equip = Equipment(v, gun);
    v.unit->SetEquip(equip);
    v.unit->SetControlType(Game::TankControlType::MODE_AI);
    v.unit->SetCanControl(true);
    for (std::int32_t type :
         {v.unit->ControlType, v.chassis->ControlType, v.turret->ControlType, equip->ControlType})
        EXPECT_EQ(type, Game::TankControlType::MODE_AI);
    for (bool can : {v.unit->CanControl, v.chassis->CanControl, v.turret->CanControl, equip->CanControl})
        EXPECT_TRUE(can);
    // Input is given while control is still allowed, so that there is something to drop when it is
    // withdrawn.
    v.unit->SetInput(0.5f, -0.25f);
    v.unit->SetCanControl(false);
    for (bool can : {v.unit->CanControl, v.chassis->CanControl, v.turret->CanControl, equip->CanControl})
        EXPECT_FALSE(can);
    EXPECT_EQ(v.chassis->Gas, 0.0f) << "the chassis drops its input when control is taken away";
}

// Angles go in as a script may give them and come out within one turn: -90 + 360 = 270, 450 - 360
// = 90 and 370 - 360 = 10.
TEST_F(TankUnitTest, StandPointAndSyncParamsReportAnglesInZeroTo360) {
    struct Row {
        const char* name;
        float angleY, turretAngleY, gunAngleX;
        float hullY, turretY, gunX;
    };
    const Row rows[] = {
        {"negative angles wrap", -90.0f, -45.0f, -5.0f, 270.0f, 315.0f, 355.0f},
        {"angles past a turn wrap", 450.0f, 370.0f, 10.0f, 90.0f, 10.0f, 10.0f},
        {"zero stays zero", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Vehicle v = MakeVehicle(Spec(row.name, 1, 1, 1));
        // The values differ from each other, and left differs from right as front does from back,
        // so results handed out in the wrong order within these groups are noticed.
        v.chassis->Speed = 3.5f;
        v.chassis->WheelRPML = 120.0f;
        v.chassis->WheelRPMR = -60.0f;
        v.chassis->IsLGrounded = true;
        v.chassis->IsRGrounded = false;
        v.chassis->IsFGrounded = false;
        v.chassis->IsBGrounded = true;
        v.unit->SetStandPoint(10, 2, -4, 0, row.angleY, 0, row.turretAngleY, row.gunAngleX, 99.0f);
        // Setting the pose also renews the rotations the turret remembers, so they agree with the
        // transforms straight away instead of still describing the old pose.
        EXPECT_EQ(v.turret->LastTurretRotation, v.turret->transform()->rotation());
        EXPECT_EQ(v.turret->LastGunRotation, v.gun->rotation());

        float speed, rpmL, rpmR, px, py, pz, rx, ry, rz, turretY, gunX;
        bool l, r, fr, bk;
        v.unit->GetSyncParams(speed, rpmL, rpmR, px, py, pz, rx, ry, rz, turretY, gunX, l, r, fr, bk);
        EXPECT_EQ(speed, 3.5f);
        EXPECT_EQ(rpmL, 120.0f);
        EXPECT_EQ(rpmR, -60.0f);
        EXPECT_NEAR(px, 10.0f, 1e-4f);
        EXPECT_NEAR(py, 2.0f, 1e-4f);
        EXPECT_NEAR(pz, -4.0f, 1e-4f);
        EXPECT_NEAR(ry, row.hullY, 1e-3f);
        EXPECT_NEAR(turretY, row.turretY, 1e-3f);
        EXPECT_NEAR(gunX, row.gunX, 1e-3f);
        // The range is half open: a full turn has to be reported as 0, never as 360.
        for (float angle : {rx, ry, rz, turretY, gunX}) {
            EXPECT_GE(angle, 0.0f);
            EXPECT_LT(angle, 360.0f);
        }
        EXPECT_TRUE(l);
        EXPECT_FALSE(r);
        EXPECT_FALSE(fr);
        EXPECT_TRUE(bk);
    }
}

TEST_F(TankUnitTest, StandPointPlacesTheRigidBodyAtOnceSoTheNextStepKeepsThePose) {
    // A body on the root and one on the hull: each takes its object's new world pose.
    for (const bool onHull : {false, true}) {
        SCOPED_TRACE(onHull ? "body on the hull" : "body on the root");
        // Starts each pass with an empty world, so the body and colliders of the first pass cannot
        // touch those of the second. On the first pass this only repeats the set-up that the test
        // framework has done.
        TearDown();
        SetUp();
        Vehicle v = MakeVehicle(Spec("Placed", 1, 1, 1));
        Engine::GameObject* holder = onHull ? v.chassis->gameObject() : v.root;
        holder->AddComponent<Engine::BoxCollider>()->SetSize({2, 1, 3});
        auto* body = holder->AddComponent<Engine::Rigidbody>();
        // Without gravity the body has no reason to move, so a change of pose after the next step
        // can only come from a body that was left behind.
        body->SetUseGravity(false);
        // The body is added after Init has run, so the chassis has to be given it by hand.
        v.chassis->Rigidbody = body;
        RunFixedSteps(2); // the body is in the world and in step with its object

        v.unit->SetStandPoint(10, 2, -4, 0, -90, 0, 0, 0, 0);
        // Remembered before the step. A physics step writes the body's pose back to its object, so
        // a body still at the old pose would pull the vehicle back and the later comparison would
        // fail.
        const Vector3 hullAt = v.chassis->Hull->position();
        EXPECT_LT(Vector3::Distance(body->position(), holder->transform()->position()), 1e-4f);
        EXPECT_LT(Quaternion::Angle(body->rotation(), Quaternion::Euler(0, -90, 0)), 1e-2f)
            << "the body turned with the vehicle, not at the next step";
        RunFixedSteps(1);
        EXPECT_LT(Vector3::Distance(v.root->transform()->position(), {10, 2, -4}), 1e-3f);
        EXPECT_LT(Vector3::Distance(v.chassis->Hull->position(), hullAt), 1e-3f);
        EXPECT_LT(Quaternion::Angle(v.root->transform()->rotation(), Quaternion::Euler(0, -90, 0)), 1e-2f)
            << "the yaw did not revert to the body's old one";
    }
}

TEST_F(TankUnitTest, UnitStateSwitchesTheTurretAnimatorsOnlyOnAChange) {
    VehicleSpec spec = Spec("Animated", 1, 1, 1);
    spec.init = false;
    Vehicle v = MakeVehicle(spec);
    auto* animator = v.turret->gameObject()->AddComponent<Engine::Animator>();
    // The animator was added before this call because Init is what fills TurretAnimator, as the
    // next line confirms.
    InitVehicle(v, spec);
    ASSERT_EQ(v.turret->TurretAnimator.get(), animator);
    Engine::Transform* gun = nullptr;
    Game::TurretGatling* equip = Equipment(v, gun);
    v.unit->SetEquip(equip);
    Engine::Animator* equipAnimator = equip->TurretAnimator.get();
    ASSERT_NE(equipAnimator, nullptr);

    v.unit->SetUnitState(TankStateType::ALIVE);
    EXPECT_TRUE(animator->enabled());
    // Switched off behind the unit's back. If setting ALIVE a second time did its work again, the
    // animator would come back on, so staying off proves that the repeat was ignored.
    animator->SetEnabled(false);
    v.unit->SetUnitState(TankStateType::ALIVE);
    EXPECT_FALSE(animator->enabled()) << "the same state again touches nothing";
    v.unit->SetUnitState(TankStateType::DESTROY);
    EXPECT_EQ(v.unit->State, TankStateType::DESTROY);
    EXPECT_FALSE(equipAnimator->enabled());
    // PROTECT counts as a living state here: leaving DESTROY for it switches the animators of both
    // the base turret and the equipment on again.
    v.unit->SetUnitState(TankStateType::PROTECT);
    EXPECT_TRUE(animator->enabled());
    EXPECT_TRUE(equipAnimator->enabled());
}

TEST_F(TankUnitTest, PlaySoundHonoursInterruptAndStopOther) {
    VehicleSpec spec = Spec("Noisy", 1, 1, 1);
    spec.init = false;
    Vehicle v = MakeVehicle(spec);
    Engine::AudioSource* engine = Sound(v.root, "engine");
    Engine::AudioSource* horn = Sound(v.root, "horn");
    InitVehicle(v, spec);

    v.unit->PlaySound("missing", 1, 1, false, false, true);
    EXPECT_FALSE(engine->enabled()) << "an unknown name changes nothing";

    v.unit->PlaySound("engine", 0.5f, 1.25f, true, false, false);
    EXPECT_TRUE(engine->enabled());
    EXPECT_TRUE(engine->isPlaying());
    EXPECT_EQ(engine->volume(), 0.5f);
    EXPECT_EQ(engine->pitch, 1.25f);
    EXPECT_TRUE(engine->loop);
    // Halfway through the 2 second clip, the position serves as a marker: it stays at 1 if the
    // sound plays on and returns to 0 if it is restarted.
    engine->SetTime(1.0f);
    v.unit->PlaySound("engine", 0.75f, 1.0f, true, false, false);
    EXPECT_EQ(engine->time(), 1.0f) << "kept playing";
    EXPECT_EQ(engine->volume(), 0.75f) << "with the new settings";
    v.unit->PlaySound("engine", 0.75f, 1.0f, true, true, false);
    EXPECT_EQ(engine->time(), 0.0f) << "interrupted: restarted";

    v.unit->PlaySound("horn", 1, 1, false, false, true);
    EXPECT_FALSE(engine->enabled()) << "stopOther stops and disables the others";
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_TRUE(horn->isPlaying());
    v.unit->StopSound("horn");
    EXPECT_FALSE(horn->isPlaying());
    EXPECT_FALSE(horn->enabled());

    v.unit->PlaySound("engine", 1, 1, true, false, false);
    // The horn's source is destroyed while the vehicle still has its name registered. Stopping
    // everything, playing the horn and stopping it must all get past the dead entry, and the
    // engine must still be stopped.
    Engine::Object::DestroyImmediate(horn);
    v.unit->StopAllSounds();
    EXPECT_FALSE(engine->isPlaying());
    v.unit->PlaySound("horn", 1, 1, false, false, false);
    v.unit->StopSound("horn");
}

// Records what the vehicle passes on; optionally drops itself from the vehicle during a call.
class ContactRecorder : public Game::ICollisionCallback {
public:
    std::vector<std::string> calls;
    std::vector<Engine::GameObject*> others;
    // While this is null the recorder only records. When set, the first contact clears that
    // vehicle's callback, which may be the last owner of this object.
    Game::TankUnit* dropFrom = nullptr;

    void OnCollisionEnter(const Engine::Collision& c) override { Record("OnCollisionEnter", c.gameObject()); }
    void OnCollisionStay(const Engine::Collision& c) override { Record("OnCollisionStay", c.gameObject()); }
    void OnCollisionExit(const Engine::Collision& c) override { Record("OnCollisionExit", c.gameObject()); }
    void OnTriggerEnter(Engine::Collider* c) override { Record("OnTriggerEnter", c->gameObject()); }
    void OnTriggerStay(Engine::Collider* c) override { Record("OnTriggerStay", c->gameObject()); }
    void OnTriggerExit(Engine::Collider* c) override { Record("OnTriggerExit", c->gameObject()); }

private:
    // The two lists grow together, so entry i of one belongs to entry i of the other. The recorder
    // drops itself before it writes to them, so the writes touch its members after the vehicle's
    // field has let go; the vehicle must hold its own reference for the length of the call.
    void Record(const char* what, Engine::GameObject* other) {
        if (dropFrom) dropFrom->callback = nullptr; // frees this recorder unless the caller holds it
        calls.push_back(what);
        others.push_back(other);
    }
};

TEST_F(TankUnitTest, ContactsOfTheVehicleReachTheScriptCallback) {
    Vehicle v = MakeVehicle(Spec("Bumper", 1, 1, 1));
    // The box is 1 high, so at 0.6 its underside is at 0.1, just above the ground's top at -0.5 +
    // 0.5 = 0. It falls onto the ground, and it starts inside the zone, which reaches 1.5 from the
    // origin on each side.
    v.root->transform()->SetPosition({0, 0.6f, 0});
    v.root->AddComponent<Engine::BoxCollider>()->SetSize({1, 1, 1});
    auto* body = v.root->AddComponent<Engine::Rigidbody>();
    Engine::GameObject* ground = Engine::GameObject::Create("Ground");
    ground->transform()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<Engine::BoxCollider>()->SetSize({20, 1, 20});
    Engine::GameObject* zone = Engine::GameObject::Create("Zone");
    auto* zoneBox = zone->AddComponent<Engine::BoxCollider>();
    zoneBox->SetSize({3, 3, 3});
    zoneBox->SetIsTrigger(true);

    auto recorder = std::make_shared<ContactRecorder>();
    v.unit->callback = recorder;
    RunFixedSteps(20);
    // Made kinematic so that gravity does not act on it once it is lifted. Moving it to a height
    // of 50 ends the contacts with both the ground and the zone, which brings the two exit calls.
    body->SetIsKinematic(true);
    v.root->transform()->SetPosition({0, 50, 0});
    Engine::Physics::SyncTransforms();
    RunFixedSteps(2);

    // Looks for the name and the other object in the same entry, since a call of the right kind
    // may have come from the wrong object.
    const auto seen = [&](const char* what, Engine::GameObject* other) {
        for (std::size_t i = 0; i < recorder->calls.size(); ++i)
            if (recorder->calls[i] == what && recorder->others[i] == other) return true;
        return false;
    };
    for (const char* what : {"OnCollisionEnter", "OnCollisionStay", "OnCollisionExit"})
        EXPECT_TRUE(seen(what, ground)) << what;
    for (const char* what : {"OnTriggerEnter", "OnTriggerStay", "OnTriggerExit"})
        EXPECT_TRUE(seen(what, zone)) << what;

    // A callback the script drops from inside its own call finishes that call.
    v.root->transform()->SetPosition({0, 0, 0});
    // Back at the origin the body is inside the zone again, which provides the contact that makes
    // the second recorder drop itself.
    Engine::Physics::SyncTransforms();
    auto dropping = std::make_shared<ContactRecorder>();
    dropping->dropFrom = v.unit;
    v.unit->callback = dropping;
    // A weak pointer does not keep the recorder alive. Once the local pointer is reset, the
    // vehicle's field owns it alone, so it must be gone after the contact; if it were not,
    // something would still be holding on to it.
    std::weak_ptr<ContactRecorder> watch = dropping;
    dropping.reset();
    RunFixedSteps(2);
    EXPECT_EQ(v.unit->callback, nullptr);
    EXPECT_TRUE(watch.expired());
}

TEST_F(TankUnitTest, QueriesAnswerBeforeAnyPass) {
    const Vehicle v = MakeVehicle(Spec("Fresh", 1, 1, 1));
    EXPECT_EQ(v.unit->GetToRoomObjDistance(1), -1.0f);
    EXPECT_FALSE(v.unit->HasAimedTarget());
    // Both outputs start with values other than zero, so the zeros below show that the call writes
    // them even when nothing is aimed at, and does not leave the caller's old values.
    std::int32_t objId = 5;
    Vector3 aim(1, 2, 3);
    v.unit->GetLOSAimPosition(objId, aim);
    EXPECT_EQ(objId, 0);
    EXPECT_EQ(aim, Vector3());
}

} // namespace

namespace {

// The renderer sits on a child, so the search has to go below the room object itself. Material and
// registry hold different shader objects with the same name, which is why the checks compare
// pointers and not names.
TEST_F(TankUnitTest, RoomObjectResolvesItsShadersWhenItStarts) {
    Engine::GameObject* crate = Engine::GameObject::Create("Crate");
    Engine::GameObject* lid = Child(crate, "Lid");
    // As an archive hands it over: a shader object of its own, not the loaded one of that name.
    auto material = std::make_shared<Engine::Material>(std::make_shared<Engine::Shader>("Custom/Crate"));
    lid->AddComponent<Engine::MeshRenderer>()->SetSharedMaterial(material);
    const std::shared_ptr<Engine::Shader> loaded = Engine::Shader::Register("Custom/Crate");
    crate->AddComponent<Game::RoomObject>();
    EXPECT_NE(material->shader(), loaded);
    // The exchange happens when the component starts, in its first frame, and not when it is
    // added. The shader therefore has to be registered before this point.
    player->RunFrame();
    EXPECT_EQ(material->shader(), loaded);
    // The registry outlives the scene, so the entry is removed by hand to keep it from reaching
    // later tests.
    Engine::Shader::Unregister("Custom/Crate");
}

} // namespace
