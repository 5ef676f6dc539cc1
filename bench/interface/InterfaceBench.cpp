// The battle interface's cost in one frame of a battle screen: 40 vehicles drive across the view of a
// main camera while the local player's non-line-of-sight turret holds 8 of them; with the interface, each
// vehicle has its head-up display and minimap icon (the sample's templates), the battle panel shows the 8
// aim pointers after each search, four attack pointers and the attitude indicator. The same frame without
// the interface (the same vehicles, camera and search results, no panel, displays or icons) is the
// baseline. After the runs it prints both frame times (median, least and greatest of five runs), the
// ratio and the heap allocations per frame (target 0).
#include "battle/vehicle/ChassisTrackBase.h"
#include "battle/vehicle/TankUnit.h"
#include "battle/vehicle/TurretBase.h"
#include "engine/app/Screen.h"
#include "engine/assets/AssetBundle.h"
#include "engine/core/Debug.h"
#include "engine/loop/Player.h"
#include "engine/math/Mathf.h"
#include "engine/render/Camera.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Canvas.h"
#include "shell/GlobalData.h"
#include "shell/TurretAimType.h"
#include "ui/GunAimPointer.h"
#include "ui/HUD.h"
#include "ui/MinimapPlayer.h"
#include "ui/PanelBattle.h"

#include "HeapAllocations.h"
#include "Repeated.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Engine;

constexpr int VEHICLES = 40;
constexpr int AIMED = 8;
constexpr int ATTACKERS = 4;

// What the battle's other work leaves each frame, in the same order with or without the interface:
// vehicles moved and turned (physics and the scripts' network easing stand in), the search's aim table
// refreshed in place, and, with the interface, the scripts' minimap updates and the panel told about the
// search, as the target search does once a panel exists.
class Driver : public Behaviour {
public:
    std::vector<Transform*> hulls, turrets;
    std::vector<Game::MinimapPlayer*> icons;
    Game::TurretBase* search = nullptr;
    Game::PanelBattle* panel = nullptr;
    Transform* me = nullptr;
    int frame = 0;

    void Update() override {
        ++frame;
        const float t = static_cast<float>(frame) * 0.02f;
        for (std::size_t i = 0; i < hulls.size(); ++i) {
            // Each vehicle drives round its own circle; some leave the view and come back.
            const float phase = t * 0.5f + static_cast<float>(i) * 0.7f;
            const float radius = 8.0f + static_cast<float>(i % 5) * 6.0f;
            const Vector3 centre(static_cast<float>(i % 8) * 12.0f - 42.0f, 0.0f,
                                 40.0f + static_cast<float>(i / 8) * 15.0f);
            const Vector3 at = centre + Vector3(std::cos(phase) * radius, 0.0f, std::sin(phase) * radius);
            hulls[i]->SetPositionAndRotation(at, Quaternion::Euler(0.0f, -phase * Mathf::Rad2Deg, 0.0f));
            turrets[i]->SetLocalRotation(Quaternion::Euler(0.0f, std::sin(phase * 1.3f) * 60.0f, 0.0f));
            if (i < icons.size()) icons[i]->SetWorldPoint(at.x, at.z);
        }
        // The first AIMED vehicles stay held; their aimed points move with them (no new map entries).
        for (auto& [objId, point] : search->AimPoints)
            point = hulls[static_cast<std::size_t>(objId - 2)]->position() + Vector3(0.0f, 1.5f, 0.0f);
        if (panel) {
            panel->UpdateTurretAimPointers(search);
            // Attackers keep hitting the player: each attack pointer is shown again before it fades.
            if (frame % 60 == 1)
                for (int a = 0; a < ATTACKERS; ++a)
                    panel->ShowAttackPointer(1000 + a, hulls[static_cast<std::size_t>(AIMED + a)], me, 1.5f, 0.1f,
                                             true);
        }
    }
};

AssetBundle* OpenInterface() {
    static AssetBundle* bundle = nullptr;
    if (!bundle) {
        bundle = AssetBundle::LoadFromFile(std::string(TANK_SAMPLE_DIR) + "/StreamingAssets/Android/interface.ab",
                                           18);
        if (!bundle) throw std::runtime_error("cannot open the sample archive interface");
    }
    return bundle;
}

GameObject* Template(const char* name) {
    auto* t = OpenInterface()->LoadAsset<GameObject>(name);
    if (!t) throw std::runtime_error(std::string("the interface archive lacks the template ") + name);
    return t;
}

// A vehicle as the interface sees it: a hull, a turret's yaw node, its room id. The vehicle's own loops
// are off: their cost is the vehicles bench's, not this one's.
Game::TankUnit* MakeVehicle(int i) {
    GameObject* go = GameObject::Create("Tank" + std::to_string(i));
    auto* unit = go->AddComponent<Game::TankUnit>();
    unit->SetEnabled(false);
    auto* chassis = go->AddComponent<Game::ChassisTrackBase>();
    chassis->SetEnabled(false);
    chassis->Hull = go->transform();
    GameObject* turretObject = GameObject::Create("Turret");
    turretObject->transform()->SetParent(go->transform());
    auto* turret = turretObject->AddComponent<Game::TurretBase>();
    turret->SetEnabled(false);
    turret->Turret = turretObject->transform();
    unit->Chassis = chassis;
    unit->Turret = turret;
    unit->ObjId = static_cast<std::int16_t>(i + 1);
    unit->Group = i == 0 ? 1 : 1 + i % 2;
    unit->State = 0;
    Game::GlobalData::AllRoomObj[unit->ObjId] = unit;
    return unit;
}

struct BattleScreen {
    Player player{[] {
        PlayerOptions o;
        o.frameDelta = 0.02f;
        return o;
    }()};
    Driver* driver = nullptr;

    explicit BattleScreen(bool withInterface) {
        Engine::Screen::SetResolution(1280, 720);
        Game::GlobalData::GroupId = 1;
        GameObject* camera = GameObject::Create("Main Camera");
        camera->SetTag("MainCamera");
        camera->AddComponent<Camera>();
        camera->transform()->SetPositionAndRotation({0, 12, -20}, Quaternion::Euler(15, 0, 0));

        driver = GameObject::Create("Battle")->AddComponent<Driver>();
        std::vector<Game::TankUnit*> units;
        for (int i = 0; i < VEHICLES + 1; ++i) // the player's own, then the others
            units.push_back(MakeVehicle(i));
        driver->me = units[0]->transform();
        for (int i = 1; i <= VEHICLES; ++i) {
            driver->hulls.push_back(units[i]->transform());
            driver->turrets.push_back(units[i]->Turret->transform());
        }
        Game::TurretBase* search = units[0]->Turret.get();
        search->AimType = Game::TurretAimType::NLOS;
        for (int a = 0; a < AIMED; ++a)
            search->AimPoints[static_cast<std::int16_t>(a + 2)] = Vector3::zero;
        driver->search = search;

        if (withInterface) Build(units);
        for (int i = 0; i < 100; ++i) // every pointer, display and icon placed once and settled
            player.RunFrame();
        if (withInterface && Game::PanelBattle::Instance == nullptr) throw std::runtime_error("no battle panel");
    }

    void Build(const std::vector<Game::TankUnit*>& units) {
        GameObject* canvas = GameObject::CreateUI("Canvas");
        canvas->AddComponent<Canvas>();
        // Four more lock pointers copied from the template's, under an inactive holder so that the panel
        // wakes with all eight in its pool.
        GameObject* holder = GameObject::CreateUI("Holder");
        holder->transform()->SetParent(canvas->transform());
        holder->SetActive(false);
        GameObject* panelObject = GameObject::Instantiate(*Template("PanelBattle"), holder->transform());
        auto* panel = panelObject->GetComponent<Game::PanelBattle>();
        Transform* mount = panel->GunAimPointMount.get();
        std::vector<GameObject*> locks;
        for (int i = 0; i < mount->childCount(); ++i)
            if (auto* p = mount->GetChild(i)->GetComponent<Game::GunAimPointer>(); p && !p->IsDefault)
                locks.push_back(p->gameObject());
        for (int i = 0; static_cast<int>(locks.size()) + i < AIMED; ++i)
            GameObject::Instantiate(*locks[static_cast<std::size_t>(i) % locks.size()], mount);
        holder->SetActive(true);
        if (panel->GunAimPointers.size() < std::size_t(AIMED))
            throw std::runtime_error("the battle panel pooled fewer than 8 lock pointers");
        panel->SetTank(units[0]);

        GameObject* hudRoot = panel->HUD->gameObject();
        GameObject* minimap = GameObject::CreateUI("Minimap");
        minimap->transform()->SetParent(canvas->transform());
        GameObject* hudTemplate = Template("HUD");
        GameObject* iconTemplate = Template("MinimapPlayer");
        for (int i = 1; i <= VEHICLES; ++i) {
            Game::TankUnit* unit = units[static_cast<std::size_t>(i)];
            auto* hud = GameObject::Instantiate(*hudTemplate, hudRoot->transform())->GetComponent<Game::HUD>();
            hud->Init(1000 + i, 3.0f, unit->gameObject(), hudRoot);
            auto* icon = GameObject::Instantiate(*iconTemplate, minimap->transform())
                             ->GetComponent<Game::MinimapPlayer>();
            icon->Init(200.0f, 130.0f, 5.0f, unit);
            icon->Show(unit->transform()->position().x, unit->transform()->position().z);
            driver->icons.push_back(icon);
        }
        driver->panel = panel;
    }

    ~BattleScreen() { Game::GlobalData::ClearAllUnits(); }
};

// Every run of each case; the library's first, shorter runs only find the iteration count, so the summary
// takes the runs of the largest count: the five repetitions.
struct Run {
    long long iterations;
    double seconds; // per frame
    long long allocations;
};
std::map<bool, std::vector<Run>> g_runs;
std::map<bool, int> g_shownPointers;

void BM_BattleScreenFrame(benchmark::State& state) {
    const bool withInterface = state.range(0) != 0;
    BattleScreen screen(withInterface);
    const long long before = HeapAllocations();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        screen.player.RunFrame();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long long allocations = HeapAllocations() - before;
    g_runs[withInterface].push_back({static_cast<long long>(state.iterations()),
                                     seconds / double(state.iterations()), allocations});
    int shown = 0;
    if (Game::PanelBattle* panel = Game::PanelBattle::Instance.get())
        for (const auto& p : panel->GunAimPointers)
            shown += p && p->Unit ? 1 : 0;
    g_shownPointers[withInterface] = shown;
    state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
    state.counters["aim_pointers_shown"] = shown;
}
BENCHMARK(BM_BattleScreenFrame)
    ->ArgName("interface")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Apply([](auto* b) { Repeated(b); });

// The repetitions' frame times, sorted, and their allocations in all.
std::vector<double> Repetitions(bool withInterface, long long& allocations, long long& frames) {
    const std::vector<Run>& runs = g_runs[withInterface];
    long long most = 0;
    for (const Run& r : runs)
        most = std::max(most, r.iterations);
    std::vector<double> times;
    allocations = frames = 0;
    for (const Run& r : runs)
        if (r.iterations == most) {
            times.push_back(r.seconds);
            allocations += r.allocations;
            frames += r.iterations;
        }
    std::sort(times.begin(), times.end());
    return times;
}

void PrintSummary() {
    std::printf("\n%d vehicles, %d aim pointers   frame us: median (min, max) of %d  allocs/frame (in all)\n",
                VEHICLES, AIMED, 5);
    double median[2] = {0, 0};
    for (const bool with : {false, true}) {
        long long allocations = 0, frames = 0;
        const std::vector<double> v = Repetitions(with, allocations, frames);
        if (v.empty()) continue;
        median[with] = v[v.size() / 2];
        std::printf("%-26s  %8.2f (%8.2f, %8.2f)        %.4f (%lld in %lld frames)\n",
                    with ? "with the interface" : "without the interface", median[with] * 1e6, v.front() * 1e6,
                    v.back() * 1e6, double(allocations) / double(frames), allocations, frames);
    }
    if (median[0] > 0 && median[1] > 0)
        std::printf("ratio with / without: %.2f (the interface's own share %.2f us per frame, %d aim pointers "
                    "shown)\n",
                    median[1] / median[0], (median[1] - median[0]) * 1e6, g_shownPointers[true]);
}

} // namespace

int main(int argc, char** argv) {
    Debug::SetMinimumLevel(LogLevel::Error);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    return 0;
}
