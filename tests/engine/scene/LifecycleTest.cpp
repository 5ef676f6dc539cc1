/*
 * Checks what happens when objects change the world from inside their own lifecycle hooks, and
 * what the hook lists and transforms keep track of. Small behaviours count their calls or
 * misbehave on purpose while being disabled or destroyed. The tests hold Ref handles, which turn
 * false when their object dies, so survival can be tested without touching freed memory.
 * DestroyImmediate runs the teardown hooks within the call, while updates and scene changes are
 * observed after stepping the player.
 */
#include "engine/core/LogCapture.h"
#include "engine/math/Quaternion.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/World.h"
#include "support/PlayerFixture.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Engine;

namespace {

// Counts its hook calls and, unless told otherwise, moves itself to the scene root when disabled,
// even if the cause is its parent's destruction.
struct Effect : Behaviour {
    int updates = 0, enables = 0, disables = 0, destroys = 0;
    bool detachOnDisable = true;
    void OnEnable() override { ++enables; }
    void Update() override { ++updates; }
    void OnDisable() override {
        ++disables;
        // How an effect outlives the tank it was attached to.
        if (detachOnDisable) transform()->SetParent(nullptr);
    }
    void OnDestroy() override { ++destroys; }
};

class LifecycleTest : public PlayerFixture {};

TEST_F(LifecycleTest, AChildThatLeavesItsDyingParentIsSpared) {
    GameObject* tank = GameObject::Create("tank");
    GameObject* fx = GameObject::Create("fx");
    fx->transform()->SetParent(tank->transform());
    tank->transform()->SetPosition({5, 0, 0});
    fx->transform()->SetLocalPosition({1, 0, 0});
    auto* effect = fx->AddComponent<Effect>();
    Ref<Effect> ref(effect);
    Ref<GameObject> tankRef(tank);
    player->RunFrame();

    // Teardown disables the child first, and its OnDisable detaches it. The destroy must then
    // notice that fx is no longer under the tank and leave it out.
    Object::DestroyImmediate(tank);
    EXPECT_FALSE(tankRef);
    ASSERT_TRUE(ref) << "spared";
    EXPECT_EQ(fx->lifeState(), LifeState::Alive);
    EXPECT_EQ(fx->scene(), &player->activeScene());
    EXPECT_EQ(fx->transform()->parent(), nullptr);
    // Detaching keeps the world position, so the parent's 5 and the local 1 become 6.
    EXPECT_EQ(fx->transform()->position(), Vector3(6, 0, 0)) << "keeps its world pose";
    EXPECT_EQ(effect->destroys, 0);
    EXPECT_EQ(effect->disables, 1);
    // Once when it was added and once more after being spared, since teardown had already disabled
    // it.
    EXPECT_EQ(effect->enables, 2) << "enabled again once it lives on";
    player->RunFrame();
    EXPECT_EQ(effect->updates, 2) << "it keeps updating";

    effect->detachOnDisable = false;
    Object::DestroyImmediate(fx);
    EXPECT_FALSE(ref) << "and can still be destroyed";
    player->RunFrame();
}

TEST_F(LifecycleTest, NothingMovesUnderADyingObject) {
    struct Adopter : Behaviour {
        Ref<GameObject> orphan;
        std::string error;
        // Tries to attach an object and to add a component while its own object is dying. Both
        // attempts must throw, and the two messages are joined so one comparison covers them.
        void OnDisable() override {
            try {
                orphan->transform()->SetParent(transform());
            } catch (const std::invalid_argument& e) {
                error = e.what();
            }
            try {
                gameObject()->AddComponent<Effect>();
            } catch (const std::logic_error& e) {
                error += std::string("; ") + e.what();
            }
        }
    };
    GameObject* dying = GameObject::Create("dying");
    GameObject* orphan = GameObject::Create("orphan");
    auto* adopter = dying->AddComponent<Adopter>();
    adopter->orphan = orphan;
    std::string error;
    // Read the message before the object is freed.
    struct Reader : Behaviour {
        Adopter* adopter;
        std::string* out;
        // Runs after the disable hooks, while the Adopter still exists, and copies its text to a
        // string that outlives both.
        void OnDestroy() override { *out = adopter->error; }
    };
    auto* reader = dying->AddComponent<Reader>();
    reader->adopter = adopter;
    reader->out = &error;
    Ref<GameObject> orphanRef(orphan);
    Object::DestroyImmediate(dying);
    EXPECT_EQ(error, "SetParent: 'orphan' cannot move under 'dying', which is being destroyed; "
                     "AddComponent: 'dying' is being destroyed");
    ASSERT_TRUE(orphanRef);
    EXPECT_EQ(orphan->transform()->parent(), nullptr);
}

TEST_F(LifecycleTest, NewActiveSceneFromTeardownHooksEnds) {
    struct Loader : Behaviour {
        // Asks for another scene while the current one is being torn down, and OnDestroy does so
        // again. If each request started a fresh teardown of the same objects, the load would
        // never end.
        void OnDisable() override { SceneManager::NewActiveScene("from OnDisable"); }
        void OnDestroy() override {
            SceneManager::NewActiveScene("from OnDestroy");
            Destroy(gameObject());
        }
    };
    for (int i = 0; i < 3; ++i)
        GameObject::Create("loader")->AddComponent<Loader>();
    GameObject* keep = GameObject::Create("kept");
    // Moves the object out of reach of scene changes. It is also not counted among the active
    // scene's roots, so the count below can be 0 while it lives.
    GameObject::DontDestroyOnLoad(keep);
    Ref<GameObject> kept(keep);
    SceneManager::NewActiveScene("next");
    player->RunFrames(2);
    EXPECT_EQ(player->activeScene().rootCount(), 0);
    EXPECT_TRUE(kept);
}

TEST_F(LifecycleTest, ADestroyedObjectIsFreedOnceWhateverItsHooksDestroy) {
    struct Chain : Behaviour {
        Ref<GameObject> other;
        int* destroys;
        void OnDestroy() override {
            ++*destroys;
            // Taken before anything is destroyed, because destroying the other object may already
            // free this component and its owner. From then on only the handles may be asked.
            Ref<Chain> self(this);
            Ref<GameObject> own(gameObject());
            if (other) DestroyImmediate(other.get()); // a child destroying its parent
            if (self) DestroyImmediate(this);         // itself, while it dies
            if (own) DestroyImmediate(own.get());     // its own object
        }
    };
    int destroys = 0;
    GameObject* parent = GameObject::Create("parent");
    GameObject* child = GameObject::Create("child");
    child->transform()->SetParent(parent->transform());
    auto* p = parent->AddComponent<Chain>();
    auto* c = child->AddComponent<Chain>();
    p->destroys = c->destroys = &destroys;
    c->other = parent;
    Ref<GameObject> ref(parent);
    // The child's hook counts 1 and destroys the parent, whose own hook counts 2. The parent's
    // teardown reaches the child again, but its hook must not run a second time.
    Object::DestroyImmediate(c); // the component alone first: its OnDestroy takes the parent down
    EXPECT_FALSE(ref);
    EXPECT_EQ(destroys, 2);
}

TEST_F(LifecycleTest, AHookMaskDecidesWhichListsAnInstanceJoins) {
    struct Scripted : Behaviour {
        int updates = 0, late = 0;
        void Update() override { ++updates; }
        void LateUpdate() override { ++late; }
    };
    auto* s = GameObject::Create("s")->AddComponent<Scripted>();
    // The mask overrides what the class implements: Update exists in C++, but with its bit cleared
    // the instance leaves the update list and is not called.
    s->SetHookMask(s->hookMask() & ~HookUpdate); // its script defines no Update
    player->RunFrame();
    EXPECT_EQ(s->updates, 0);
    EXPECT_EQ(s->late, 1);
    EXPECT_EQ(player->world().listSize(HookPhase::Update), 0u);
    // Setting the bit again later puts the living instance back on the list.
    s->SetHookMask(s->hookMask() | HookUpdate);
    player->RunFrame();
    EXPECT_EQ(s->updates, 1);
}

TEST_F(LifecycleTest, TheWorldMatrixIsCachedAndCountsItsChanges) {
    GameObject* parent = GameObject::Create("parent");
    GameObject* child = GameObject::Create("child");
    child->transform()->SetParent(parent->transform(), false);
    child->transform()->SetLocalPosition({0, 0, 1});
    Transform* t = child->transform();
    // Reading the count also settles pending changes. Position and scale of the parent both change
    // below before the next read, so together they raise it by 1.
    std::uint32_t seen = t->worldChangeCount();
    EXPECT_EQ(t->worldChangeCount(), seen) << "nothing changed";
    parent->transform()->SetPosition({2, 0, 0});
    parent->transform()->SetLocalScale({2, 2, 2});
    // The parent's scale doubles the local z of 1, and its position adds 2 on x.
    EXPECT_EQ(t->position(), Vector3(2, 0, 2)) << "a parent's change reaches the child";
    EXPECT_EQ(t->worldChangeCount(), seen + 1) << "changes since the last read count once";
    seen = t->worldChangeCount();
    // False keeps the local values instead of the world pose, so the child jumps from 2, 0, 2 back
    // to 0, 0, 1.
    child->transform()->SetParent(nullptr, false);
    EXPECT_EQ(t->position(), Vector3(0, 0, 1));
    EXPECT_GT(t->worldChangeCount(), seen);

    // Turning by small steps many times keeps a unit rotation.
    for (int i = 0; i < 10000; ++i) {
        // Each turn multiplies quaternions and adds a little rounding error. Over 20000 turns the
        // length would drift from 1 and distort the matrix unless the rotation is kept normalized.
        t->Rotate({0.7f, 1.3f, 0.1f});
        t->Rotate(Vector3::up, 3.1f);
    }
    const Quaternion& q = t->localRotation();
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-6f);
    t->SetLocalEulerAngles({10, 20, 30});
    const Quaternion& e = t->localRotation();
    EXPECT_NEAR(e.x * e.x + e.y * e.y + e.z * e.z + e.w * e.w, 1.0f, 1e-6f);
}

} // namespace
