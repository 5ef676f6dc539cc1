// Recoil, engine sounds, materials and the chassis as content authors and copies it.
#include "ChassisTestFixture.h"

#include "battle/vehicle/TankUnit.h"
#include "battle/vehicle/TurretBase.h"
#include "engine/assets/ObjectTree.h"
#include "engine/audio/AudioSource.h"
#include "engine/render/Texture2D.h"

#include <stdexcept>
#include <string>
#include <vector>

using namespace Engine;

namespace {

// Armed links a chassis to a TankUnit, and the recoil and sound tests go through that link: Fire
// takes its direction from the base turret's yaw node, UpdateEngineSounds finds its sources by
// name in AudioSources. The material test needs only the plain vehicle, and the content test
// builds its own from JSON.
class ChassisPartsTest : public ChassisFixture {
protected:
    // The vehicle with its unit, a base turret whose yaw node looks `turretYaw` degrees off the hull, and the
    // two engine sound sources registered under their clip names.
    Vehicle Armed(float turretYaw) {
        Vehicle v = Make(Vector3(0.0f, 20.0f, 0.0f));
        tank = v.root->AddComponent<Game::TankUnit>();
        Transform* yaw = Node("Turret", v.chassis->Hull.get(), Vector3(0.0f, 0.8f, 0.0f));
        yaw->SetLocalRotation(Quaternion::Euler(0.0f, turretYaw, 0.0f));
        auto* turret = yaw->gameObject()->AddComponent<Game::TurretBase>();
        // The component serves only as the holder of the yaw node, which keeps the angle given
        // here.
        turret->SetEnabled(false);
        turret->Turret = yaw;
        tank->Turret = turret;
        v.chassis->Tank = tank;
        // These names must equal the AudioSources keys below, since the chassis looks its sounds
        // up by name.
        v.chassis->MoveAudio = "engine_move";
        v.chassis->IdleAudio = "engine_idle";
        move = v.root->AddComponent<AudioSource>();
        idle = v.root->AddComponent<AudioSource>();
        tank->AudioSources["engine_move"] = move;
        tank->AudioSources["engine_idle"] = idle;
        return v;
    }
    // Set anew by each Armed call. After a Restart they belong to the previous scene, so Armed has
    // to run before they are used again.
    Game::TankUnit* tank = nullptr;
    AudioSource* move = nullptr;
    AudioSource* idle = nullptr;
};

TEST_F(ChassisPartsTest, RecoilPushesTheHullAgainstTheBaseTurretsAim) {
    // A yaw of 90 degrees turns the turret's forward from +z to +x while the hull still faces +z,
    // so a recoil taken from the hull's heading would show up in z.
    Vehicle v = Armed(90.0f);
    v.body->SetUseGravity(false);
    // Goes first, while the body is at rest; the next check needs that rest too, as it reads the
    // velocity of a single shot.
    v.chassis->Fire(0.0f);
    EXPECT_EQ(v.body->velocity(), Vector3()) << "no recoil, no impulse";
    EXPECT_EQ(v.body->angularVelocity(), Vector3());
    // 300 / 1500 = 0.2 m/s. The velocity is read without running a frame, so the impulse has to
    // act within the call.
    v.chassis->Fire(300.0f);
    const Vector3 vel = v.body->velocity();
    EXPECT_NEAR(vel.x, -0.2f, 1e-4f) << "300 N s on 1500 kg, against the turret's heading (+x)";
    EXPECT_NEAR(vel.y, 0.0f, 1e-5f);
    EXPECT_NEAR(vel.z, 0.0f, 1e-5f);
    // An impulse applied up at the turret, 0.8 m above the hull's origin, would pitch or roll the
    // hull as well.
    EXPECT_NEAR(v.body->angularVelocity().magnitude(), 0.0f, 1e-4f) << "at the centre of mass";
}

TEST_F(ChassisPartsTest, EngineSoundsFadeTheIdleLoopAsTheMovingLoopComesIn) {
    struct Row {
        const char* name;
        bool sfxOn, running;
        float threshold;
        float moveVolume, movePitch, idleVolume, idlePitch;
    };
    // rpm half the maximum, k = 10 * 0.05 = 0.5, pitches from 1: p = Lerp(0.8, 1.4, 0.5) = 1.1.
    const Row rows[] = {
        {"running", true, true, 0.5f, 0.25f, 1.05f, 0.35f, 1.05f},
        {"idle below its threshold falls silent", true, true, 0.7f, 0.25f, 1.05f, 0.0f, 1.05f},
        {"engine off: the pitch falls", true, false, 0.5f, 0.25f, 0.5f, 0.35f, 0.5f},
        {"sound off: silent, pitch kept", false, true, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh scene for each row: the pitches have to start from 1 again, and Armed then
        // points move and idle at the new sources.
        Restart(options);
        Vehicle v = Armed(0.0f);
        // Half of the 2400 that Tune passes as the maximum.
        v.chassis->EngineRPM = 1200.0f;
        move->SetVolume(0.0f);
        idle->SetVolume(0.9f);
        v.chassis->UpdateEngineSounds(row.sfxOn, row.running, 0.05f, 0.8f, 0.6f, row.threshold, 0.8f, 1.4f);
        EXPECT_NEAR(move->volume(), row.moveVolume, 1e-6f);
        EXPECT_NEAR(move->pitch, row.movePitch, 1e-6f);
        EXPECT_NEAR(idle->volume(), row.idleVolume, 1e-6f);
        EXPECT_NEAR(idle->pitch, row.idlePitch, 1e-6f);
    }
    Restart(options);
    Vehicle v = Armed(0.0f);
    // Far above the maximum rpm, so the volume is limited by the 0.7 passed in. Forty steps, each
    // halving the gap, bring it there well within the tolerance, and 0.6 - 0.7 is negative, which
    // leaves the idle loop at 0.
    v.chassis->EngineRPM = 4000.0f;
    move->SetVolume(0.0f);
    for (int i = 0; i < 40; ++i)
        v.chassis->UpdateEngineSounds(true, true, 0.05f, 0.7f, 0.6f, 0.5f, 0.8f, 1.4f);
    EXPECT_NEAR(move->volume(), 0.7f, 1e-4f) << "held at its maximum";
    EXPECT_EQ(idle->volume(), 0.0f);

    // AudioSources has no such key. The lookup has to throw rather than pass over the missing
    // sound.
    v.chassis->IdleAudio = "horn";
    EXPECT_THROW(v.chassis->UpdateEngineSounds(true, true, 0.05f, 0.7f, 0.6f, 0.5f, 0.8f, 1.4f),
                 std::runtime_error)
        << "a sound name without a registered source";
}

TEST_F(ChassisPartsTest, MaterialsCoverTheHullAndBothTracks) {
    Vehicle v = Make(Vector3(0.0f, 20.0f, 0.0f));
    Game::ChassisTrackBase& c = *v.chassis;
    // Taken through material(), so it is the body renderer's own instance; the tests further down
    // find this same object on the renderer again.
    const std::shared_ptr<Material> body = c.BodyRender->material();
    const auto destroyed = std::make_shared<Material>(Shader::Find(Shader::BUILTIN_UNLIT));
    // The material the track was authored with, kept to show that SetUpMaterial gives each track a
    // separate one. Sharing one would tie both tracks to a single _Offset, although they run at
    // different speeds.
    const std::shared_ptr<Material> authoredTrack = c.TrackLeftRender->sharedMaterial();
    c.SetUpMaterial(body, destroyed);
    EXPECT_EQ(c.BodyMaterial, body);
    EXPECT_EQ(c.DestroyMaterial, destroyed);
    ASSERT_TRUE(c.TrackLMaterial && c.TrackRMaterial);
    EXPECT_NE(c.TrackLMaterial, authoredTrack) << "the track's own instance";
    EXPECT_NE(c.TrackLMaterial, c.TrackRMaterial);
    // The renderers were authored with the unlit shader, so the tank shader here is
    // SetUpMaterial's work. It finds that name because the fixture's SetUp registers it.
    for (const Material* m : {body.get(), c.TrackLMaterial.get(), c.TrackRMaterial.get()})
        EXPECT_EQ(m->shader()->name(), "Shader Graphs/Tank");

    // The wreck look is one shared material on all three renderers.
    c.ChangeDestroyMaterial();
    for (Renderer* r : {c.BodyRender.get(), c.TrackLeftRender.get(), c.TrackRightRender.get()})
        EXPECT_EQ(r->sharedMaterial(), destroyed);
    // The same instances come back, not new copies, so whatever was set on them survives the
    // switch.
    c.ChangeNormalMaterial();
    EXPECT_EQ(c.BodyRender->sharedMaterial(), body);
    EXPECT_EQ(c.TrackLeftRender->sharedMaterial(), c.TrackLMaterial);
    EXPECT_EQ(c.TrackRightRender->sharedMaterial(), c.TrackRMaterial);

    Texture2D pattern("camo", 1, 1, {0, 0, 0, 255});
    // Six numbers in two groups of three, each camouflage intensity, metallic and smoothness: the
    // first group for the hull, the second for both tracks.
    c.ChangePattern(&pattern, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f});
    EXPECT_EQ(body->GetTexture("_CamoTex"), &pattern);
    EXPECT_FLOAT_EQ(body->GetFloat("_CamoIntensity"), 0.1f);
    EXPECT_FLOAT_EQ(body->GetFloat("_Metallic"), 0.2f);
    EXPECT_FLOAT_EQ(body->GetFloat("_Smoothness"), 0.3f);
    for (const Material* m : {c.TrackLMaterial.get(), c.TrackRMaterial.get()}) {
        EXPECT_EQ(m->GetTexture("_CamoTex"), &pattern);
        EXPECT_FLOAT_EQ(m->GetFloat("_CamoIntensity"), 0.4f);
        EXPECT_FLOAT_EQ(m->GetFloat("_Metallic"), 0.5f);
        EXPECT_FLOAT_EQ(m->GetFloat("_Smoothness"), 0.6f);
    }
    // Caught by hand instead of with EXPECT_THROW, because the message has to name MaterialConfs,
    // the list the content author must correct.
    try {
        c.ChangePattern(&pattern, {0.9f, 0.9f, 0.9f});
        ADD_FAILURE() << "three numbers cannot cover the tracks";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("MaterialConfs"), std::string::npos) << e.what();
    }
    // The count has to be checked before the first write: the hull still has 0.1, not the 0.9 of
    // the refused call, although three numbers would have been enough for the hull alone.
    EXPECT_FLOAT_EQ(body->GetFloat("_CamoIntensity"), 0.1f) << "a refused pattern changes nothing";

    // DestroyAsset clears the chassis' own pointers, so this one is needed to ask afterwards
    // whether the material was destroyed.
    const std::shared_ptr<Material> trackL = c.TrackLMaterial;
    c.DestroyAsset();
    EXPECT_FALSE(c.BodyMaterial || c.DestroyMaterial || c.TrackLMaterial || c.TrackRMaterial);
    // Destruction is looked at only after a frame has passed. The shared pointers held here keep
    // the C++ objects readable, while alive() tells that the engine has destroyed them.
    player->RunFrame();
    EXPECT_FALSE(body->alive());
    EXPECT_FALSE(destroyed->alive());
    EXPECT_FALSE(trackL->alive());
    c.ChangePattern(&pattern,
                    {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}); // a late camouflage finds nothing to paint
}

// A vehicle model as content writes it: the chassis' authored fields, its wheel records with references
// into the model, and a copy whose records point at the copy's own wheels.
TEST_F(ChassisPartsTest, ContentAuthorsTheChassisAndCopiesKeepTheirOwnWheels) {
    // These three helpers write JSON fragments. Wheel objects hang directly under the tank and
    // bones under Hull, and the references in record() spell out exactly those paths, so a changed
    // name or parent must be changed in both places.
    auto wheel = [](const char* side, int i, float x, float z) {
        const std::string n = std::string(side) + std::to_string(i);
        return R"({ "name": "Wheel)" + n + R"(", "transform": { "position": [)" + std::to_string(x) +
               ", 0, " + std::to_string(z) +
               R"(] }, "components": [ { "type": "WheelCollider", "radius": 0.4 } ] })";
    };
    auto bone = [](const char* name, float x, float z) {
        return R"({ "name": ")" + std::string(name) + R"(", "transform": { "position": [)" +
               std::to_string(x) + ", 0, " + std::to_string(z) + "] } }";
    };
    // A wheel record without a trackBone, which content may leave out.
    auto record = [](const char* side, int i) {
        const std::string n = std::string(side) + std::to_string(i);
        return R"({ "index": )" + std::to_string(i) + R"(, "wheelBone": { "ref": "tank/Hull/Bone)" + n +
               R"(", "component": "Transform" }, "wheelRadius": 0.4,
                 "wheelColliderRoot": { "ref": "tank/Wheel)" +
               n + R"(", "component": "Transform" },
                 "wheelCollider": { "ref": "tank/Wheel)" +
               n + R"(", "component": "WheelCollider" } })";
    };
    // The front and back wheels are written out in full a second time. They are records of their
    // own, not pointers into WheelLD and WheelRD, so each carries references that must be
    // resolved, and later redirected, separately.
    const std::string prefab = R"({ "name": "tank", "components": [
        { "type": "Rigidbody", "mass": 1500 },
        { "type": "BoxCollider", "size": [2, 0.6, 4], "center": [0, 0.3, 0] },
        { "type": "ChassisTrackBase",
          "Hull": { "ref": "tank/Hull", "component": "Transform" },
          "Rigidbody": { "ref": "tank", "component": "Rigidbody" },
          "BodyRender": { "ref": "tank/Hull", "component": "MeshRenderer" },
          "TrackLeftRender": { "ref": "tank/Hull/TrackL", "component": "MeshRenderer" },
          "TrackRightRender": { "ref": "tank/Hull/TrackR", "component": "MeshRenderer" },
          "Height": 1.2, "Width": 2, "Length": 4, "MoveAudio": "move", "IdleAudio": "idle",
          "WheelLD": [ )" + record("L", 0) +
                               "," + record("L", 1) + R"( ],
          "WheelRD": [ )" + record("R", 0) +
                               "," + record("R", 1) + R"( ],
          "FrontWheelL": )" + record("L", 0) +
                               R"(, "BackWheelL": )" + record("L", 1) + R"(,
          "FrontWheelR": )" + record("R", 0) +
                               R"(, "BackWheelR": )" + record("R", 1) + R"(,
          "WheelLU": [ { "index": 0, "wheelRoot": { "ref": "tank/Hull/RollerL", "component": "Transform" },
                         "wheelRadius": 0.2 } ],
          "WheelRU": [ { "index": 0, "wheelRoot": { "ref": "tank/Hull/RollerR", "component": "Transform" },
                         "wheelRadius": 0.2 } ] } ],
      "children": [
        { "name": "Hull", "components": [ { "type": "MeshRenderer" } ], "children": [
            )" + bone("BoneL0", -0.9f, 1.5f) +
                               "," + bone("BoneL1", -0.9f, -1.5f) + "," + bone("BoneR0", 0.9f, 1.5f) + "," +
                               bone("BoneR1", 0.9f, -1.5f) + "," + bone("RollerL", -0.9f, 0.0f) + "," +
                               bone("RollerR", 0.9f, 0.0f) + R"(,
            { "name": "TrackL", "components": [ { "type": "MeshRenderer" } ] },
            { "name": "TrackR", "components": [ { "type": "MeshRenderer" } ] } ] },
        )" + wheel("L", 0, -0.9f, 1.5f) +
                               "," + wheel("L", 1, -0.9f, -1.5f) + "," + wheel("R", 0, 0.9f, 1.5f) + "," +
                               wheel("R", 1, 0.9f, -1.5f) + R"( ] })";
    GameObject* model = nullptr;
    // A parse or reference error is reported with its message; FAIL then leaves the test, so model
    // is set from here on.
    try {
        model = ObjectTree::BuildPrefab(prefab, AssetContext{"tank.prefab", nullptr});
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
    auto* original = model->GetComponent<Game::ChassisTrackBase>();
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(original->Length, 4.0f);
    EXPECT_EQ(original->MoveAudio, "move");
    ASSERT_EQ(original->WheelLD.size(), 2u);
    EXPECT_EQ(original->WheelLD[1].index, 1);
    EXPECT_EQ(original->WheelLD[1].wheelBone->name(), "BoneL1");
    // The reference names a component, and its name() is that of the object it sits on.
    EXPECT_EQ(original->BackWheelR.wheelCollider->name(), "WheelR1");
    EXPECT_EQ(original->Rigidbody.get(), model->GetComponent<Rigidbody>());

    GameObject* copy = GameObject::Instantiate(*model, Vector3(10.0f, 0.6f, 0.0f), Quaternion::identity);
    auto* c = copy->GetComponent<Game::ChassisTrackBase>();
    ASSERT_NE(c, nullptr);
    // Null counts as outside the copy. A record copied verbatim would still hold valid pointers,
    // but into the model, and only this look at the parents tells the two apart.
    const auto inCopy = [copy](const Transform* t) { return t && t->IsChildOf(copy->transform()); };
    for (const auto* list : {&c->WheelLD, &c->WheelRD})
        for (const Game::WheelGroundData& w : *list) {
            SCOPED_TRACE(w.wheelBone->name());
            EXPECT_TRUE(inCopy(w.wheelBone.get()));
            EXPECT_TRUE(inCopy(w.wheelColliderRoot.get()));
            EXPECT_TRUE(inCopy(w.wheelCollider->transform()));
        }
    // The single records need their own check: redirecting the lists alone would leave these four
    // on the model's wheels.
    for (const Game::WheelGroundData* w : {&c->FrontWheelL, &c->FrontWheelR, &c->BackWheelL, &c->BackWheelR})
        EXPECT_TRUE(inCopy(w->wheelCollider->transform()));
    EXPECT_TRUE(inCopy(c->WheelLU[0].wheelRoot.get()));
    EXPECT_TRUE(inCopy(c->Hull.get()));
    EXPECT_EQ(c->Rigidbody.get(), copy->GetComponent<Rigidbody>());

    // The copy drives on its own wheels.
    Ground();
    // The model stands at the origin over the same ground. Switched off it stays there, so the
    // later check of its position proves that the drive moved the copy alone.
    model->SetActive(false);
    // The prefab carries the authored fields only; the driving values come from Init, which has to
    // run before the input can move anything.
    Tune(*c);
    c->SetControlType(2);
    c->SetInput(1.0f, 0.0f);
    Seconds(2.0f);
    // Forward is +z. Half a metre in two seconds is a low bar: it asks whether the copy drives at
    // all, not how fast.
    EXPECT_GT(copy->transform()->position().z, 0.5f);
    EXPECT_EQ(model->transform()->position(), Vector3());
    EXPECT_GT(c->WheelRPML, 0.0f);
}

} // namespace
