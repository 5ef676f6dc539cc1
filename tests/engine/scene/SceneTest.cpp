/*
 * Builds small hierarchies and checks how objects and components live, die, are found, copied and
 * moved. The fixture supplies a running player, and deferred work such as Destroy or Start shows
 * only after a test runs a frame. Recorder components write their hooks to a list the fixture
 * owns, reached through g_events, so a test can compare the exact order of calls. Other small
 * components isolate one trait each, such as a reference to remap or a constructor that prevents
 * copying.
 */
#include "engine/scene/Scene.h"
#include "engine/core/Ref.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "support/PlayerFixture.h"

#include <cstring>
#include <string>
#include <vector>

using namespace Engine;

namespace {

// Set to the fixture's list from SetUp to TearDown, since hooks have no other way to reach the
// running test.
std::vector<std::string>* g_events = nullptr;

struct Recorder : Behaviour {
    std::string label = "r";
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void Note(const char* what) {
        if (g_events) g_events->push_back(label + ":" + what);
    }
    // The label has to arrive before the copy wakes, or its Awake would be logged under the
    // default "r".
    void CopyUnauthored(const Component& original, const ObjectRemap&) override {
        label = static_cast<const Recorder&>(original).label;
    }
};

struct Pointer : Behaviour {
    Ref<GameObject> target;
    int value = 0;
    // Undeclared: nothing is authored, so the hook copies it all.
    void CopyUnauthored(const Component& original, const ObjectRemap& remap) override {
        const auto& o = static_cast<const Pointer&>(original);
        // Gives the counterpart if the target was copied along, and the same object if it lies
        // outside the copied hierarchy.
        target = remap.MapAs(o.target.get());
        value = o.value;
    }
};

// Overrides a single hook, so its type should carry that one bit and no other.
struct OnlyUpdate : Behaviour {
    void Update() override {}
};

// Asks for its own destruction while it is already being destroyed. Unlike Recorder it writes to
// g_events without a null check, so it must die while a test is running.
struct DestroysItselfAgain : Behaviour {
    void OnDisable() override {
        g_events->push_back("OnDisable");
        Object::DestroyImmediate(this);
    }
    void OnDestroy() override { g_events->push_back("OnDestroy"); }
};

// Instantiate makes copies with the default constructor.
struct NotCopyable : Behaviour {
    // Declaring this constructor removes the implicit default one, while AddComponent can still
    // build the type by passing an int.
    explicit NotCopyable(int) {}
};

class SceneTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        g_events = &events;
    }
    void TearDown() override {
        // The base is torn down first, so hooks that run during it still find the list; the
        // pointer is dropped before the list dies with the fixture.
        PlayerFixture::TearDown();
        g_events = nullptr;
    }
    // Passing false keeps the child's local values rather than its world pose, so a new child sits
    // at its parent's origin.
    static GameObject* Child(GameObject* parent, const char* name) {
        GameObject* go = GameObject::Create(name);
        go->transform()->SetParent(parent->transform(), false);
        return go;
    }
    std::vector<std::string> events;
};

TEST_F(SceneTest, HandlesGoNullWhenTheirObjectDies) {
    GameObject* go = GameObject::Create("a");
    GameObject* child = Child(go, "child");
    Ref<GameObject> ref(go);
    Ref<Transform> childTransform(child->transform());
    Ref<Component> comp(go->AddComponent<Recorder>());

    Object::Destroy(go);
    // The object must still be usable here; only the frame run below carries the request out.
    EXPECT_TRUE(ref) << "Destroy takes effect at the end of the frame";
    player->RunFrame();
    EXPECT_FALSE(ref);
    EXPECT_TRUE(ref == nullptr);
    EXPECT_FALSE(childTransform) << "children die with their parent";
    EXPECT_FALSE(comp);

    GameObject* b = GameObject::Create("b");
    Ref<GameObject> refB(b);
    // A handle of the base type made from a derived one follows the same object, and both must go
    // null together.
    Ref<Object> copy = refB;
    Object::DestroyImmediate(b);
    EXPECT_FALSE(refB);
    EXPECT_FALSE(copy);
    EXPECT_TRUE(refB == copy) << "two absent handles compare equal";
}

TEST_F(SceneTest, LifecycleHooksInOrder) {
    GameObject* go = GameObject::Create("a");
    go->AddComponent<Recorder>();
    // Both hooks have run by the time AddComponent returns, while Start waits for a frame.
    EXPECT_EQ(events, (std::vector<std::string>{"r:Awake", "r:OnEnable"}));
    player->RunFrame();
    // Switching off and on gives a second OnDisable and OnEnable, but neither Awake nor Start
    // again. Destroying the active object then adds OnDisable before OnDestroy.
    go->SetActive(false);
    go->SetActive(true);
    Object::DestroyImmediate(go);
    EXPECT_EQ(events, (std::vector<std::string>{"r:Awake", "r:OnEnable", "r:Start", "r:OnDisable",
                                                "r:OnEnable", "r:OnDisable", "r:OnDestroy"}));
}

TEST_F(SceneTest, InactiveObjectWakesOnlyWhenActivated) {
    GameObject* parent = GameObject::Create("p");
    parent->SetActive(false);
    GameObject* child = Child(parent, "c");
    auto* r = child->AddComponent<Recorder>();
    // Can be set after AddComponent because the inactive parent holds back Awake; the events below
    // show "c", not "r".
    r->label = "c";
    EXPECT_TRUE(events.empty());
    parent->SetActive(true);
    EXPECT_EQ(events, (std::vector<std::string>{"c:Awake", "c:OnEnable"}));
    events.clear();
    // This gives the one OnDisable. Deactivating the parent afterwards must not give another, as
    // the component is already disabled. OnDestroy still follows, because the component has been
    // awake.
    r->SetEnabled(false);
    parent->SetActive(false);
    Object::DestroyImmediate(parent);
    EXPECT_EQ(events, (std::vector<std::string>{"c:OnDisable", "c:OnDestroy"}));
}

TEST_F(SceneTest, DestroyingAComponentFromItsOwnTeardownRunsTheTeardownOnce) {
    GameObject* go = GameObject::Create("a");
    Ref<DestroysItselfAgain> ref(go->AddComponent<DestroysItselfAgain>());
    // OnDisable calls DestroyImmediate on the same component again from inside this call. The
    // inner call must not restart the sequence, so each event appears once.
    Object::DestroyImmediate(ref.get());
    EXPECT_FALSE(ref);
    EXPECT_EQ(events, (std::vector<std::string>{"OnDisable", "OnDestroy"}));
    EXPECT_EQ(go->components().size(), 1u) << "only the transform is left";
}

TEST_F(SceneTest, HookBitsFollowOverrides) {
    // Compares the whole mask, so a bit set for a hook the type does not override fails too.
    EXPECT_EQ(ComponentTypeOf<OnlyUpdate>().hooks, static_cast<std::uint32_t>(HookUpdate));
    EXPECT_EQ(ComponentTypeOf<OnlyUpdate>().name(), "OnlyUpdate");
    EXPECT_TRUE(ComponentTypeOf<Recorder>().Has(HookOnDestroy));
    EXPECT_FALSE(ComponentTypeOf<Recorder>().Has(HookUpdate));
    EXPECT_EQ(ComponentTypeOf<Transform>().hooks, 0u);
}

TEST_F(SceneTest, FindByNamePathAndTag) {
    GameObject* root = GameObject::Create("Root");
    GameObject* ui = Child(root, "UI");
    GameObject* button = Child(ui, "Button");
    // Retagging takes Button out of the "Untagged" result below, and being inactive takes Hidden
    // out, which leaves two.
    button->SetTag("Player");
    GameObject* hidden = Child(root, "Hidden");
    hidden->SetActive(false);

    EXPECT_EQ(GameObject::Find("Button"), button);
    // A path without a leading slash may begin at any depth: UI is not a root, yet this matches.
    EXPECT_EQ(GameObject::Find("UI/Button"), button);
    EXPECT_EQ(GameObject::Find("/Root/UI/Button"), button);
    EXPECT_EQ(GameObject::Find("/UI"), nullptr) << "a leading slash starts at the roots";
    EXPECT_EQ(GameObject::Find("Hidden"), nullptr) << "inactive objects are not found";
    EXPECT_EQ(root->transform()->Find("Hidden")->gameObject(), hidden) << "transform paths include inactive";
    EXPECT_EQ(root->transform()->Find("UI/Nope"), nullptr);
    EXPECT_EQ(GameObject::FindWithTag("Player"), button);
    std::vector<GameObject*> tagged;
    GameObject::FindGameObjectsWithTag("Untagged", tagged);
    EXPECT_EQ(tagged.size(), 2u) << "Root and UI";
}

TEST_F(SceneTest, ComponentsOnDescendantsAndAncestors) {
    GameObject* root = GameObject::Create("Root");
    GameObject* mid = Child(root, "Mid");
    GameObject* leaf = Child(mid, "Leaf");
    auto* onLeaf = leaf->AddComponent<Pointer>();
    auto* onRoot = root->AddComponent<Pointer>();
    // Deactivates Leaf as well, through its parent. Searches that skip inactive objects can then
    // reach only Root's component.
    mid->SetActive(false);

    // The search begins with the object itself, so the root's own component comes first.
    EXPECT_EQ(root->GetComponentInChildren<Pointer>(), onRoot);
    EXPECT_EQ(mid->GetComponentInChildren<Pointer>(), nullptr);
    EXPECT_EQ(mid->GetComponentInChildren<Pointer>(true), onLeaf);
    // Goes upwards from Leaf past its own component and Mid, both inactive, and ends at Root. With
    // true, the search stops at Leaf itself.
    EXPECT_EQ(leaf->GetComponentInParent<Pointer>(), onRoot) << "inactive objects are skipped";
    EXPECT_EQ(leaf->GetComponentInParent<Pointer>(true), onLeaf);
    std::vector<Pointer*> all;
    root->GetComponentsInChildren<Pointer>(true, all);
    EXPECT_EQ(all.size(), 2u);
    all.clear();
    root->GetComponentsInChildren<Pointer>(false, all);
    EXPECT_EQ(all.size(), 1u);
}

// Not derived from Component, so a lookup for it must find the component through its second base.
struct Marker {
    virtual ~Marker() = default;
};
struct Marked : Behaviour, Marker {};
struct SubRecorder : Recorder {};

// Lookups go by the declared types where the declarations place a component, and still find what they do
// not place: undeclared types, their subclasses, interfaces.
TEST_F(SceneTest, GetComponentFindsByTypeWhetherDeclaredOrNot) {
    // A UI object has a RectTransform as its transform, which lets the lookups below ask for both
    // the derived and the base type.
    GameObject* go = GameObject::CreateUI("Panel");
    auto* sub = go->AddComponent<SubRecorder>();
    auto* marked = go->AddComponent<Marked>();
    GameObject* plain = GameObject::Create("Plain");

    EXPECT_EQ(go->GetComponent<RectTransform>(), go->transform());
    EXPECT_EQ(go->GetComponent<Transform>(), go->transform()) << "a declared base";
    EXPECT_EQ(go->GetComponent<Component>(), go->transform()) << "attach order: the transform first";
    EXPECT_EQ(plain->GetComponent<RectTransform>(), nullptr) << "a declared base is not its subclass";
    // Marked is a Behaviour too. The earlier attached component wins, so swapping the two
    // AddComponent calls above would change the result.
    EXPECT_EQ(go->GetComponent<Behaviour>(), sub) << "an undeclared type under a declared base";
    EXPECT_EQ(go->GetComponent<Recorder>(), sub) << "an undeclared subclass of an undeclared type";
    EXPECT_EQ(go->GetComponent<SubRecorder>(), sub);
    EXPECT_EQ(go->GetComponent<Marked>(), marked);
    // The cast gives the address of the Marker part inside Marked, which can differ from the
    // component's own address; the lookup has to return the adjusted pointer.
    EXPECT_EQ(go->GetComponent<Marker>(), static_cast<Marker*>(marked)) << "an interface";
    EXPECT_EQ(plain->GetComponent<Behaviour>(), nullptr);
    EXPECT_EQ(plain->GetComponent<Marker>(), nullptr);
    std::vector<Behaviour*> behaviours;
    go->GetComponents<Behaviour>(behaviours);
    EXPECT_EQ(behaviours, (std::vector<Behaviour*>{sub, marked}));
    std::vector<Transform*> transforms;
    go->GetComponents<Transform>(transforms);
    EXPECT_EQ(transforms.size(), 1u);
}

TEST_F(SceneTest, InstantiateCopiesTheHierarchyAndRemapsInnerReferences) {
    GameObject* prefab = GameObject::Create("Tank");
    prefab->SetLayer(9);
    GameObject* turret = Child(prefab, "Turret");
    turret->transform()->SetLocalPosition({0, 2, 0});
    GameObject* outside = GameObject::Create("Outside");
    auto* p = prefab->AddComponent<Pointer>();
    // This target is inside the copied hierarchy and the one set on q is outside it, so the two
    // ways a reference can be remapped are both covered.
    p->target = turret;
    p->value = 7;
    auto* q = turret->AddComponent<Pointer>();
    q->target = outside;
    turret->AddComponent<Recorder>()->label = "copy";
    // The turret was active when its Recorder was added, so "r:Awake" and "r:OnEnable" are already
    // in the list. Clearing leaves only what the copy causes.
    events.clear();

    GameObject* copy = GameObject::Instantiate(*prefab);
    // Only the root of the copy gets the suffix; the child keeps its plain name.
    EXPECT_EQ(copy->name(), "Tank(Clone)");
    EXPECT_EQ(copy->layer(), 9);
    ASSERT_EQ(copy->transform()->childCount(), 1);
    GameObject* copiedTurret = copy->transform()->GetChild(0)->gameObject();
    EXPECT_EQ(copiedTurret->name(), "Turret");
    EXPECT_NE(copiedTurret, turret);
    EXPECT_FLOAT_EQ(copiedTurret->transform()->localPosition().y, 2.0f);
    auto* cp = copy->GetComponent<Pointer>();
    ASSERT_NE(cp, nullptr);
    EXPECT_EQ(cp->value, 7);
    EXPECT_EQ(cp->target.get(), copiedTurret) << "references inside the copy point at the copy";
    EXPECT_EQ(copiedTurret->GetComponent<Pointer>()->target.get(), outside) << "outside references stay";
    EXPECT_EQ(events, (std::vector<std::string>{"copy:Awake", "copy:OnEnable"}));

    GameObject* grandchild = Child(turret, "Hatch");
    // Placed two levels down, so the failure comes from deep inside the hierarchy and not from the
    // root object.
    grandchild->AddComponent<NotCopyable>(1);
    int roots = SceneManager::GetActiveScene().rootCount();
    EXPECT_THROW(GameObject::Instantiate(*prefab), std::invalid_argument) << "the error names the type";
    EXPECT_EQ(SceneManager::GetActiveScene().rootCount(), roots) << "nothing half-copied is left behind";
    // Removed so that the prefab can be copied again below.
    Object::DestroyImmediate(grandchild);

    // Copying by component copies the whole object it sits on and returns the matching component
    // of the copy.
    Pointer* fromComponent = GameObject::Instantiate(*p);
    EXPECT_NE(fromComponent, p);
    EXPECT_EQ(fromComponent->gameObject()->name(), "Tank(Clone)");
}

TEST_F(SceneTest, SetParentKeepsTheWorldPoseAndOrdersSiblings) {
    GameObject* parent = GameObject::Create("p");
    parent->transform()->SetPosition({10, 0, 0});
    parent->transform()->SetRotation(Quaternion::Euler(0, 90, 0));
    parent->transform()->SetLocalScale({2, 2, 2});
    GameObject* a = GameObject::Create("a");
    // The world pose is set before the parent, and SetParent without a second argument keeps it,
    // so the local values are worked out from the parent's.
    a->transform()->SetPosition({10, 0, 5});
    a->transform()->SetParent(parent->transform());
    Vector3 world = a->transform()->position();
    EXPECT_NEAR(world.x, 10, 1e-4);
    EXPECT_NEAR(world.z, 5, 1e-4);
    Vector3 local = a->transform()->localPosition();
    // 5 m ahead in the world is 2.5 m to the parent's left once turned right by 90 and scaled by 2.
    EXPECT_NEAR(local.x, -2.5f, 1e-4);
    EXPECT_NEAR(local.z, 0.0f, 1e-4);
    // Going to world space and back must cancel out, through the parent's rotation and scale as
    // well.
    Vector3 back = a->transform()->InverseTransformPoint(a->transform()->TransformPoint({1, 2, 3}));
    EXPECT_NEAR(back.y, 2.0f, 1e-4);

    GameObject* b = Child(parent, "b");
    GameObject* c = Child(parent, "c");
    // The children were a, b, c in order of attachment. Moving c to the front gives c, a, b, so b
    // ends at index 2.
    c->transform()->SetSiblingIndex(0);
    EXPECT_EQ(parent->transform()->GetChild(0), c->transform());
    EXPECT_EQ(b->transform()->GetSiblingIndex(), 2);
    // c is a child of parent, so this would close a loop in the hierarchy and must be refused.
    EXPECT_THROW(parent->transform()->SetParent(c->transform()), std::invalid_argument);

    b->transform()->SetLocalRotation(Quaternion(0, 0, 0, 2));
    EXPECT_FLOAT_EQ(b->transform()->localRotation().w, 1.0f) << "rotations are stored normalised";
    // Normalised, this is a turn of 90 degrees about y, which takes forward from +z to +x. It sets
    // the world rotation, so the parent's own turn does not add to it.
    b->transform()->SetRotation(Quaternion(0, 3, 0, 3));
    EXPECT_NEAR(b->transform()->forward().x, 1.0f, 1e-5f) << "a scaled quaternion still turns, not skews";
    EXPECT_NEAR(b->transform()->forward().magnitude(), 1.0f, 1e-5f);
}

// Each case reads an inverse, changes one transform, then compares the next inverse results with a
// matrix inverted on the spot. A cached inverse that the change failed to invalidate gives the old
// numbers.
TEST_F(SceneTest, InverseTransformsFollowEveryChangeAboveAndAtTheTransform) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas capture nothing and receive every transform
        // they may change.
        void (*change)(Transform& root, Transform& mid, Transform& leaf, Transform& other);
    };
    const Case cases[] = {
        {"own position",
         [](Transform&, Transform&, Transform& l, Transform&) {
             l.SetLocalPosition({1, -2, 4});
         }},
        {"own rotation", [](Transform&, Transform&, Transform& l,
                            Transform&) { l.SetLocalRotation(Quaternion::Euler(10, 20, 30)); }},
        {"own scale",
         [](Transform&, Transform&, Transform& l, Transform&) {
             l.SetLocalScale({3, 1, 0.5f});
         }},
        {"parent rotation", [](Transform&, Transform& m, Transform&,
                               Transform&) { m.SetRotation(Quaternion::Euler(0, 45, 0)); }},
        {"root position and scale",
         [](Transform& r, Transform&, Transform&, Transform&) {
             r.SetPosition({-7, 3, 2});
             r.SetLocalScale({2, 2, 2});
         }},
        {"new parent", [](Transform&, Transform&, Transform& l, Transform& o) { l.SetParent(&o, false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* root = GameObject::Create("root");
        root->transform()->SetPosition({5, 0, 1});
        GameObject* mid = Child(root, "mid");
        mid->transform()->SetLocalPosition({0, 2, 0});
        GameObject* leaf = Child(mid, "leaf");
        leaf->transform()->SetLocalRotation(Quaternion::Euler(0, 90, 0));
        GameObject* other = GameObject::Create("other");
        other->transform()->SetPosition({0, 0, -9});
        other->transform()->SetRotation(Quaternion::Euler(30, 0, 0));
        Transform& t = *leaf->transform();
        const Vector3 p(1, 2, 3);
        const Vector3 before = t.InverseTransformPoint(p); // the inverse is now cached
        c.change(*root->transform(), *mid->transform(), t, *other->transform());
        const Matrix4x4 fresh = t.localToWorldMatrix().inverse();
        const Vector3 point = t.InverseTransformPoint(p), vector = t.InverseTransformVector(p);
        const Vector3 freshPoint = fresh.MultiplyPoint3x4(p), freshVector = fresh.MultiplyVector(p);
        // Compared byte for byte, without tolerance, so the cached path must use the same
        // arithmetic as a fresh inversion; even a change from 0 to -0 would fail.
        EXPECT_EQ(std::memcmp(&point, &freshPoint, sizeof point), 0);
        EXPECT_EQ(std::memcmp(&vector, &freshVector, sizeof vector), 0);
        // Guards against an empty case: if the change left the point where it was, a stale inverse
        // would pass the comparisons above.
        EXPECT_NE(point, before) << "the change moved the leaf";
        // Both are destroyed so the next case starts without leftovers. After "new parent" the
        // leaf belongs to other and dies with that one instead.
        Object::DestroyImmediate(root);
        Object::DestroyImmediate(other);
    }
}

TEST_F(SceneTest, PersistentObjectsSurviveASceneChange) {
    GameObject* keep = GameObject::Create("Keep");
    GameObject* keepChild = Child(keep, "Child");
    GameObject* drop = GameObject::Create("Drop");
    Ref<GameObject> keepRef(keep), dropRef(drop);
    GameObject::DontDestroyOnLoad(keepChild->transform()); // moves the whole hierarchy
    // Closing the old scene destroys what is still in it. Keep has already left, while Drop has
    // not.
    SceneManager::NewActiveScene("Next");
    EXPECT_TRUE(keepRef);
    EXPECT_FALSE(dropRef);
    EXPECT_EQ(keep->scene(), &SceneManager::persistentScene());
    // The search by name covers the persistent scene as well as the active one.
    EXPECT_EQ(GameObject::Find("Child"), keepChild);
}

TEST_F(SceneTest, DeferredDestroyOfAComponentAndLayerRange) {
    GameObject* go = GameObject::Create("a");
    Ref<Pointer> p(go->AddComponent<Pointer>());
    EXPECT_EQ(p->name(), "a") << "a component goes by its object's name";
    Object::Destroy(p.get());
    // Until the frame ends the component is still attached and can be found.
    EXPECT_NE(go->GetComponent<Pointer>(), nullptr);
    player->RunFrame();
    EXPECT_EQ(go->GetComponent<Pointer>(), nullptr);
    EXPECT_FALSE(p);
    // The nearest values outside the range on each side: layers run from 0 to 31.
    EXPECT_THROW(go->SetLayer(32), std::out_of_range);
    EXPECT_THROW(go->SetLayer(-1), std::out_of_range);
}

TEST_F(SceneTest, DelayedDestroyWaitsThatMuchGameTime) {
    Restart({.frameDelta = 0.05f});
    // Lets some game time pass first, so the delay has to be counted from the call and not from
    // the start of the player.
    player->RunFrames(2);
    Ref<GameObject> go(GameObject::Create("later"));
    Object::Destroy(go.get(), 0.1f);
    // One frame of 0.05 s covers half the delay, so the object must still live; the second frame
    // completes the 0.1 s.
    player->RunFrame();
    EXPECT_TRUE(go);
    player->RunFrame();
    EXPECT_FALSE(go) << "0.1 s after 0.1 s is the end of the second frame, not a frame later";
}

// Teardown is linear in the roots: at 100k a quadratic one takes minutes, a linear one well under a second.
TEST_F(SceneTest, ClosingASceneOfManyRootsDestroysEachOnce) {
    constexpr int kRoots = 100000;
    int destroyed = 0;
    // A local struct cannot use the test's variables directly, so each instance carries a pointer
    // to the counter.
    struct Counts : Behaviour {
        int* destroyed = nullptr;
        void OnDestroy() override { ++*destroyed; }
    };
    std::vector<Ref<GameObject>> sample;
    for (int i = 0; i < kRoots; ++i) {
        GameObject* go = GameObject::Create("root");
        // Every hundredth root gets a counter and a handle, 1000 in all, which is enough to notice
        // a root destroyed twice or missed.
        if (i % 100 == 0) {
            go->AddComponent<Counts>()->destroyed = &destroyed;
            sample.emplace_back(go);
        }
    }
    // Taken before the change of scene and not used after it, since the scene is closed then; the
    // last check asks for the active scene anew.
    Scene& old = SceneManager::GetActiveScene();
    ASSERT_EQ(old.rootCount(), kRoots);
    SceneManager::NewActiveScene("Next");
    // Exactly 1000. A higher count would mean OnDestroy ran twice somewhere, a lower one that a
    // root was skipped.
    EXPECT_EQ(destroyed, kRoots / 100);
    for (const Ref<GameObject>& r : sample)
        EXPECT_FALSE(r);
    EXPECT_EQ(SceneManager::GetActiveScene().rootCount(), 0);
}

} // namespace
