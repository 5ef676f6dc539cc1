/*
 * Drives the boot of Main frame by frame against fake services that write down what Main asks for
 * in one ordered list, and checks that list together with the boot stage, the failure flag and the
 * log. SetUp installs the fake, a test then builds the scene, StartUpFrame runs the first frame,
 * and further frames give the timed checks a chance to happen. Tests steer the boot through the
 * fake: onStart plays the part of a script's Start, and calling pending finishes the asset load.
 * The push service, GlobalData and Main's services are static state, so the fixture resets them
 * around each test.
 */
#include "engine/app/PushService.h"
#include "engine/app/Screen.h"
#include "engine/assets/ObjectTree.h"
#include "engine/core/LogCapture.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/ui/Canvas.h"
#include "shell/GlobalData.h"
#include "shell/Main.h"
#include "shell/Managers.h"
#include "shell/StartupServices.h"
#include "support/PlayerFixture.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Engine::GameObject;
using Engine::PushService;
using Game::BootStage;
using Game::Main;
using Status = PushService::DependencyStatus;
using namespace std::chrono_literals;

// Records what the start-up asks for; the asset load completes only when a test says so.
class FakeServices final : public Game::StartupServices {
public:
    void AddManagers(GameObject& gm) override { calls.push_back("AddManagers " + gm.name()); }
    void TakeInputManager(GameObject& im) override { calls.push_back("TakeInputManager " + im.name()); }
    void LoadIndexFile(bool fromMain) override {
        // The two texts keep the index sources apart: the boot up to the updater passes false,
        // while StartMain leads to a call with true.
        calls.push_back(fromMain ? "Index download" : "Index shipped");
    }
    void StartLuaVM() override {
        ++vms;
        calls.push_back("StartLuaVM");
    }
    // Stays false unless a test sets it, even while onStart is running, so the test decides
    // whether Main believes a script is on the stack.
    bool ScriptRunning() const override { return scriptRunning; }
    void RunStart(std::string_view module, Main&) override {
        calls.push_back("RunStart " + std::string(module));
        // The call is recorded before the throw, so a failed start still shows up in the list and
        // a retry could be counted.
        if (failModule == module) throw std::runtime_error("module " + failModule + " has no function Start");
        if (onStart) onStart(module);
    }
    void LoadAsset(const std::string& ab, const std::string& asset,
                   std::function<void(Engine::Object*)> done) override {
        calls.push_back("LoadAsset " + ab + "/" + asset);
        // Holding the callback instead of calling it lets a test look at the state between request
        // and answer. There is one slot, so a second load would replace the callback of the first.
        pending = std::move(done);
    }
    void TakeAudioManager(GameObject& copy) override { calls.push_back("TakeAudioManager " + copy.name()); }

    bool Has(const std::string& call) const {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    std::vector<std::string> calls;
    // Counts machine starts; a value of 1 after the boot means the updater's machine is still the
    // one in use.
    int vms = 0;
    bool scriptRunning = false;
    std::string failModule;
    std::function<void(std::string_view)> onStart;
    std::function<void(Engine::Object*)> pending;
};

// 1/16 s frames: the 0.2 s checks fall between frames at exact binary times.
class MainStartupTest : public PlayerFixture {
protected:
    void SetUp() override {
        // Must come before the base SetUp, which builds the player from these options.
        options.frameDelta = 0.0625f;
        PlayerFixture::SetUp();
        PushService::Instance().Reset();
        Game::GlobalData::PushReady = false;
        // A new fake for each test, so no recorded call, failing module or onStart from an earlier
        // test is left in it.
        services = std::make_shared<FakeServices>();
        Main::SetStartupServices(services);
    }
    void TearDown() override {
        PushService::Instance().Reset();
        Main::SetStartupServices(nullptr);
        Game::GlobalData::PushReady = false;
        Game::GlobalData::UIRoot = nullptr;
        PlayerFixture::TearDown();
    }
    // The start scene, leaving out the object named `without`.
    Main* BuildScene(const std::string& without = {}) {
        GameObject* root = GameObject::Create("Main");
        // Main can be added before the objects it needs exist, because it looks for them only once
        // the first frame runs.
        Main* main = root->AddComponent<Main>();
        for (const char* name : {"GameManager", "UIManager", "InputManager", "Pool"})
            if (without != name) GameObject::Create(name);
        // UIRoot needs its parent, so leaving out UIManager leaves out UIRoot as well. Two objects
        // are then missing, and the log still has to name UIManager.
        if (GameObject* ui = GameObject::Find("UIManager"); ui && without != "UIRoot")
            GameObject::Create("UIRoot")->transform()->SetParent(ui->transform());
        return main;
    }
    // Runs the start-up frame and lets a test that runs on a thread end before the next one.
    void StartUpFrame() {
        player->RunFrame();
        ASSERT_TRUE(PushService::Instance().WaitForChecks(10s));
    }

    std::shared_ptr<FakeServices> services;
};

TEST_F(MainStartupTest, BuildsInOrderThenStartsTheUpdaterOnceThePushTestThreadIsSeenDone) {
    // The outcome of the push test never blocks the boot: the updater starts in each row, and only
    // the frame and PushReady differ.
    const struct {
        const char* name;
        bool inlineTest, failToStart;
        Status status;
        int updateFrame; // frame in which "Update" starts: 1 is the start-up frame
        bool pushReady;
    } cases[] = {
        {"finished before the first check", true, false, Status::Available, 1, true},
        {"finished later: the next 0.2 s check", false, false, Status::Available, 5, true},
        {"not available", true, false, Status::UnavailableMissing, 1, false},
        {"not available, later", false, false, Status::UnavailableOther, 5, false},
        {"cannot start", false, true, Status::Available, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row boots from nothing: a new player, a reset push service and an empty call list,
        // or the previous row's results would count towards this one.
        Restart(options);
        PushService::Instance().Reset();
        Game::GlobalData::PushReady = false;
        services->calls.clear();
        // A test on its thread takes 100 ms of real time, so the check in the start-up frame (microseconds
        // after it began, however slow the build) sees it running; StartUpFrame then waits for it to end.
        PushService::Instance().ConfigureDependencyTest(c.status, c.inlineTest ? 0ms : 100ms, c.failToStart,
                                                        c.inlineTest);
        Engine::LogCapture log;
        BuildScene();
        StartUpFrame();
        int frame = 1;
        // The limit of 10 keeps a boot that never reaches the updater from hanging the test. If
        // the push test is still running at the first check, the next check is due 0.2 s later:
        // 0.2 / 0.0625 = 3.2, so it falls four frames on, in frame 5.
        while (!services->Has("RunStart Update") && frame < 10) {
            player->RunFrame();
            ++frame;
        }
        EXPECT_EQ(c.updateFrame, frame);
        EXPECT_EQ(BootStage::Update, Main::stage());
        EXPECT_EQ(c.pushReady, Game::GlobalData::PushReady);
        EXPECT_FALSE(Main::bootFailed());
        // Comparing the whole list checks the order and also catches a repeated or an extra step.
        const std::vector<std::string> expected = {"AddManagers GameManager", "TakeInputManager InputManager",
                                                   "Index shipped", "StartLuaVM", "RunStart Update"};
        EXPECT_EQ(expected, services->calls);
        // The test scene's UIRoot has a plain transform.
        EXPECT_FALSE(Game::GlobalData::UIRoot);
        EXPECT_TRUE(log.Contains("UIRoot has no rectangle transform", Engine::LogLevel::Warning));
        // A push test that could not start has no status to report, so the status name is expected
        // in the log only for the rows that ran and came back unavailable.
        if (!c.pushReady && !c.failToStart) {
            EXPECT_TRUE(log.Contains(std::string(Engine::DependencyStatusName(c.status))));
        }
    }
}

// Counterpart of the scene made by BuildScene, whose UIRoot has a plain transform and so leaves
// GlobalData::UIRoot unset. Here the sample scene file is loaded into the active scene and
// provides the rectangle.
TEST_F(MainStartupTest, TheSampleStartSceneSetsUIRootToTheRectangleOfAScreenCanvas) {
    std::ifstream file(SAMPLE_START_SCENE);
    ASSERT_TRUE(file) << SAMPLE_START_SCENE;
    std::stringstream text;
    text << file.rdbuf();
    Engine::AssetContext context;
    context.document = "Start.scene";
    // Set before the scene is built and the frame is run, because the rectangle expected at the
    // end is this screen size.
    Engine::Screen::SetResolution(1280, 720);
    Engine::ObjectTree::BuildScene(text.str(), context, Engine::World::Require("test").activeScene());
    StartUpFrame();
    EXPECT_FALSE(Main::bootFailed());
    ASSERT_TRUE(Game::GlobalData::UIRoot);
    EXPECT_EQ("UIRoot", Game::GlobalData::UIRoot->gameObject()->name());
    EXPECT_NE(nullptr, Game::GlobalData::UIRoot->GetComponent<Engine::Canvas>());
    EXPECT_EQ(Engine::Rect(0, 0, 1280, 720),
              Engine::RectTransformUtility::PixelRect(*Game::GlobalData::UIRoot))
        << "the interface covers the screen";
}

// Leaves out one object at a time. Even when the object is Pool, the last one created, no manager
// may have been added and no machine started.
TEST_F(MainStartupTest, AMissingFixedObjectIsNamedAndStopsTheBoot) {
    for (const char* missing : {"GameManager", "UIManager", "UIRoot", "InputManager", "Pool"}) {
        SCOPED_TRACE(missing);
        Restart(options);
        services->calls.clear();
        Main::SetStartupServices(services);
        Engine::LogCapture log;
        BuildScene(missing);
        StartUpFrame();
        // Ten frames are 0.625 s, enough for three more 0.2 s checks, so a boot that carried on
        // after the error would show up in the call list.
        player->RunFrames(10);
        EXPECT_TRUE(log.Contains(missing, Engine::LogLevel::Error));
        EXPECT_TRUE(services->calls.empty()) << "nothing is built before every object is found";
        EXPECT_TRUE(Main::bootFailed());
        EXPECT_EQ(BootStage::None, Main::stage());
    }
}

TEST_F(MainStartupTest, StartMainKeepsTheUpdaterMachineUntilTheAudioManagerHasLoaded) {
    PushService::Instance().ConfigureDependencyTest(Status::Available, 0ms, false, true);
    Main* main = BuildScene();
    // Acts as the updater's script calling StartMain from its own Start. scriptRunning stays
    // false, so nothing is put off to the end of the frame.
    services->onStart = [&](std::string_view module) {
        if (module == "Update") main->StartMain();
    };
    StartUpFrame();
    player->RunFrames(3);
    EXPECT_TRUE(services->Has("Index download"));
    EXPECT_TRUE(services->Has("LoadAsset audiomanager/audiomanager"));
    EXPECT_EQ(1, services->vms) << "the updater's machine runs on";
    EXPECT_EQ(BootStage::Update, Main::stage());
    ASSERT_TRUE(services->pending);

    GameObject* prefab = GameObject::Create("audiomanager");
    // Answering the load does the rest of the work inside this call, with no frame in between: the
    // copy is handed over, the second machine starts and the Main module runs.
    services->pending(prefab);
    EXPECT_EQ(2, services->vms);
    EXPECT_EQ("RunStart Main", services->calls.back());
    // The list ends with TakeAudioManager, StartLuaVM, RunStart Main, so the hand-over is third
    // from the end. The name shows that the copy is called AudioManager, unlike the prefab
    // audiomanager.
    EXPECT_EQ("TakeAudioManager AudioManager", services->calls[services->calls.size() - 3]);
    EXPECT_EQ(BootStage::Main, Main::stage());
    EXPECT_NE(nullptr, GameObject::Find("AudioManager"));
}

TEST_F(MainStartupTest, StartUpdateFromARunningScriptWaitsUntilTheEndOfTheFrame) {
    PushService::Instance().ConfigureDependencyTest(Status::Available, 0ms, false, true);
    Main* main = BuildScene();
    int vmsInsideTheScript = -1;
    services->onStart = [&](std::string_view module) {
        // Only the first start of the updater asks for a restart. The restarted updater comes
        // through here too, and without the second condition it would request yet another one.
        if (module != "Update" || vmsInsideTheScript >= 0) return;
        services->scriptRunning = true;
        main->StartUpdate();
        // Read while the script still counts as running, to prove that StartUpdate returned
        // without starting a second machine.
        vmsInsideTheScript = services->vms;
        services->scriptRunning = false;
    };
    // One frame holds both starts: the regular one and the restart that was put off until the
    // script had returned.
    StartUpFrame();
    EXPECT_EQ(1, vmsInsideTheScript) << "the VM the script runs on is not restarted under it";
    EXPECT_EQ(2, services->vms) << "the restart came at the end of the frame";
    EXPECT_EQ(2, std::count(services->calls.begin(), services->calls.end(), "RunStart Update"));
    EXPECT_FALSE(Main::bootFailed());
}

TEST_F(MainStartupTest, AnAudioManagerThatArrivesInsideTheCallingScriptEntersMainAtTheEndOfTheFrame) {
    PushService::Instance().ConfigureDependencyTest(Status::Available, 0ms, false, true);
    Main* main = BuildScene();
    // Created before the frame because the script answers the load with it during that frame.
    GameObject* prefab = GameObject::Create("audiomanager");
    int vmsInsideTheScript = -1;
    services->onStart = [&](std::string_view module) {
        // The Main module's start also arrives here once the boot moves on, and it must not begin
        // a second load.
        if (module != "Update") return;
        // An archive already open answers the load at once, while the script is still on the stack.
        services->scriptRunning = true;
        main->StartMain();
        ASSERT_TRUE(services->pending);
        services->pending(prefab);
        vmsInsideTheScript = services->vms;
        services->scriptRunning = false;
    };
    StartUpFrame();
    EXPECT_EQ(1, vmsInsideTheScript) << "the VM the script runs on is not restarted under it";
    EXPECT_EQ(2, services->vms);
    EXPECT_TRUE(services->Has("RunStart Main"));
    EXPECT_EQ(BootStage::Main, Main::stage());
    EXPECT_FALSE(Main::bootFailed());
}

TEST_F(MainStartupTest, AnAudioManagerAssetThatIsNoSceneObjectEndsTheBootInTheUpdater) {
    PushService::Instance().ConfigureDependencyTest(Status::Available, 0ms, false, true);
    Main* main = BuildScene();
    services->onStart = [&](std::string_view module) {
        if (module == "Update") main->StartMain();
    };
    Engine::LogCapture log;
    StartUpFrame();
    ASSERT_TRUE(services->pending);
    // A null answer is a failed load. The flag reports the failure, but the stage stays at Update
    // and no second machine is started, so the updater can keep running.
    services->pending(nullptr);
    EXPECT_TRUE(log.Contains("audiomanager is missing or not a scene object", Engine::LogLevel::Error));
    EXPECT_EQ(1, services->vms) << "the updater's machine runs on";
    EXPECT_FALSE(services->Has("RunStart Main"));
    EXPECT_EQ(BootStage::Update, Main::stage());
    EXPECT_TRUE(Main::bootFailed());
}

TEST_F(MainStartupTest, AnUpdaterModuleWithoutStartEndsThatStep) {
    PushService::Instance().ConfigureDependencyTest(Status::Available, 0ms, false, true);
    services->failModule = "Update";
    Engine::LogCapture log;
    BuildScene();
    StartUpFrame();
    // Five frames are 0.3125 s, longer than the 0.2 s between checks, so a retry would have been
    // recorded by now.
    player->RunFrames(5);
    EXPECT_TRUE(log.Contains("has no function Start", Engine::LogLevel::Error));
    EXPECT_EQ("RunStart Update", services->calls.back()) << "the host does not retry";
    EXPECT_EQ(1, std::count(services->calls.begin(), services->calls.end(), "RunStart Update"));
    EXPECT_FALSE(services->Has("LoadAsset audiomanager/audiomanager"));
    EXPECT_TRUE(Main::bootFailed());
}

// The scene holds nothing but Main. Without services no boot begins, so the absent fixed objects
// are not reported as errors.
TEST_F(MainStartupTest, WithoutServicesMainOnlyForwardsTicks) {
    Main::SetStartupServices(nullptr);
    Engine::LogCapture log;
    GameObject::Create("Main")->AddComponent<Main>();
    player->RunFrames(3);
    EXPECT_EQ(0, log.Count(Engine::LogLevel::Error));
    EXPECT_EQ(BootStage::None, Main::stage());
}

} // namespace
