/*
 * Loads scenes from JSON text through ObjectTree::BuildScene into the active scene and checks the
 * physics components that come out. The first test joins raw strings with the text Wheel returns,
 * then lets the simulation run before it looks at poses, ray hits and wheel contact. The second
 * feeds in documents that must be refused and reads the exception text.
 */
#include "PhysicsFixture.h"

#include "engine/assets/ObjectTree.h"
#include "engine/physics/WheelCollider.h"
#include "engine/scene/Scene.h"

#include <string>

using namespace Engine;

namespace {

class PhysicsContentTest : public PhysicsFixture {};

// Returns one child object without separators, so the caller puts the commas between calls. x and
// z are local to the parent, and y is 0.
std::string Wheel(float x, float z) {
    return R"({ "name": "w", "transform": { "position": [)" + std::to_string(x) + ", 0, " +
           std::to_string(z) +
           R"(] }, "components": [ { "type": "WheelCollider", "radius": 0.35, "suspensionDistance": 0.2,
              "suspensionSpring": { "spring": 30000, "damper": 3000, "targetPosition": 0.5 },
              "wheelDampingRate": 1 } ] })";
}

// Colliders, bodies and wheels built from a scene document, as content authors them.
TEST_F(PhysicsContentTest, AuthoredSceneDropsABodyThatComesToRest) {
    const std::string scene = R"({ "objects": [
        { "name": "ground", "transform": { "position": [0, -0.5, 0] },
          "components": [ { "type": "BoxCollider", "size": [50, 1, 50] } ] },
        { "name": "crate", "transform": { "position": [0, 4, 0], "rotation": [0, 30, 0] },
          "components": [ { "type": "BoxCollider", "size": [1, 2, 1], "isTrigger": false },
                          { "type": "Rigidbody", "mass": 5, "drag": 0.1 } ] },
        { "name": "car", "transform": { "position": [10, 1, 0] },
          "components": [ { "type": "Rigidbody", "mass": 800 },
                          { "type": "BoxCollider", "size": [2, 0.5, 3], "center": [0, 0.3, 0] } ],
          "children": [ )" + Wheel(-0.8f, 1.0f) +
                              "," + Wheel(0.8f, 1.0f) + "," + Wheel(-0.8f, -1.0f) + "," + Wheel(0.8f, -1.0f) +
                              R"( ] }
    ] })";
    // Roots come back in document order: ground, crate, car. The wheels are children of the car
    // and are not counted.
    const std::vector<GameObject*> roots =
        ObjectTree::BuildScene(scene, AssetContext{"test.scene", nullptr}, player->activeScene());
    ASSERT_EQ(roots.size(), 3u);
    GameObject* crate = roots[1];
    EXPECT_EQ(crate->GetComponent<Rigidbody>()->mass(), 5.0f);
    EXPECT_EQ(crate->GetComponent<BoxCollider>()->size(), Vector3(1.0f, 2.0f, 1.0f));
    Seconds(4.0f);
    EXPECT_NEAR(crate->transform()->position().y, 1.0f, 0.03f) << "stands on the ground, 2 m tall";
    EXPECT_TRUE(crate->GetComponent<Rigidbody>()->IsSleeping());
    RaycastHit hit;
    // The crate's centre rests at y 1, so its top is at 2 and a ray from y 10 travels 8 m.
    ASSERT_TRUE(Physics::Raycast(Vector3(0.0f, 10.0f, 0.0f), Vector3::down, hit));
    EXPECT_EQ(hit.transform(), crate->transform());
    EXPECT_NEAR(hit.distance(), 8.0f, 0.03f);

    std::vector<WheelCollider*> wheels;
    roots[2]->GetComponentsInChildren<WheelCollider>(false, wheels);
    ASSERT_EQ(wheels.size(), 4u);
    EXPECT_EQ(wheels[0]->suspensionSpring().damper, 3000.0f);
    EXPECT_EQ(wheels[0]->wheelDampingRate(), 1.0f);
    // The car starts at y 1, while radius plus suspension reach 0.35 + 0.2 = 0.55 m, so it has to
    // drop before the wheels can touch.
    for (WheelCollider* w : wheels)
        EXPECT_TRUE(w->isGrounded());
}

TEST_F(PhysicsContentTest, UnknownOrBadFieldsAreLoadErrorsNamingThem) {
    const char* bad[] = {
        R"({ "objects": [ { "name": "a", "components": [ { "type": "BoxCollider", "sise": [1, 1, 1] } ] } ] })",
        R"({ "objects": [ { "name": "a", "components": [ { "type": "BoxCollider", "size": [1, -1, 1] } ] } ] })",
        R"({ "objects": [ { "name": "a", "components": [ { "type": "Rigidbody", "velocity": [1, 0, 0] } ] } ] })",
    };
    // Same order as bad: a misspelt field, a negative extent, and a name that Rigidbody does not
    // accept from content.
    const char* named[] = {"sise", "size", "velocity"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(named[i]);
        try {
            ObjectTree::BuildScene(bad[i], AssetContext{"bad.scene", nullptr}, player->activeScene());
            ADD_FAILURE() << "loaded";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(named[i]), std::string::npos) << e.what();
        }
        // A refused load must leave no object behind. The cases share one scene, so a leftover
        // would also fail the next one.
        EXPECT_EQ(player->activeScene().rootCount(), 0);
    }
}

} // namespace
