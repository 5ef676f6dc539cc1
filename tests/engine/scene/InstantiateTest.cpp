// Instantiate copies each component's authored properties through its declaration, as content loads them,
// re-points handles into the copied hierarchy at the copies and, in debug builds, checks that none is left
// reaching into the original.
#include "engine/reflect/Declare.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "support/PlayerFixture.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Engine;

namespace CopyTest {

enum class Mode { Slow, Fast };

// References of every shape, to objects, transforms and components, plus plain authored values and one
// declared field that is not authored.
struct Link : Behaviour {
    Ref<GameObject> target;
    // Points at a component, not its object, so a copy has to match up components as well as
    // objects.
    Ref<Link> buddy;
    Ref<Transform> mount;
    std::vector<Ref<GameObject>> parts;
    float speed = 0;
    std::string label;
    Mode mode = Mode::Slow;
    Vector3 offset;
    int scratch = 0; // declared, not authored: a copy starts without it
};

// Its hook copies a declared handle as it is, without the remap: the slip the debug check is there for.
struct Leaky : Behaviour {
    Ref<GameObject> cached;
    std::vector<Ref<GameObject>> seen;
    // Both fields are declared without Authored, so a copy gets them only through this hook. The
    // cast relies on original being a Leaky too.
    void CopyUnauthored(const Component& original, const ObjectRemap&) override {
        cached = static_cast<const Leaky&>(original).cached;
        seen = static_cast<const Leaky&>(original).seen;
    }
};

// Refuses levels above 10 through its setter; the field itself may hold anything.
struct Picky : Behaviour {
    int level = 0;
    void SetLevel(int value) {
        // The check comes before the assignment, so a refused value leaves level as it was.
        if (value > 10) throw std::invalid_argument("level " + std::to_string(value) + " is above 10");
        level = value;
    }
    int GetLevel() const { return level; }
};

} // namespace CopyTest

ENGINE_DECLARE(InstantiateTestMode) {
    using CopyTest::Mode;
    Reflect::Enum<Mode>("InstantiateTest.LinkMode").Value("Slow", Mode::Slow).Value("Fast", Mode::Fast);
}

ENGINE_DECLARE(InstantiateTestLink) {
    using CopyTest::Link;
    DeclareComponent<Link>("InstantiateTest.Link")
        .Base<Behaviour>()
        .Field<&Link::target>("target")
        .Authored()
        .Field<&Link::buddy>("buddy")
        .Authored()
        .Field<&Link::mount>("mount")
        .Authored()
        .Field<&Link::parts>("parts")
        .Authored()
        .Field<&Link::speed>("speed")
        .Authored()
        .Field<&Link::label>("label")
        .Authored()
        .Field<&Link::mode>("mode")
        .Authored()
        .Field<&Link::offset>("offset")
        .Authored()
        .Field<&Link::scratch>("scratch");
}

ENGINE_DECLARE(InstantiateTestLeaky) {
    using CopyTest::Leaky;
    // Not authored, so Instantiate does not fill these fields itself, but declared, so the debug
    // check can find them and name them in its message.
    DeclareComponent<Leaky>("InstantiateTest.Leaky")
        .Base<Behaviour>()
        .Field<&Leaky::cached>("cached")
        .Field<&Leaky::seen>("seen");
}

ENGINE_DECLARE(InstantiateTestPicky) {
    using CopyTest::Picky;
    // Declared through the accessors, so the copy is written with SetLevel and can be refused; the
    // getter returns whatever the field holds.
    DeclareComponent<Picky>("InstantiateTest.Picky")
        .Base<Behaviour>()
        .Property<&Picky::GetLevel, &Picky::SetLevel>("level")
        .Authored();
}

namespace {

using CopyTest::Leaky;
using CopyTest::Link;
using CopyTest::Mode;
using CopyTest::Picky;

// The tests give a parent one child at most, so GetChild(0) on a copy finds it.
GameObject* Child(GameObject* parent, const char* name) {
    GameObject* go = GameObject::Create(name);
    go->transform()->SetParent(parent->transform(), false);
    return go;
}

class InstantiateTest : public PlayerFixture {};

TEST_F(InstantiateTest, APrefabsReferencesPointIntoTheCopyAndOutsideOnesStay) {
    GameObject* tank = GameObject::Create("Tank");
    GameObject* turret = Child(tank, "Turret");
    GameObject* outside = GameObject::Create("Outside");
    auto* root = tank->AddComponent<Link>();
    auto* gun = turret->AddComponent<Link>();
    // root points down at gun and gun points back up at root, so whichever is copied first refers
    // to something whose copy may not exist yet. Handles can be settled only when the whole
    // hierarchy has been copied.
    root->target = turret;
    root->buddy = gun;
    root->mount = turret->transform();
    // The list covers the copied root itself, a child, an object outside and null; the first two
    // must change and the last two must not.
    root->parts = {tank, turret, outside, nullptr};
    root->speed = 2.5f;
    root->label = "lead";
    root->mode = Mode::Fast;
    root->offset = Vector3(1, 2, 3);
    // Set away from its default of 0, so that a 0 in the copy shows it was left out.
    root->scratch = 9;
    gun->target = outside;
    gun->buddy = root; // up to the parent's component
    gun->mount = gun->transform();
    gun->SetEnabled(false);

    GameObject* copy = GameObject::Instantiate(*tank);
    ASSERT_NE(copy, nullptr);
    GameObject* copyTurret = copy->transform()->GetChild(0)->gameObject();
    auto* croot = copy->GetComponent<Link>();
    auto* cgun = copyTurret->GetComponent<Link>();
    ASSERT_NE(croot, nullptr);
    ASSERT_NE(cgun, nullptr);

    EXPECT_EQ(croot->target.get(), copyTurret) << "an object of the copy";
    EXPECT_EQ(croot->buddy.get(), cgun) << "a component of a child of the copy";
    EXPECT_EQ(croot->mount.get(), copyTurret->transform()) << "a transform of the copy";
    ASSERT_EQ(croot->parts.size(), 4u);
    EXPECT_EQ(croot->parts[0].get(), copy) << "the copy's own root";
    EXPECT_EQ(croot->parts[1].get(), copyTurret);
    EXPECT_EQ(croot->parts[2].get(), outside) << "outside the copy: unchanged";
    EXPECT_EQ(croot->parts[3], nullptr);
    EXPECT_EQ(cgun->target.get(), outside);
    EXPECT_EQ(cgun->buddy.get(), croot) << "a component of the copy's parent";
    EXPECT_EQ(cgun->mount.get(), copyTurret->transform()) << "its own transform";

    EXPECT_FLOAT_EQ(croot->speed, 2.5f);
    EXPECT_EQ(croot->label, "lead");
    EXPECT_EQ(croot->mode, Mode::Fast);
    EXPECT_EQ(croot->offset, Vector3(1, 2, 3));
    EXPECT_EQ(croot->scratch, 0) << "only authored state is copied";
    EXPECT_TRUE(croot->enabled());
    EXPECT_FALSE(cgun->enabled()) << "the enabled flag goes with every behaviour";

    EXPECT_EQ(root->target.get(), turret) << "the original keeps its own";
    EXPECT_EQ(gun->buddy.get(), root);
}

TEST_F(InstantiateTest, AValueTheCopyRefusesIsAnErrorNamingTheFieldAndLeavesNothingBehind) {
    GameObject* root = GameObject::Create("Root");
    // Written straight to the field, since SetLevel would throw for 20. The component sits on a
    // child, so the failure comes while a hierarchy is being copied and not just a single object.
    Child(root, "Child")->AddComponent<Picky>()->level = 20;
    // Root is already counted here, so a half-made copy left in the scene would raise the number.
    const int roots = SceneManager::GetActiveScene().rootCount();
    try {
        GameObject::Instantiate(*root);
        FAIL() << "the copy was made";
    } catch (const std::invalid_argument& e) {
        // The setter's own text ends the message, and the exception keeps its type; the rest adds
        // the component, field and object.
        EXPECT_EQ(std::string(e.what()),
                  "Instantiate: Picky.level of 'Child' cannot be copied: level 20 is above 10");
    }
    EXPECT_EQ(SceneManager::GetActiveScene().rootCount(), roots);
}

TEST_F(InstantiateTest, DebugBuildsFailWhenACopyStillReachesIntoTheOriginal) {
#ifdef NDEBUG
    // The skip returns from the test, so the rows below are compiled but not run.
    GTEST_SKIP() << "the check runs in debug builds";
#endif
    struct Row {
        const char* what;
        // Fills a fresh Leaky with handles; inside is a child of the object being copied, outside
        // is another root.
        std::function<void(Leaky&, GameObject* inside, GameObject* outside)> set;
        const char* message; // empty: the copy is fine
    };
    // In the second row seen[0] is outside and passes, so the error must name element 1. The
    // component is named on 'Root(Clone)', but the object it points at is the original Inside.
    const Row rows[] = {
        {"a handle into the original", [](Leaky& l, GameObject* in, GameObject*) { l.cached = in; },
         "Instantiate: Leaky.cached of 'Root(Clone)' still points into the original: Inside (GameObject)"},
        {"a list element into the original",
         [](Leaky& l, GameObject* in, GameObject* out) {
             l.seen = {out, in};
         },
         "Instantiate: Leaky.seen[1] of 'Root(Clone)' still points into the original: Inside (GameObject)"},
        {"handles outside only",
         [](Leaky& l, GameObject*, GameObject* out) {
             l.cached = out;
             l.seen = {out};
         },
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        GameObject* root = GameObject::Create("Root");
        GameObject* inside = Child(root, "Inside");
        GameObject* outside = GameObject::Create("Outside");
        row.set(*root->AddComponent<Leaky>(), inside, outside);
        const int roots = SceneManager::GetActiveScene().rootCount();
        if (*row.message) {
            try {
                GameObject::Instantiate(*root);
                ADD_FAILURE() << "no failure";
            } catch (const std::logic_error& e) {
                // std::invalid_argument also derives from std::logic_error, so the exact text is
                // what tells this failure from a refused value.
                EXPECT_EQ(std::string(e.what()), row.message);
            }
            EXPECT_EQ(SceneManager::GetActiveScene().rootCount(), roots) << "the copy is not left behind";
        } else {
            GameObject* copy = GameObject::Instantiate(*root);
            ASSERT_NE(copy, nullptr);
            // A handle to outside is right to stay as it was, so the same hook passes the check
            // here.
            EXPECT_EQ(copy->GetComponent<Leaky>()->cached.get(), outside);
            Object::DestroyImmediate(copy);
        }
        // Cleared so that the next row starts with its own Root and Outside.
        Object::DestroyImmediate(root);
        Object::DestroyImmediate(outside);
    }
}

} // namespace
