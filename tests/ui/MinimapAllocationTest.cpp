// Warm frames of a battle screen's small pieces allocate nothing: head-up displays, pop-ups, vehicle
// minimap icons, capture markers and timeout buttons.
#include "battle/vehicle/ChassisBase.h"
#include "battle/vehicle/HeapCount.h"
#include "battle/vehicle/TankUnit.h"
#include "battle/vehicle/TurretBase.h"
#include "engine/app/Screen.h"
#include "engine/lua/LuaFixture.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Graphic.h"
#include "script/Callbacks.h"
#include "ui/CapturePointUI.h"
#include "ui/HUD.h"
#include "ui/HUDPOP.h"
#include "ui/MinimapPlayer.h"
#include "ui/TimeoutButton.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Game;
using Engine::GameObject;
using Engine::Quaternion;
using Engine::Vector3;

namespace {

// Gives each vehicle a chassis whose movement hooks do nothing, so the vehicles stay where they
// are placed and only the camera's turns change the view.
class Chassis : public ChassisBase {
public:
    void Move() override {}
    void MoveNet() override {}
    void AnimateWheel() override {}
    void AnimateWheelNet() override {}
    void AntiFlipOver() override {}
};

class Ends final : public HUDPOPCallback {
public:
    void Over() override { ++overs; }
    int overs = 0;
};

class MinimapAllocationTest : public LuaFixture {};

// A null parent leaves the object at the top level, as the root itself needs.
GameObject* UI(const char* name, GameObject* parent) {
    GameObject* go = GameObject::CreateUI(name);
    if (parent) go->transform()->SetParent(parent->transform());
    return go;
}

// Each piece is one bit, so a row can combine them with | and the code below tests them with &.
// All five together make 31, and 0 leaves just the vehicles as a baseline.
enum Piece { HUDS = 1, POPS = 2, ICONS = 4, MARKERS = 8, BUTTONS = 16, VEHICLES_ONLY = 0 };

// Warm frames with `pieces` on 40 vehicles; reports the displays' screen changes in `reports`.
long long Allocations(Engine::Player& player, int pieces, int& reports) {
    Engine::Screen::SetResolution(800, 600);
    GameObject* cam = GameObject::Create("Cam");
    cam->SetTag("MainCamera");
    cam->AddComponent<Engine::Camera>();
    GameObject* root = UI("Root", nullptr);
    auto ends = std::make_shared<Ends>();
    constexpr int count = 40;
    for (int i = 0; i < count; ++i) {
        GameObject* tankObject = GameObject::Create("Tank");
        // Across, the vehicles run from -20 to 19, and in depth from 10 to 16, so a turn of the
        // camera takes displays in and out of view.
        tankObject->transform()->SetPosition({static_cast<float>(i - 20), 0, 10.0f + (i % 7)});
        tankObject->transform()->SetRotation(Quaternion::Euler(0, 9.0f * i, 0));
        auto* tank = tankObject->AddComponent<TankUnit>();
        auto* chassis = tankObject->AddComponent<Chassis>();
        chassis->Hull = tankObject->transform();
        tank->Chassis = chassis;
        GameObject* yaw = GameObject::Create("turret");
        yaw->transform()->SetParent(tankObject->transform(), false);
        auto* turret = yaw->AddComponent<TurretBase>();
        turret->Turret = yaw->transform();
        tank->Turret = turret;

        if (pieces & HUDS) {
            auto* hud = UI("HUD", root)->AddComponent<HUD>();
            // The handler only adds to the caller's counter, so it puts nothing on the heap that
            // would blur the result.
            hud->callback = [&reports](bool) { ++reports; };
            hud->Init(i, 2.0f, tankObject, root);
        }
        if (pieces & POPS) {
            GameObject* popObject = UI("Pop", root);
            popObject->AddComponent<Engine::Text>();
            auto* pop = popObject->AddComponent<HUDPOP>();
            pop->Init(root, ends);
            // A thousand seconds outlast the 90 frames run here, so the pop-ups are still rising
            // and fading while allocations are counted.
            pop->Set("-25", 20, 1, 1, 1, 1, 1000.0f, 30.0f, 0, 2, 10);
        }
        if (pieces & ICONS) {
            GameObject* icon = UI("Icon", root);
            icon->AddComponent<Engine::Image>();
            UI("MiniTurret", icon)->AddComponent<Engine::Image>();
            auto* mini = icon->AddComponent<MinimapPlayer>();
            mini->Init(200, 130, 5, tank);
            mini->Show(static_cast<float>(i), 0);
            mini->SetWorldPoint(static_cast<float>(-i), 50);
        }
        if (pieces & MARKERS) {
            GameObject* marker = UI("Marker", root);
            for (const char* part : {"Circle1", "Circle2"})
                UI(part, marker)->AddComponent<Engine::Image>();
            UI("Text", marker)->AddComponent<Engine::Text>();
            // The ids cycle through 1, 2 and 3. Zero must not occur, since a marker with id 0
            // stays idle and its update would go unmeasured.
            marker->AddComponent<CapturePointUI>()->Init(1 + i % 3, tankObject->transform(),
                                                         root->transform(), 20);
        }
        if (pieces & BUTTONS) {
            auto* button = UI("Button", root)->AddComponent<TimeoutButton>();
            button->timeout = 0.05f;
            button->Press();
        }
    }
    // The vehicles' background loops make their tables over their first passes.
    player.RunFrames(60);
    // Read after the warm-up, so building the scene and any first-time growth are left out and
    // only the 30 frames below count.
    const long long before = HeapAllocations();
    for (int f = 0; f < 30; ++f) {
        // The camera swings between -40 and 40 degrees on alternate frames. This makes the
        // displays cross the screen's edge again and again, so the reporting path is measured as
        // well as the quiet one.
        cam->transform()->SetRotation(Quaternion::Euler(0, f % 2 ? 40.0f : -40.0f, 0));
        player.RunFrame();
    }
    return HeapAllocations() - before;
}

TEST_F(MinimapAllocationTest, WarmFramesOfTheScreensPiecesAllocateNothing) {
    const struct {
        const char* name;
        int pieces;
    } rows[] = {
        {"vehicles only", VEHICLES_ONLY},
        {"head-up displays", HUDS},
        {"pop-ups", POPS},
        {"minimap icons", ICONS},
        {"capture markers", MARKERS},
        {"timeout buttons", BUTTONS},
        {"all together", HUDS | POPS | ICONS | MARKERS | BUTTONS},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new world per row keeps the previous row's vehicles and pieces from running along and
        // being counted here.
        Restart(options);
        int reports = 0;
        // The count covers the whole frame, vehicles included. If the first row fails too, the
        // allocation comes from the vehicles and not from a piece of the interface.
        EXPECT_EQ(Allocations(*player, row.pieces, reports), 0);
        if (row.pieces & HUDS) {
            // There are 40 displays, so one first report from each gives at most 40. A higher
            // number proves that at least one display changed again after it.
            EXPECT_GT(reports, 40) << "the displays left and re-entered the screen";
        }
    }
}

} // namespace
