// The pictures put what they show where the world's positions and the camera's projection say.
#include "PngRead.h"

#include "battle/vehicle/TankUnit.h"
#include "engine/app/Screen.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/ShapeColliders.h"
#include "engine/render/Camera.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "shell/TankStateType.h"
#include "snapshot/SnapshotPalette.h"
#include "snapshot/SnapshotRecorder.h"
#include "support/PlayerFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
namespace P = Game::SnapshotPalette;
using Engine::Vector3;

// Shots are known by their type's name (or a base's), not by their C++ type.
struct ShotBase : Engine::Behaviour {};
struct Shell : ShotBase {};
// The names and base links are what lets a Shell be recognised as a shot, through its parent's
// declared name.
ENGINE_DECLARE(SnapshotTestShots) {
    Engine::DeclareComponent<ShotBase>("Tests.BulletBase").Base<Engine::Behaviour>();
    Engine::DeclareComponent<Shell>("Tests.Shell").Base<ShotBase>();
}

// Each test builds a small scene, runs a frame, has the recorder write its pictures into a
// temporary folder and probes single pixels. The expected pixel comes from the recorder's own
// mapping, so a test states world or screen positions and not picture coordinates.
class SnapshotPictureTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        dir = UniqueTempDir("snapshot-picture");
        fs::create_directories(dir);
        // Fixes the shape of the screen picture: 1280 x 720 at a width of 512 is a scale of 0.4,
        // which gives a height of 288.
        Engine::Screen::SetResolution(1280, 720);
        // Flat ground 100 m a side, its top at y = 0.
        auto* ground = Engine::GameObject::Create("Ground");
        ground->transform()->SetPosition({0, -0.5f, 0});
        ground->AddComponent<Engine::BoxCollider>()->SetSize({100, 1, 100});
    }
    void TearDown() override {
        PlayerFixture::TearDown();
        fs::remove_all(dir);
    }
    // The yaw is in degrees about the vertical axis. Setting the state to DESTROY is all it takes
    // to make a wreck for the picture.
    Game::TankUnit* Vehicle(const Vector3& at, int side, float yaw, bool destroyed = false) {
        auto* object = Engine::GameObject::Create("Vehicle");
        object->transform()->SetPosition(at);
        object->transform()->SetEulerAngles({0, yaw, 0});
        auto* unit = object->AddComponent<Game::TankUnit>();
        unit->Group = side;
        if (destroyed) unit->State = Game::TankStateType::DESTROY;
        return unit;
    }
    std::string Path(const char* name) const { return (dir / name).string(); }
    // Both pictures of the world now, into map.png and screen.png; the one asked for, read back.
    PngPixels Snapshot(const char* view) {
        // Both files are written on each call, so view must be one of these two names; any other
        // would read back as an empty picture.
        recorder.Take(Path("map.png"), Path("screen.png"));
        return ReadPng(Path(view));
    }
    fs::path dir;
    // Take is given its paths explicitly in these tests, so the path passed here is not where the
    // pictures go.
    Game::SnapshotRecorder recorder{(fs::path(::testing::TempDir()) / "battle.png").string(), 0, nullptr};
};

TEST_F(SnapshotPictureTest, VehiclesSitAtTheirMappedPixelsInTheirSidesColours) {
    struct Case {
        Vector3 at;
        int side;
        float yaw;
        bool destroyed;
    };
    const Case cases[] = {
        {{-30, 0, 20}, 1, 0, false},    {{25, 0, -15}, 2, 90, false}, {{10, 0, 30}, 2, 45, true},
        {{-20, 0, -30}, 1, 200, false}, {{35, 0, 35}, 3, 0, false},
    };
    for (const Case& c : cases)
        Vehicle(c.at, c.side, c.yaw, c.destroyed);
    player->RunFrame();

    const PngPixels map = Snapshot("map.png");
    ASSERT_TRUE(map.ok());
    EXPECT_EQ(map.width, 512);
    EXPECT_EQ(map.height, 512);
    // Read after the picture was taken, so that it is the mapping the picture was drawn with.
    const Game::MapFrame& frame = recorder.map().frame();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "vehicle at " << c.at.x << ", " << c.at.z << " side " << c.side);
        const Engine::Vector2 p = frame.ToPixel(c.at);
        const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
        // At() does not check its arguments, so a position outside the map has to stop the test
        // here.
        ASSERT_TRUE(x >= 0 && y >= 0 && x < map.width && y < map.height);
        // A wreck keeps its side's colour, darkened by the factor 0.45, so its side can still be
        // told.
        const Engine::Color32 want = c.destroyed ? P::Shade(P::Side(c.side), 0.45f) : P::Side(c.side);
        EXPECT_TRUE(Same(map.At(x, y), want))
            << int(map.At(x, y).r) << "," << int(map.At(x, y).g) << "," << int(map.At(x, y).b);
        // A destroyed vehicle burns: an orange ring around it.
        int burning = 0;
        // The window is 33 x 33 pixels and may hang over the map's edge, hence the bounds check.
        // Intact vehicles must have no burning pixel in it, so the wreck has to stand well apart:
        // its nearest neighbour, at (35, 35), is about 25.5 m from (10, 30).
        for (int dy = -16; dy <= 16; ++dy)
            for (int dx = -16; dx <= 16; ++dx)
                if (x + dx >= 0 && y + dy >= 0 && x + dx < map.width && y + dy < map.height)
                    burning += Same(map.At(x + dx, y + dy), P::kBurning) ? 1 : 0;
        EXPECT_EQ(burning > 0, c.destroyed) << burning;
    }
    // Without three distinct colours the checks above could pass for a vehicle drawn in the wrong
    // side's colour.
    EXPECT_FALSE(Same(P::Side(1), P::Side(2)));
    EXPECT_FALSE(Same(P::Side(2), P::Side(3)));
    EXPECT_FALSE(Same(P::Side(1), P::Side(3)));
    // Far from every vehicle the ground shows.
    const Engine::Vector2 empty = frame.ToPixel({0, 0, 0});
    const Engine::Color32 ground = map.At(static_cast<int>(empty.x), static_cast<int>(empty.y));
    for (const int side : {1, 2, 3})
        EXPECT_FALSE(Same(ground, P::Side(side)));
}

TEST_F(SnapshotPictureTest, ShotsAndCapturePointsAreFoundByTheirMarks) {
    struct Case {
        const char* what;
        Vector3 at;
        Engine::Color32 colour;
        bool drawn;
    };
    auto tagged = [](const char* tag, const Vector3& at) {
        auto* o = Engine::GameObject::Create(tag);
        o->SetTag(tag);
        o->transform()->SetPosition(at);
        return o;
    };
    // This object has no component for a shot, so the tag alone must mark it. The next one has no
    // tag and must be found by its component's type.
    tagged("Projectile", {-30, 2, -30});
    Engine::GameObject::Create("shell")->AddComponent<Shell>()->transform()->SetPosition({30, 2, -30});
    // A shot whose component is disabled is not in flight.
    auto* parked = Engine::GameObject::Create("parked");
    parked->transform()->SetPosition({30, 2, 30});
    // Only the component is switched off; the object itself stays active, so the check is on the
    // component's enabled state.
    parked->AddComponent<Shell>()->SetEnabled(false);
    auto* zone = tagged("CapturePoint", {-25, 0, 25});
    auto* trigger = zone->AddComponent<Engine::SphereCollider>();
    // The radius gives the drawn ring its size, 6 m around the zone's position.
    trigger->SetRadius(6);
    trigger->SetIsTrigger(true);
    player->RunFrame();

    const PngPixels map = Snapshot("map.png");
    ASSERT_TRUE(map.ok());
    const Game::MapFrame& frame = recorder.map().frame();
    const float ring = 6 * frame.scale;
    // The ring is sampled half a pixel inside the radius, so that cutting the coordinate to a
    // whole number does not land beyond it. The point 3 m from the centre lies halfway between the
    // centre's mark and the ring.
    const Case cases[] = {
        {"tagged shot", {-30, 2, -30}, P::kShot, true},
        {"shot by type", {30, 2, -30}, P::kShot, true},
        {"disabled shot", {30, 2, 30}, P::kShot, false},
        {"zone centre", {-25, 0, 25}, P::kZone, true},
        {"zone ring", {-25 + 6 - 0.5f / frame.scale, 0, 25}, P::kZone, true},
        {"inside the ring", {-25 + 3, 0, 25}, P::kZone, false},
    };
    // With a ring of more than 8 pixels, the halfway point is more than 4 pixels from both the
    // centre and the ring, so neither mark should cover it.
    ASSERT_GT(ring, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Engine::Vector2 p = frame.ToPixel(c.at);
        EXPECT_EQ(Same(map.At(static_cast<int>(p.x), static_cast<int>(p.y)), c.colour), c.drawn);
    }
}

TEST_F(SnapshotPictureTest, GroundIsShadedByHeightAndBuildingsShowTheirFootprints) {
    // A height field rising 20 m from west to east beside the flat ground, and a 10 m house.
    auto* hill = Engine::GameObject::Create("Hill");
    hill->transform()->SetPosition({60, 0, -50});
    // Two samples a side, 0 in the west and 1 in the east, scaled by 20 m. From x = 60 to 160 the
    // height is 20 * (x - 60) / 100: 2 m at x = 70 and 18 m at x = 150.
    hill->AddComponent<Engine::TerrainCollider>()->SetHeights(2, 2, {0, 1, 0, 1}, {100, 20, 100});
    auto* house = Engine::GameObject::Create("House");
    house->transform()->SetPosition({-20, 5, 20});
    house->transform()->SetEulerAngles({0, 45, 0});
    // A cube of 10 m centred at y = 5 stands exactly on the ground.
    house->AddComponent<Engine::BoxCollider>()->SetSize({10, 10, 10});
    player->RunFrame();

    const PngPixels map = Snapshot("map.png");
    ASSERT_TRUE(map.ok());
    const Game::MapFrame& frame = recorder.map().frame();
    auto at = [&](const Vector3& world) {
        const Engine::Vector2 p = frame.ToPixel(world);
        return map.At(static_cast<int>(p.x), static_cast<int>(p.y));
    };
    auto brightness = [](Engine::Color32 c) { return c.r + c.g + c.b; };
    // Compares 18 m with 2 m of height. The sum of the channels must differ by more than 60, so a
    // barely visible shade would not pass.
    EXPECT_GT(brightness(at({150, 0, 0})), brightness(at({70, 0, 0})) + 60);
    // The sums are integers, so "greater than the other minus 1" means at least as bright: 2 m of
    // height may share the shade of level ground but may not be darker.
    EXPECT_GT(brightness(at({70, 0, 0})), brightness(at({20, 0, -20})) - 1);
    // The house turned by 45 degrees: its centre and the point 6 m east of it (inside its corner) are
    // building, 4.5 m north-east of the centre (past its side) is not.
    EXPECT_TRUE(Same(at({-20, 0, 20}), P::kBuilding));
    // Turned by 45 degrees, the house points a corner east, and half its diagonal is 5 * 1.414 =
    // 7.07 m, so 6 m is still inside.
    EXPECT_TRUE(Same(at({-14, 0, 20}), P::kBuilding));
    // 3.6 m along both axes is 5.09 m on the diagonal, just past the wall, which is 5 m from the
    // centre in that direction. A footprint drawn without the rotation would cover this point.
    EXPECT_FALSE(Same(at({-20 + 3.6f, 0, 20 + 3.6f}), P::kBuilding));
    // The 1 m ground slab is ground, not a building; beyond the static world there is no ground.
    EXPECT_FALSE(Same(at({20, 0, -20}), P::kBuilding));
    EXPECT_TRUE(Same(map.At(map.width - 2, map.height / 2), P::kBackground));
}

TEST_F(SnapshotPictureTest, ScreenViewPutsABoxAndAnInterfaceRectangleWhereTheCameraProjectsThem) {
    auto* cameraObject = Engine::GameObject::Create("Camera");
    cameraObject->SetTag("MainCamera");
    cameraObject->transform()->SetPosition({0, 6, -20});
    // From 6 m up, aimed at a point 1 m high and 20 m ahead, the view tilts down by about 14
    // degrees, which brings both ground and sky into the picture.
    cameraObject->transform()->LookAt(Vector3{0, 1, 0});
    auto* camera = cameraObject->AddComponent<Engine::Camera>();
    // A crate on a rigid body, drawn as a box of its own.
    auto* crate = Engine::GameObject::Create("Crate");
    crate->transform()->SetPosition({6, 1, 0});
    crate->AddComponent<Engine::BoxCollider>()->SetSize({2, 2, 2});
    // Kinematic, so gravity does not move the crate during the frame and the projected points
    // still fit it.
    crate->AddComponent<Engine::Rigidbody>()->SetIsKinematic(true);

    auto* canvasObject = Engine::GameObject::CreateUI("Canvas");
    canvasObject->AddComponent<Engine::Canvas>();
    auto* panel = Engine::GameObject::CreateUI("Panel");
    panel->transform()->SetParent(canvasObject->transform(), false);
    auto* rect = static_cast<Engine::RectTransform*>(panel->transform());
    // With anchors and pivot all at the lower left corner, the anchored position is the panel's
    // own lower left corner, measured from that of the canvas.
    rect->SetAnchorMin({0, 0});
    rect->SetAnchorMax({0, 0});
    rect->SetPivot({0, 0});
    rect->SetAnchoredPosition({100, 500});
    rect->SetSizeDelta({200, 100});
    panel->AddComponent<Engine::Image>()->color = Engine::Color(1, 0, 1, 1);
    // An inactive graphic is not drawn.
    auto* hidden = Engine::GameObject::CreateUI("Hidden");
    hidden->transform()->SetParent(canvasObject->transform(), false);
    auto* hiddenRect = static_cast<Engine::RectTransform*>(hidden->transform());
    // Anchors and pivot are left as created. The last check of this test looks for this graphic's
    // colour at the screen's centre, (640, 360).
    hiddenRect->SetAnchoredPosition({0, 0});
    hiddenRect->SetSizeDelta({100, 100});
    hidden->AddComponent<Engine::Image>()->color = Engine::Color(0, 1, 1, 1);
    hidden->SetActive(false);
    player->RunFrame();

    const PngPixels screen = Snapshot("screen.png");
    ASSERT_TRUE(screen.ok());
    EXPECT_EQ(screen.width, 512);
    EXPECT_EQ(screen.height, 288);
    const Game::ScreenPicture& view = recorder.screen();
    // Takes screen coordinates, whose y counts up from the bottom, and turns them into picture
    // coordinates, whose y counts down: (200, 550) becomes (200 * 0.4, (720 - 550) * 0.4) = (80,
    // 68).
    auto pixel = [&](float sx, float sy) {
        const Engine::Vector2 p = view.ToPixel(sx, sy);
        return screen.At(static_cast<int>(p.x), static_cast<int>(p.y));
    };
    // The depth in s.z is not looked at, so this is only meant for points in front of the camera.
    auto project = [&](const Vector3& world) {
        const Vector3 s = camera->WorldToScreenPoint(world);
        return pixel(s.x, s.y);
    };
    // The crate's near face, the ground in front of the camera, the sky above the horizon.
    const Engine::Color32 crateFace = project({6, 1, -1});
    // The crate's colour (red over green over blue), shaded; the ground is greener than red.
    EXPECT_TRUE(crateFace.r > crateFace.g && crateFace.g > crateFace.b)
        << int(crateFace.r) << "," << int(crateFace.g) << "," << int(crateFace.b);
    EXPECT_FALSE(Same(project({-6, 0, -5}), P::kSky));
    EXPECT_TRUE(Same(pixel(640, 715), P::kSky));
    EXPECT_FALSE(Same(crateFace, project({-6, 0, -5})));
    // The panel covers screen pixels 100..300 across and 500..600 up.
    EXPECT_TRUE(Same(pixel(200, 550), Engine::Color32(255, 0, 255, 255)));
    // Probes 5 screen pixels inside the upper left corner; the next two probe 5 pixels outside the
    // left and the upper edge. At a scale of 0.4 that is 2 picture pixels, enough to keep rounding
    // at the border out of it.
    EXPECT_TRUE(Same(pixel(105, 595), Engine::Color32(255, 0, 255, 255)));
    EXPECT_FALSE(Same(pixel(95, 550), Engine::Color32(255, 0, 255, 255)));
    EXPECT_FALSE(Same(pixel(200, 605), Engine::Color32(255, 0, 255, 255)));
    EXPECT_FALSE(Same(pixel(640, 360), Engine::Color32(0, 255, 255, 255)));
}

TEST_F(SnapshotPictureTest, TheSameSceneGivesTheSameBytes) {
    Vehicle({-10, 0, 5}, 1, 30);
    Vehicle({12, 0, -8}, 2, 250, true);
    player->RunFrame();
    recorder.Take(Path("a-map.png"), Path("a-screen.png"));
    // No frame runs between the two calls, so the scene is the same and any difference would come
    // from the drawing or the encoding.
    recorder.Take(Path("b-map.png"), Path("b-screen.png"));
    EXPECT_EQ(FileText(Path("a-map.png")), FileText(Path("b-map.png")));
    EXPECT_EQ(FileText(Path("a-screen.png")), FileText(Path("b-screen.png")));
    // FileText returns an empty string for a file it cannot open, so two missing pictures would
    // otherwise count as equal.
    EXPECT_FALSE(FileText(Path("a-map.png")).empty());
}

TEST_F(SnapshotPictureTest, BadPathsAreRefusedNamingThem) {
    fs::create_directories(dir / "folder.png");
    struct Case {
        std::string path;
        const char* says;
    };
    // The file itself need not exist, but its folder must. Each message is matched only in part.
    const Case cases[] = {
        {Path("folder.png"), "is a folder"},
        {Path("missing/battle.png"), "does not exist"},
        {"", "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            Game::SnapshotRecorder::CheckPath(c.path);
            // Reached only if CheckPath accepted the path. An exception of another type is not
            // caught here and fails the test as well.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    // A file that cannot be written at the time of the picture.
    EXPECT_THROW(recorder.Take(Path("folder.png"), Path("screen.png")), std::runtime_error);
    // Here the map's path is good and only the screen's folder is missing, so a failure of the
    // second picture has to be reported too.
    EXPECT_THROW(recorder.Take(Path("map.png"), Path("gone/screen.png")), std::runtime_error);
}

} // namespace
