// The beam: it follows its muzzle, stops at the first blocking surface, keeps its line and impact marker
// there, reports a 0.5 m thick ray to the handler every step, scrolls its texture and pauses while its
// vehicle is destroyed.
#include "BulletTestFixture.h"

#include "battle/projectile/Laser.h"
#include "engine/core/Random.h"
#include "engine/loop/Time.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector2.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using Engine::GameObject;
using Engine::Quaternion;
using Engine::Vector3;
using Game::Laser;

namespace {

// Drives a Laser through whole frames and checks what each step leaves behind: its length, line,
// marker, texture offset and the hit lists given to its handler. Scenes use two layers, WALL for
// what may end the beam and TARGET for what it may report, so the two masks passed to Set can be
// told apart. A test makes a beam with Beam, launches it with Fire or Set and then runs frames,
// because length and reports only appear once a step has run. Tests that loop over rows begin each
// row in a fresh scene.
constexpr float EPS = 1e-3f;
constexpr int WALL = 8;
constexpr int TARGET = 9;
constexpr std::int32_t WALL_MASK = 1 << WALL;
constexpr std::int32_t TARGET_MASK = 1 << TARGET;

void ExpectNear(const Vector3& actual, const Vector3& expected, float eps = EPS) {
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

class LaserBeamTest : public BulletFixture {
protected:
    // A beam object with its line (sharing `shared` as authored), Init run.
    Laser* Beam(const std::string& name = "laser") {
        auto* go = GameObject::Create(name);
        auto* line = go->AddComponent<Engine::LineRenderer>();
        // The line's points are in the beam's own space, so its far end is simply (0, 0,
        // BeamLength) wherever the muzzle stands and however it is turned.
        line->useWorldSpace = false;
        line->SetPositionCount(2);
        // Kept in the fixture so that tests can tell the authored material from the instance the
        // beam draws with.
        shared = std::make_shared<Engine::Material>(Engine::Shader::Find(Engine::Shader::BUILTIN_UNLIT));
        line->SetSharedMaterial(shared);
        // The line has to be on the object before Init runs, since Init throws when it finds none.
        auto* laser = go->AddComponent<Laser>();
        laser->Init();
        return laser;
    }
    static void Fire(Laser* laser, Engine::Transform* muzzle, float maxLength = 50.0f,
                     Game::TankUnit* tank = nullptr) {
        // The aim point is a filler: the beam takes its direction from the muzzle, so a test that
        // wants another direction has to turn the muzzle, not change this vector.
        laser->Set(tank, 5, TARGET_MASK, maxLength, muzzle, Vector3(0.0f, 0.0f, 999.0f), WALL_MASK);
    }
    // A wall whose near face is at `z`.
    static Engine::BoxCollider* Wall(float z, bool trigger = false) {
        // A plate is centred on the z it is given and is 0.1 thick, so its centre lies 0.05 behind
        // the wanted face: Wall(12) puts the centre at 12.05 and the face at 12.
        return Plate("wall", z + 0.05f, WALL, trigger);
    }
    // A target whose near face is at `z`.
    static Engine::BoxCollider* Target(const std::string& name, float z, bool trigger = false) {
        return Plate(name, z + 0.05f, TARGET, trigger);
    }

    std::shared_ptr<Engine::Material> shared;
};

TEST_F(LaserBeamTest, InitTakesTheLineItsOwnMaterialAndARandomOffset) {
    // A fixed seed makes the 20 offsets the same in every run, so the comparison of the first with
    // the last cannot fail by chance.
    Engine::Random::InitState(11);
    std::vector<float> offsets;
    for (int i = 0; i < 20; ++i) {
        Laser* laser = Beam("laser" + std::to_string(i));
        ASSERT_NE(laser->LineRender.get(), nullptr);
        EXPECT_EQ(laser->LineRender.get(), laser->GetComponent<Engine::LineRenderer>());
        ASSERT_NE(laser->LineRenderMat, nullptr);
        EXPECT_NE(laser->LineRenderMat, shared) << "an instance of its own, not the authored material";
        EXPECT_EQ(laser->LineRenderMat, laser->LineRender->material());
        EXPECT_GE(laser->InitialBeamOffset, 0.0f);
        EXPECT_LE(laser->InitialBeamOffset, 5.0f);
        offsets.push_back(laser->InitialBeamOffset);
    }
    EXPECT_NE(offsets.front(), offsets.back()) << "drawn at random";

    // An object without a line cannot serve as a beam. Init has to throw, and the message must
    // name both the object and the component it lacks.
    auto* bare = GameObject::Create("bare beam")->AddComponent<Laser>();
    try {
        bare->Init();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("bare beam"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("line renderer"), std::string::npos) << e.what();
    }
}

TEST_F(LaserBeamTest, SetLaunchesAsALaserFacingAsTheMuzzle) {
    Laser* laser = Beam();
    const Quaternion aim = Quaternion::Euler(-10.0f, 30.0f, 0.0f);
    Game::TankUnit* tank = Vehicle();
    // A stale value, so that the zero expected below shows that Set resets the timer.
    laser->Timer = 4.0f;
    laser->Set(tank, 77, TARGET_MASK, 35.0f, Muzzle(Vector3(1.0f, 2.0f, 3.0f), aim), Vector3::zero,
               WALL_MASK);
    EXPECT_EQ(laser->Type, Game::BulletType::LASER);
    EXPECT_EQ(laser->BulletId, 77);
    EXPECT_EQ(laser->Tank.get(), tank);
    EXPECT_EQ(laser->HitTestLayerMask, TARGET_MASK);
    EXPECT_EQ(laser->BlockLayerMask, WALL_MASK);
    EXPECT_EQ(laser->MaxLength, 35.0f);
    EXPECT_EQ(laser->Timer, 0.0f);
    ExpectNear(laser->transform()->position(), Vector3(1.0f, 2.0f, 3.0f));
    // A quaternion and its negative are the same rotation, hence the absolute value. A dot product
    // above 0.9999 means the two differ by less than about 1.6 degrees.
    EXPECT_GT(std::abs(Quaternion::Dot(laser->transform()->rotation(), aim)), 0.9999f);

    // Three kinds of bad length, as no single comparison catches them all: NaN is not less than
    // zero, and infinity is a positive number.
    for (const float bad :
         {-1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(bad);
        try {
            laser->Set(tank, 78, TARGET_MASK, bad, Muzzle(), Vector3::zero, WALL_MASK);
            FAIL() << "no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("maxLength"), std::string::npos) << e.what();
        }
        // The id is still that of the earlier launch, so the length is checked before Set stores
        // the new id.
        EXPECT_EQ(laser->BulletId, 77) << "a refused launch changes nothing";
    }
}

TEST_F(LaserBeamTest, TheBeamStopsAtTheWallAndReportsOnlyWhatLiesWithinItsLengthPlusTheRadius) {
    // Each row gives the length the beam should reach and the names it should report. The
    // reporting sphere has a radius of 0.5, so a beam of length 12 reports faces up to 12.5 and
    // one of length 50 up to 50.5.
    const struct {
        const char* name;
        bool wall, wallIsTrigger;
        float beamLength;
        std::vector<std::string> reported;
    } rows[] = {
        // 12.4 lies within 12 + 0.5 of the sphere's centre; 13 does not.
        {"a wall at 12 of 50", true, false, 12.0f, {"near", "trigger", "edge"}},
        {"nothing blocks", false, false, 50.0f, {"near", "trigger", "edge", "past", "far"}},
        {"a trigger on the block layer does not block",
         true,
         true,
         50.0f,
         {"near", "trigger", "edge", "past", "far"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh();
        calls.clear();
        if (row.wall) Wall(12.0f, row.wallIsTrigger);
        // The targets are created out of order, so the nearest-first lists cannot come from the
        // order of creation.
        Target("far", 30.0f);
        Target("past", 13.0f);
        Target("edge", 12.4f);
        Target("trigger", 8.0f, true);
        Target("near", 5.0f);
        // At 52 this lies outside even the unblocked reach of 50 + 0.5, so no row lists it.
        Target("beyond reach", 52.0f);
        Laser* laser = Beam();
        laser->Callback = Recorder(true); // accepting stops nothing
        Fire(laser, Muzzle());
        player->RunFrames(3);
        EXPECT_NEAR(laser->BeamLength, row.beamLength, 0.01f);
        ExpectNear(laser->LineRender->GetPosition(1), Vector3(0.0f, 0.0f, laser->BeamLength));
        ASSERT_EQ(calls.size(), 3u) << "one report every step";
        for (const auto& call : calls) {
            EXPECT_EQ(call.names, row.reported);
            for (std::size_t i = 1; i < call.distances.size(); ++i)
                EXPECT_LE(call.distances[i - 1], call.distances[i]) << "nearest first";
        }
        // The stored block hit has a collider only when something stopped the beam; a trigger in
        // the way leaves it empty.
        EXPECT_EQ(laser->BlockHitPoint.collider() != nullptr, row.wall && !row.wallIsTrigger);
    }
}

TEST_F(LaserBeamTest, TheImpactMarkerSitsHalfAMetreBeforeTheBeamsEnd) {
    // The marker is placed in world space, so it takes the muzzle's height of 1: 12 - 0.5 gives
    // 11.5, and 50 - 0.5 gives 49.5.
    const struct {
        const char* name;
        bool wall;
        Vector3 marker;
    } rows[] = {{"blocked at 12", true, Vector3(0.0f, 1.0f, 11.5f)},
                {"unblocked: at the full reach", false, Vector3(0.0f, 1.0f, 49.5f)}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh();
        if (row.wall) Wall(12.0f);
        Laser* laser = Beam();
        laser->RayImpact = GameObject::Create("impact")->transform();
        Fire(laser, Muzzle(Vector3(0.0f, 1.0f, 0.0f)));
        player->RunFrame();
        ExpectNear(laser->RayImpact->position(), row.marker, 0.01f);
    }
    // Without a marker the step goes on.
    Fresh();
    Wall(12.0f);
    Laser* laser = Beam();
    Fire(laser, Muzzle());
    player->RunFrame();
    EXPECT_NEAR(laser->BeamLength, 12.0f, 0.01f);
}

TEST_F(LaserBeamTest, TheBeamFollowsTheMuzzlesPositionButKeepsItsLaunchDirection) {
    Wall(12.0f);
    Laser* laser = Beam();
    Engine::Transform* muzzle = Muzzle();
    Fire(laser, muzzle);
    player->RunFrame();
    // The muzzle is both moved and turned. A beam that took over the new rotation would point
    // along +x, miss the wall and grow to 50; one that keeps its direction ends after 12 - 4 = 8.
    muzzle->SetPosition(Vector3(0.5f, 0.0f, 4.0f));
    muzzle->SetRotation(Quaternion::Euler(0.0f, 90.0f, 0.0f));
    player->RunFrame();
    ExpectNear(laser->transform()->position(), Vector3(0.5f, 0.0f, 4.0f));
    ExpectNear(laser->transform()->forward(), Vector3::forward);
    EXPECT_NEAR(laser->BeamLength, 8.0f, 0.01f) << "still along +z, from the muzzle's new place";
}

TEST_F(LaserBeamTest, TheBeamPausesWhileItsVehicleIsDestroyed) {
    const struct {
        const char* name;
        bool destroyOutright; // the vehicle's object goes, muzzle and all
    } rows[] = {{"vehicle state DESTROY", false}, {"vehicle object destroyed", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh();
        calls.clear();
        Engine::BoxCollider* wall = Wall(12.0f);
        Target("near", 5.0f);
        Game::TankUnit* tank = Vehicle();
        Engine::Transform* muzzle = Muzzle();
        // As a child of the vehicle the muzzle is destroyed with it, so in the second row the beam
        // loses both at once.
        muzzle->SetParent(tank->transform());
        Laser* laser = Beam();
        laser->Callback = Recorder();
        Fire(laser, muzzle, 50.0f, tank);
        player->RunFrame();
        ASSERT_EQ(calls.size(), 1u);
        ASSERT_NEAR(laser->BeamLength, 12.0f, 0.01f);

        // Moving the muzzle and removing the wall would change a running beam to length 50 at z =
        // 2, so unchanged values show that it is paused. The move has to come before the vehicle
        // is destroyed, because the muzzle pointer is dead afterwards.
        muzzle->SetPosition(Vector3(0.0f, 0.0f, 2.0f));
        Engine::Object::DestroyImmediate(wall->gameObject());
        if (row.destroyOutright)
            Engine::Object::DestroyImmediate(tank->gameObject());
        else
            tank->State = Game::TankStateType::DESTROY;
        player->RunFrames(3);
        // One step before the pause and three during it make four.
        EXPECT_NEAR(laser->Timer, 4 * STEP, 1e-4f) << "the timer runs on";
        EXPECT_EQ(calls.size(), 1u) << "no reports while paused";
        EXPECT_NEAR(laser->BeamLength, 12.0f, 0.01f) << "keeps its last length";
        ExpectNear(laser->transform()->position(), Vector3::zero);

        // Only the vehicle that still exists can come back to life. The next step then picks up
        // the moved muzzle and the missing wall, which shows that the pause is lifted by the state
        // alone.
        if (!row.destroyOutright) {
            tank->State = Game::TankStateType::ALIVE;
            player->RunFrame();
            EXPECT_EQ(calls.size(), 2u);
            EXPECT_NEAR(laser->BeamLength, 50.0f, 0.01f);
            ExpectNear(laser->transform()->position(), Vector3(0.0f, 0.0f, 2.0f));
        }
    }
}

TEST_F(LaserBeamTest, TheTextureScrollsByUVTimeAndItsPhaseResetsAfterPassingOne) {
    Engine::PlayerOptions quarter = options;
    // With both deltas at 0.25 each frame adds exactly a quarter to the phase. Quarters are exact
    // in binary floating point, so the phase reaches 1.0 without rounding and the test of "exceeds
    // 1" is sharp.
    quarter.frameDelta = 0.25f;
    quarter.fixedDelta = 0.25f;
    Restart(quarter);
    Laser* laser = Beam();
    laser->UVTime = 2.0f;
    Fire(laser, Muzzle());
    const float base = laser->InitialBeamOffset;
    // 1.0 does not exceed 1 and is kept; 1.25 does and becomes 0.
    const float phases[] = {0.25f, 0.5f, 0.75f, 1.0f, 0.0f, 0.25f};
    for (std::size_t i = 0; i < std::size(phases); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i + 1);
        player->RunFrame();
        EXPECT_FLOAT_EQ(laser->AnimateUVTime, phases[i]);
        const Engine::Vector2 offset = laser->LineRenderMat->GetTextureOffset("_MainTex");
        // The offset is phase * UVTime + the random start. In frame 3 that is 0.75 * 2 + base =
        // 1.5 + base; in frame 5 the phase is 0 and only base is left, as the excess of 0.25 is
        // dropped, not carried over.
        EXPECT_FLOAT_EQ(offset.x, phases[i] * 2.0f + base);
        EXPECT_EQ(offset.y, 0.0f);
    }
    EXPECT_EQ(shared->GetTextureOffset("_MainTex").x, 0.0f) << "the authored material is left alone";
}

TEST_F(LaserBeamTest, ACopyOfAReadyBeamDrawsWithItsOwnLineAndMaterial) {
    Laser* laser = Beam();
    laser->UVTime = 1.5f;
    auto* impact = GameObject::Create("impact")->transform();
    // The marker has to be inside the beam's hierarchy to be copied with it; the copy's reference
    // is then expected to point at its own child.
    impact->SetParent(laser->transform());
    laser->RayImpact = impact;
    Wall(12.0f);
    Fire(laser, Muzzle());
    player->RunFrame();

    Laser* copy = GameObject::Instantiate(*laser);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->LineRender.get(), copy->GetComponent<Engine::LineRenderer>());
    ASSERT_NE(copy->LineRenderMat, nullptr);
    EXPECT_NE(copy->LineRenderMat, laser->LineRenderMat);
    EXPECT_EQ(copy->LineRenderMat, copy->LineRender->material());
    // The random start is copied, not drawn again. Together with the copied phase it keeps the two
    // textures in step, which the offset comparison further down relies on.
    EXPECT_EQ(copy->InitialBeamOffset, laser->InitialBeamOffset);
    EXPECT_EQ(copy->UVTime, 1.5f);
    ASSERT_NE(copy->RayImpact.get(), nullptr);
    EXPECT_NE(copy->RayImpact.get(), impact) << "the marker inside the copy is the copy's";
    // The launch state comes along as well, so the copy goes on as a fired beam without a Set of
    // its own.
    EXPECT_EQ(copy->MaxLength, 50.0f);
    EXPECT_EQ(copy->BlockLayerMask, WALL_MASK);
    EXPECT_NEAR(copy->BeamLength, 12.0f, 0.01f);

    player->RunFrames(2);
    const float offset = laser->LineRenderMat->GetTextureOffset("_MainTex").x;
    EXPECT_FLOAT_EQ(copy->LineRenderMat->GetTextureOffset("_MainTex").x, offset) << "both scroll alike";
    ExpectNear(copy->LineRender->GetPosition(1), Vector3(0.0f, 0.0f, 12.0f));
}

} // namespace
