/*
 * Drives the battle panel with hand-made search results and checks which aim pointers it shows,
 * keeps, frees or leaves alone. A turret carries an aim type and a table of vehicle ids with
 * points. UpdateTurretAimPointers looks the ids up in the room table, then shows a line-of-sight
 * result on the default pointer and the other kind on pooled lock pointers, one per vehicle.
 * Vehicles therefore have to be registered before the update. Later tests reach the panel through
 * a turret's own search, destroy objects in the middle of an update and check the attitude
 * indicator against the main camera.
 */
#include "PanelBattleFixture.h"

#include "battle/vehicle/ChassisTrackBase.h"
#include "battle/vehicle/TargetSearchHook.h"
#include "engine/core/Object.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "shell/TankControlType.h"
#include "shell/TankStateType.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Game;
using Engine::Vector3;

namespace {

using PanelBattleTest = PanelBattleFixture;

// Compares each component on its own, so a failure names the axis that is off.
void ExpectNear(const Vector3& expected, const Vector3& actual) {
    EXPECT_NEAR(expected.x, actual.x, 1e-4f);
    EXPECT_NEAR(expected.y, actual.y, 1e-4f);
    EXPECT_NEAR(expected.z, actual.z, 1e-4f);
}

TEST_F(PanelBattleTest, WakingPoolsTheTemplatesChildrenInOrder) {
    EXPECT_EQ(PanelBattle::Instance.get(), panel);
    ASSERT_NE(panel->DefaultAimPointer, nullptr);
    EXPECT_TRUE(panel->DefaultAimPointer->IsDefault);
    // Five aim pointers sit under the mount, but the one flagged IsDefault is kept apart, which
    // leaves four in the pool.
    ASSERT_EQ(panel->GunAimPointers.size(), std::size_t(kLockPointers)) << "the default is not in the pool";
    for (const auto& p : panel->GunAimPointers)
        EXPECT_FALSE(p->IsDefault);
    ASSERT_EQ(panel->AttackPointers.size(), std::size_t(kAttackPointers));
    for (int i = 0; i < kAttackPointers; ++i) {
        SCOPED_TRACE(i);
        AttackPointer* p = panel->AttackPointers[i].get();
        EXPECT_EQ(p->Index, i);
        EXPECT_EQ(p->panelBattle.get(), panel);
        EXPECT_EQ(panel->GetAttackPointer(i), p);
    }
    // An index one past the end gives null rather than an out-of-range access.
    EXPECT_EQ(panel->GetAttackPointer(kAttackPointers), nullptr);
    EXPECT_EQ(panel->GetUsedAttackPointer(0), panel->AttackPointers[0].get()) << "0 finds the first idle one";
    EXPECT_EQ(panel->GetIdleGunAimPointer(), panel->GunAimPointers[0].get());

    // A later default replaces an earlier one; a second panel becomes the instance.
    Engine::GameObject* extra = Child("SecondDefault", panel->GunAimPointMount->gameObject(), false);
    // The running panel has already gathered its pointers, so this new child counts only for the
    // copy made below. It is the last child of the mount, which is why it wins over the first
    // default there.
    extra->AddComponent<GunAimPointerRect>()->IsDefault = true;
    auto* copy = Engine::GameObject::Instantiate(*panel->gameObject());
    PanelBattle* second = copy->GetComponent<PanelBattle>();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(PanelBattle::Instance.get(), second);
    ASSERT_NE(second->DefaultAimPointer, nullptr);
    EXPECT_EQ(second->DefaultAimPointer->gameObject()->name(), "SecondDefault");
    // The copy has two pointers flagged as default. Neither enters the pool, not even the one that
    // was replaced, so the size is still four.
    EXPECT_EQ(second->GunAimPointers.size(), std::size_t(kLockPointers));
    EXPECT_EQ(second->AttackPointers.size(), std::size_t(kAttackPointers));
    // The copied pointers must report to their own panel, not to the one they were copied from.
    EXPECT_EQ(second->AttackPointers[0]->panelBattle.get(), second);
}

TEST_F(PanelBattleTest, WakingRebindsTheShadersOfMeshRenderersBelowThePanel) {
    // The registered shader and those built by the lambda share a name but are different objects,
    // so comparing pointers shows whether a material was rebound by name.
    const auto loaded = Engine::Shader::Register("Panel/Model");
    const auto material = [] {
        return std::make_shared<Engine::Material>(std::make_shared<Engine::Shader>("Panel/Model"));
    };
    Engine::GameObject* model = Child("Model", panel->ADI->gameObject(), false);
    auto* mesh = model->AddComponent<Engine::MeshRenderer>();
    // Two materials on one renderer, so that rebinding only the first slot would be noticed.
    mesh->SetSharedMaterials({material(), material()});
    auto* line = panel->ADI->gameObject()->AddComponent<Engine::LineRenderer>();
    line->SetSharedMaterial(material());

    Engine::GameObject::Instantiate(*panel->gameObject()); // the copy wakes
    // Checks the original's renderer although the copy did the waking: both use the same shared
    // materials, so a shader replaced through one is seen through the other.
    EXPECT_EQ(mesh->sharedMaterials()[0]->shader(), loaded) << "inactive ones included";
    EXPECT_EQ(mesh->sharedMaterials()[1]->shader(), loaded);
    EXPECT_NE(line->sharedMaterial()->shader(), loaded) << "only mesh renderers";
    // The registration is global and would otherwise remain for tests that run later in the same
    // process.
    Engine::Shader::Unregister("Panel/Model");
}

// One search result shown on a fresh panel: what the default pointer and the lock pointers show.
TEST_F(PanelBattleTest, ShowsEachKindOfSearchResult) {
    // The expected state after one update. The defaultPoint of an untouched default pointer is
    // zero, and lockUnits lists the pool in order with 0 for an idle pointer.
    struct Row {
        const char* name;
        std::string aimType;
        std::vector<std::pair<std::int16_t, Vector3>> aims;
        bool defaultActive;
        int defaultUnit; // 0: none
        Vector3 defaultPoint;
        std::vector<int> lockUnits;
    };
    const Vector3 a(1, 0, 20), b(-2, 0, 30), c(0, 3, 40);
    // Aim entries are visited in ascending id, so {12, b}, {11, a} shows 11 at a. An id that is no
    // vehicle uses up no pointer: 11, 99, 13 fill the first two slots with 11 and 13. With five
    // targets and four pointers, 15 gets none.
    const std::vector<Row> rows = {
        {"LOS, nothing aimed: default at the default aim point, no unit", TurretAimType::LOS, {}, true, 0,
         Vector3(0, 1, 50), {0, 0, 0, 0}},
        {"LOS: the first entry in key order", TurretAimType::LOS, {{12, b}, {11, a}}, true, 11, a, {0, 0, 0, 0}},
        {"LOS, an id that is no vehicle: the default keeps its last state", TurretAimType::LOS, {{99, a}},
         false, 0, Vector3::zero, {0, 0, 0, 0}},
        {"NLOS: one pointer per vehicle, the default off", TurretAimType::NLOS, {{11, a}, {12, b}}, false, 0,
         Vector3::zero, {11, 12, 0, 0}},
        {"NLOS: ids that are no vehicle are skipped", TurretAimType::NLOS, {{11, a}, {99, b}, {13, c}}, false,
         0, Vector3::zero, {11, 13, 0, 0}},
        {"NLOS: more targets than pointers", TurretAimType::NLOS,
         {{11, a}, {12, b}, {13, c}, {14, a}, {15, b}}, false, 0, Vector3::zero, {11, 12, 13, 14}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh();
        // Registers more vehicles than most rows aim at, so a pointer on a vehicle outside the aim
        // table would show up as a wrong id.
        for (std::int16_t id = 11; id <= 15; ++id)
            Vehicle(id);
        // Id 99 does exist in the room table, but as a plain RoomObject. The rows using it test
        // the check for a vehicle, not a failed lookup.
        auto* other = Engine::GameObject::Create("NotAVehicle")->AddComponent<RoomObject>();
        other->ObjId = 99;
        GlobalData::AddRoomObj(99, other);

        panel->UpdateTurretAimPointers(Turret(row.aimType, row.aims));
        GunAimPointer* def = panel->DefaultAimPointer.get();
        EXPECT_EQ(def->gameObject()->activeSelf(), row.defaultActive);
        EXPECT_EQ(def->Unit ? def->Unit->ObjId : 0, row.defaultUnit);
        ExpectNear(row.defaultPoint, def->TargetPoint);
        EXPECT_EQ(LockUnits(), row.lockUnits);
        // On a fresh panel a lock pointer is active exactly when it holds a unit.
        for (std::size_t i = 0; i < row.lockUnits.size(); ++i)
            EXPECT_EQ(panel->GunAimPointers[i]->gameObject()->activeSelf(), row.lockUnits[i] != 0);
        if (row.lockUnits[0] == 11) ExpectNear(a, panel->GetUsedGunAimPointer(11)->TargetPoint);
    }
}

TEST_F(PanelBattleTest, FollowingSearchesKeepFreeOrReuseThePointers) {
    Vehicle(11);
    Vehicle(12);
    Vehicle(13);
    panel->UpdateTurretAimPointers(Turret(TurretAimType::NLOS, {{11, {0, 0, 10}}, {12, {0, 0, 20}}}));
    ASSERT_EQ(LockUnits(), (std::vector<int>{11, 12, 0, 0}));
    // Remembered to prove that vehicle 12 keeps this very pointer in the next search, instead of
    // being freed and assigned again.
    GunAimPointer* second = panel->GunAimPointers[1].get();

    // 11 is dropped, 12 stays on its pointer and moves, 13 takes the freed first one.
    panel->UpdateTurretAimPointers(Turret(TurretAimType::NLOS, {{12, {0, 0, 25}}, {13, {0, 0, 30}}}));
    // Slot 0 can go to 13 only if the pointer of 11 is freed before new targets are placed.
    EXPECT_EQ(LockUnits(), (std::vector<int>{13, 12, 0, 0}));
    EXPECT_EQ(panel->GetUsedGunAimPointer(12), second);
    ExpectNear({0, 0, 25}, second->TargetPoint);
    // 12 + 65536 is 65548, whose low 16 bits are 12 again, so the lookup finds the same pointer.
    EXPECT_EQ(panel->GetUsedGunAimPointer(12 + 65536), second) << "the id is taken as 16 bits";

    // Switching to a line-of-sight result frees every used pointer and shows the default one.
    panel->UpdateTurretAimPointers(Turret(TurretAimType::LOS));
    EXPECT_EQ(LockUnits(), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(LockActive(), (std::vector<bool>{false, false, false, false}));
    // Freeing clears the target point as well as the unit, so no old position is left for the next
    // user.
    for (const auto& p : panel->GunAimPointers)
        ExpectNear(Vector3::zero, p->TargetPoint);
    EXPECT_TRUE(panel->DefaultAimPointer->gameObject()->activeSelf());
    EXPECT_EQ(panel->DefaultAimPointer->Unit, nullptr);

    // And back: the default pointer goes idle.
    panel->UpdateTurretAimPointers(Turret(TurretAimType::NLOS, {{11, {0, 0, 10}}}));
    EXPECT_FALSE(panel->DefaultAimPointer->gameObject()->activeSelf());
    // The default pointer loses its unit too when it goes idle, not just its visibility.
    EXPECT_EQ(panel->DefaultAimPointer->Unit, nullptr);
    EXPECT_EQ(LockUnits(), (std::vector<int>{11, 0, 0, 0}));
}

TEST_F(PanelBattleTest, AHiddenPointerKeepsItsUnitAndAPointerOfAVanishedVehicleIsFreed) {
    TankUnit* first = Vehicle(11);
    Vehicle(12);
    panel->UpdateTurretAimPointers(Turret(TurretAimType::NLOS, {{11, {0, 0, 10}}, {12, {0, 0, 20}}}));
    GunAimPointer* p = panel->GunAimPointers[0].get();
    // Hiden only deactivates the object. The unit stays, so the pointer still counts as used and
    // cannot be handed to another vehicle.
    p->Hiden();
    EXPECT_FALSE(p->gameObject()->activeSelf());
    EXPECT_EQ(p->Unit.get(), first) << "hidden is not idle";
    // Disable acts on active pointers only. Calling it after Hiden therefore does not release the
    // unit.
    p->Disable();
    EXPECT_EQ(p->Unit.get(), first) << "Disable leaves an inactive pointer as it is";
    EXPECT_NE(panel->GetIdleGunAimPointer(), p);

    // The vehicle behind the second pointer is destroyed: the next search frees that pointer.
    GunAimPointer* q = panel->GunAimPointers[1].get();
    Engine::Object::DestroyImmediate(Engine::GameObject::Find("Tank12"));
    panel->UpdateTurretAimPointers(Turret(TurretAimType::NLOS, {{11, {0, 0, 10}}}));
    EXPECT_FALSE(q->gameObject()->activeSelf());
    // Vehicle 11 was still held by its hidden pointer, so the search finds it in slot 0 and does
    // not take a second one.
    EXPECT_EQ(LockUnits(), (std::vector<int>{11, 0, 0, 0}));
}

TEST_F(PanelBattleTest, TheTargetSearchReachesTheLivePanelOnly) {
    // Uses the player's own group, whereas the vehicle shown on the pointer is in group 2.
    TankUnit* own = Vehicle(1, GlobalData::GroupId);
    Vehicle(11);
    panel->UpdateTurretAimPointers(Turret(TurretAimType::NLOS, {{11, {0, 0, 10}}}));
    ASSERT_EQ(LockUnits(), (std::vector<int>{11, 0, 0, 0}));

    // The search finds nothing (no other vehicle is a candidate) and tells the panel, which frees the pointer.
    TurretBase* turret = Turret(TurretAimType::NLOS);
    // The search works from the turret's vehicle and nodes, so these are set by hand. One
    // transform serves as both turret and gun base because no aiming geometry is checked here.
    turret->Tank = own;
    turret->Turret = turret->transform();
    turret->Gunbase = turret->transform();
    turret->FindTargetNLOS();
    EXPECT_EQ(LockUnits(), (std::vector<int>{0, 0, 0, 0}));

    // Once the panel is gone the hook is cleared and a search calls nothing.
    Engine::Object::DestroyImmediate(panel->gameObject());
    // DestroyImmediate takes effect before it returns, so the instance and the listener can be
    // checked without running a frame.
    EXPECT_EQ(PanelBattle::Instance, nullptr);
    EXPECT_EQ(TargetSearchHook::GetListener(), nullptr);
    // Nothing is asserted after this call; it must simply return with no listener set.
    turret->FindTargetNLOS();
}

TEST_F(PanelBattleTest, AComputerDrivenVehiclesSearchLeavesThePointersAlone) {
    TankUnit* ai = Vehicle(2, GlobalData::GroupId);
    // This is the setting that matters: the turret and the empty search are prepared as in the
    // test before, where the pointer was freed.
    ai->ControlType = TankControlType::MODE_AI;
    Vehicle(11);
    panel->UpdateTurretAimPointers(Turret(TurretAimType::NLOS, {{11, {0, 0, 10}}}));
    ASSERT_EQ(LockUnits(), (std::vector<int>{11, 0, 0, 0}));

    // Its search finds nothing; the player's pointer stays.
    TurretBase* turret = Turret(TurretAimType::NLOS);
    turret->Tank = ai;
    turret->Turret = turret->transform();
    turret->Gunbase = turret->transform();
    turret->FindTargetNLOS();
    EXPECT_EQ(LockUnits(), (std::vector<int>{11, 0, 0, 0}));
}

// Each row: a hook run while a search result is shown destroys something; nothing may crash and what lives
// must stay consistent.
TEST_F(PanelBattleTest, ShowingSurvivesHooksThatDestroyThePanelOrTheTurret) {
    // Runs one action when its object is enabled. Placed on an aim pointer, it fires in the middle
    // of the panel's update, at the moment the pointer is shown.
    struct Destroyer : Engine::Behaviour {
        std::function<void()> act;
        void OnEnable() override {
            // The action may destroy the object that owns it. Exchange first moves it into a
            // temporary, which lives until the call has returned, and leaves the member empty so
            // that it runs only once.
            if (act) std::exchange(act, nullptr)();
        }
    };
    enum class What { Panel, Turret, PointerItself, ClearAimTable };
    struct Row {
        const char* name;
        What what;
        std::string aimType;
    };
    const std::vector<Row> rows = {
        {"NLOS, panel destroyed", What::Panel, TurretAimType::NLOS},
        {"NLOS, turret destroyed", What::Turret, TurretAimType::NLOS},
        {"NLOS, pointer destroyed", What::PointerItself, TurretAimType::NLOS},
        {"NLOS, aim table emptied", What::ClearAimTable, TurretAimType::NLOS},
        {"LOS, panel destroyed", What::Panel, TurretAimType::LOS},
        {"LOS, pointer destroyed", What::PointerItself, TurretAimType::LOS},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh();
        Vehicle(11);
        Vehicle(12);
        Vehicle(13);
        // Three targets, so entries are still waiting when the action fires on the first one. That
        // is where a loop over a destroyed turret or an emptied table would go wrong.
        TurretBase* turret = Turret(row.aimType, {{11, {0, 0, 10}}, {12, {0, 0, 20}}, {13, {0, 0, 30}}});
        // Picks the pointer that will be shown first: the default for line of sight, otherwise
        // slot 0, which takes vehicle 11.
        GunAimPointer* target = row.aimType == TurretAimType::LOS ? panel->DefaultAimPointer.get()
                                                                   : panel->GunAimPointers[0].get();
        // A Ref compares equal to null once its object is destroyed, while the raw target pointer
        // would dangle.
        const Engine::Ref<GunAimPointer> watched(target);
        auto* d = target->gameObject()->AddComponent<Destroyer>();
        Engine::GameObject* panelObject = panel->gameObject();
        // The locals are captured by reference, which works because the action fires during the
        // update below, within this same pass of the loop.
        d->act = [&, row] {
            switch (row.what) {
            case What::Panel: Engine::Object::DestroyImmediate(panelObject); break;
            case What::Turret: Engine::Object::DestroyImmediate(turret->gameObject()); break;
            case What::PointerItself: Engine::Object::DestroyImmediate(target->gameObject()); break;
            case What::ClearAimTable: turret->AimPoints.clear(); break;
            }
        };
        // Guards the checks that follow: the raw panel pointer of the fixture must not be used
        // after the row that destroys the panel.
        const Engine::Ref<PanelBattle> live(panel);
        panel->UpdateTurretAimPointers(turret);
        if (row.what == What::Panel) {
            EXPECT_EQ(live, nullptr);
        } else if (row.what == What::PointerItself) {
            EXPECT_EQ(watched, nullptr);
        } else {
            // The search stopped with the first vehicle shown.
            EXPECT_EQ(LockUnits(), (std::vector<int>{11, 0, 0, 0}));
        }
        // Lets whatever survived run its own updates, so that a reference left behind to a
        // destroyed object would be used here.
        player->RunFrames(2);
    }
}

TEST_F(PanelBattleTest, TheAttitudeIndicatorShowsHullAndTurretBearingsToTheCamera) {
    Engine::GameObject* tankObject = Engine::GameObject::Create("Tank");
    // Inactive, so the vehicle's own loops cannot turn anything. The hull and yaw nodes are
    // separate objects with fixed world rotations.
    tankObject->SetActive(false);
    auto* tank = tankObject->AddComponent<TankUnit>();
    Engine::GameObject* hull = Engine::GameObject::Create("Hull");
    hull->transform()->SetRotation(Engine::Quaternion::Euler(0, 30, 0));
    auto* chassis = Engine::GameObject::Create("Chassis")->AddComponent<ChassisTrackBase>();
    chassis->gameObject()->SetActive(false);
    chassis->Hull = hull->transform();
    tank->Chassis = chassis;
    TurretBase* turret = Turret(TurretAimType::LOS);
    Engine::GameObject* yaw = Engine::GameObject::Create("Yaw");
    yaw->transform()->SetRotation(Engine::Quaternion::Euler(0, -45, 0));
    turret->Turret = yaw->transform();
    tank->Turret = turret;

    player->RunFrame();
    // The panel may run frames before it is given a vehicle; the indicator then keeps its initial
    // rotation.
    EXPECT_EQ(panel->ADIHull->localRotation(), Engine::Quaternion::identity) << "nothing before SetTank";
    panel->SetTank(tank);
    camera->transform()->SetRotation(Engine::Quaternion::Euler(0, 10, 0));
    player->RunFrame();
    // From the hull's heading (30) to the camera's (10) is -20 degrees about up; the turret's (-45): +55.
    EXPECT_NEAR(panel->ADIHull->localEulerAngles().z, 340.0f, 1e-3f);
    // Each bearing is the camera's heading minus the part's: 10 - 30 = -20, which reads back as
    // 340 in Euler angles, and 10 - (-45) = 55.
    EXPECT_NEAR(panel->ADITurret->localEulerAngles().z, 55.0f, 1e-3f);

    Engine::Object::DestroyImmediate(camera->gameObject());
    // Turns the hull as well, so that an update made without a camera could not leave the old 340
    // by chance.
    hull->transform()->SetRotation(Engine::Quaternion::identity);
    player->RunFrame();
    EXPECT_NEAR(panel->ADIHull->localEulerAngles().z, 340.0f, 1e-3f) << "no main camera: not updated";
}

} // namespace
