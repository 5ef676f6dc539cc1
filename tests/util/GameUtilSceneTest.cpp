/*
 * Tests the scene-graph helpers on a small tree that is rebuilt for each test: path lookup,
 * component access, child removal, layers and positions. Many helpers are called both with a
 * GameObject and with a Transform or other component, and the null cases show which calls tolerate
 * a missing object and which throw. Removing children takes effect only at the end of a frame, so
 * those tests check the tree both before and after RunFrame, whereas replacing a component is
 * visible at once.
 */
#include "util/GameUtil.h"

#include "support/PlayerFixture.h"

#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using Engine::GameObject;
using Game::GameUtil;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class Marker : public Engine::Behaviour {
public:
    int id = 0;
};

// Records the order in which objects are destroyed.
class DestroyProbe : public Engine::Behaviour {
public:
    // Static, so the names outlast the destroyed components; they also carry over between tests,
    // and a test must clear the list before using it.
    static inline std::vector<std::string> destroyed;
    void OnDestroy() override { destroyed.push_back(gameObject()->name()); }
};

// Builds the tree that the tests share: root holds a and d, a holds b, and b holds c.
class GameUtilScene : public PlayerFixture {
protected:
    // A null parent leaves the object at the top of the scene. Passing false keeps the local pose
    // instead of the world pose.
    GameObject* Make(const std::string& name, GameObject* parent) {
        GameObject* go = GameObject::Create(name);
        if (parent) go->transform()->SetParent(parent->transform(), false);
        return go;
    }
    std::vector<std::string> ChildNames(GameObject* go) {
        std::vector<std::string> names;
        for (Engine::Transform* child : go->transform()->children())
            names.push_back(child->gameObject()->name());
        return names;
    }

    void SetUp() override {
        PlayerFixture::SetUp();
        root = Make("root", nullptr);
        a = Make("a", root);
        b = Make("b", a);
        c = Make("c", b);
        d = Make("d", root);
    }

    GameObject *root = nullptr, *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
};

} // namespace

// A peer path starts at the object's parent: from d, "a/b" is resolved under root and gives b, and
// c can find itself by name. The root has no parent and so no peers. The casts on null pick the
// overload, as a bare nullptr would fit more than one.
TEST_F(GameUtilScene, ChildAndPeerWalkPaths) {
    const struct {
        const char* what;
        GameObject* got;
        GameObject* expected;
    } cases[] = {
        {"child a", GameUtil::Child(root, "a"), a},
        {"child a/b/c", GameUtil::Child(root, "a/b/c"), c},
        {"child by transform", GameUtil::Child(a->transform(), "b"), b},
        {"missing child", GameUtil::Child(root, "x"), nullptr},
        {"missing grandchild", GameUtil::Child(root, "a/x"), nullptr},
        {"grandchild is no child", GameUtil::Child(root, "b"), nullptr},
        {"absent object", GameUtil::Child(static_cast<GameObject*>(nullptr), "a"), nullptr},
        {"peer", GameUtil::Peer(a, "d"), d},
        {"peer path", GameUtil::Peer(d, "a/b"), b},
        {"peer by transform", GameUtil::Peer(c->transform(), "c"), c},
        {"root has no peers", GameUtil::Peer(root, "a"), nullptr},
        {"missing peer", GameUtil::Peer(a, "zz"), nullptr},
        {"absent peer object", GameUtil::Peer(static_cast<Engine::Transform*>(nullptr), "a"), nullptr},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        EXPECT_EQ(t.got, t.expected);
    }
}

TEST_F(GameUtilScene, GetFindsTheComponentAtThePath) {
    Marker* marker = b->AddComponent<Marker>();
    Marker* onRoot = root->AddComponent<Marker>();
    EXPECT_EQ(GameUtil::Get<Marker>(root, "a/b"), marker);
    EXPECT_EQ(GameUtil::Get<Marker>(a->transform(), "b"), marker);
    EXPECT_EQ(GameUtil::Get<Marker>(onRoot, "a/b"), marker);
    // The object exists but carries no Marker, which gives null just as an unknown path does.
    EXPECT_EQ(GameUtil::Get<Marker>(root, "a"), nullptr);
    EXPECT_EQ(GameUtil::Get<Marker>(root, "nowhere"), nullptr);
    EXPECT_EQ(GameUtil::Get<Marker>(static_cast<GameObject*>(nullptr), "a"), nullptr);
    // A null component yields null as well; the exception below is only for a live component whose
    // path does not resolve.
    EXPECT_EQ(GameUtil::Get<Marker>(static_cast<Engine::Component*>(nullptr), "a"), nullptr);
    // The component form needs the path to exist.
    try {
        GameUtil::Get<Marker>(onRoot, "a/nowhere");
        // Reached only if nothing was thrown, which would otherwise pass unnoticed.
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_THAT(e.what(), HasSubstr("a/nowhere"));
    }
}

TEST_F(GameUtilScene, AddReplacesEveryComponentOfTheTypeAtOnce) {
    // These references compare equal to null once their component is destroyed. No frame runs
    // before the check, so the old components must be gone as soon as Add returns.
    Engine::Ref<Marker> first(a->AddComponent<Marker>());
    Engine::Ref<Marker> second(a->AddComponent<Marker>());
    Marker* added = GameUtil::Add<Marker>(a);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
    std::vector<Marker*> all;
    a->GetComponents<Marker>(all);
    EXPECT_THAT(all, ElementsAre(added));

    // This replaces the component from the first call, so added must not be used from here on.
    Marker* again = GameUtil::Add<Marker>(a->transform());
    all.clear();
    a->GetComponents<Marker>(all);
    EXPECT_THAT(all, ElementsAre(again));
    EXPECT_EQ(GameUtil::Add<Marker>(static_cast<GameObject*>(nullptr)), nullptr);
}

TEST_F(GameUtilScene, DeleteAllChildrenSparesTheExceptions) {
    for (const char* name : {"keep", "x", "y", "keep2"})
        Make(name, d);
    const std::vector<std::string> excepts{"keep", "keep2"};
    GameUtil::DeleteAllChildren(d->transform(), &excepts);
    EXPECT_EQ(d->transform()->childCount(), 4); // destroyed at the end of the frame
    player->RunFrame();
    EXPECT_THAT(ChildNames(d), ElementsAre("keep", "keep2"));

    // An empty list spares nobody, unlike a null list, which is rejected below.
    const std::vector<std::string> none;
    GameUtil::DeleteAllChildren(d, &none);
    player->RunFrame();
    EXPECT_EQ(d->transform()->childCount(), 0);

    try {
        GameUtil::DeleteAllChildren(root->transform(), nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_THAT(e.what(), HasSubstr("excepts"));
    }
    // A null parent is tolerated, in contrast to a null exception list.
    EXPECT_NO_THROW(GameUtil::DeleteAllChildren(static_cast<Engine::Transform*>(nullptr), &excepts));
}

TEST_F(GameUtilScene, ClearChildDestroysLastToFirst) {
    DestroyProbe::destroyed.clear();
    for (const char* name : {"c1", "c2", "c3"})
        Make(name, d)->AddComponent<DestroyProbe>();
    GameUtil::ClearChild(d);
    // All three are still attached, since destruction waits for the end of the frame.
    EXPECT_EQ(d->transform()->childCount(), 3);
    player->RunFrame();
    EXPECT_EQ(d->transform()->childCount(), 0);
    EXPECT_THAT(DestroyProbe::destroyed, ElementsAre("c3", "c2", "c1"));
    EXPECT_NO_THROW(GameUtil::ClearChild(static_cast<GameObject*>(nullptr)));
}

TEST_F(GameUtilScene, SetLayerOnAllReachesInactiveDescendants) {
    // Switching b off also makes c inactive in the hierarchy, so both must still be reached.
    b->SetActive(false);
    GameUtil::SetLayerIntOnAll(root, 9);
    for (GameObject* go : {root, a, b, c, d})
        EXPECT_EQ(go->layer(), 9) << go->name();

    GameUtil::SetLayerOnAll(a->transform(), "Water");
    // "Water" resolves to layer 4, and only a and what lies below it change; root keeps 9.
    for (GameObject* go : {a, b, c})
        EXPECT_EQ(go->layer(), 4) << go->name();
    EXPECT_EQ(root->layer(), 9);

    // Valid layers run from 0 to 31. Both neighbours of that range throw, and root still being on
    // 9 shows that nothing was changed before the check.
    EXPECT_THROW(GameUtil::SetLayerIntOnAll(root, 32), std::out_of_range);
    EXPECT_THROW(GameUtil::SetLayerIntOnAll(root, -1), std::out_of_range);
    EXPECT_EQ(root->layer(), 9);
    try {
        GameUtil::SetLayerOnAll(root, "NoSuchLayer");
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_THAT(e.what(), HasSubstr("NoSuchLayer"));
    }
    EXPECT_NO_THROW(GameUtil::SetLayerIntOnAll(static_cast<GameObject*>(nullptr), 3));
}

TEST_F(GameUtilScene, PositionsAreWorldPositions) {
    // Moves the root so that world and local positions differ; with the root at the origin, a
    // mix-up of the two would go unnoticed.
    root->transform()->SetPosition({10, 0, 0});
    GameUtil::SetPosition(b, 1, 2, 3);
    float x = 0, y = 0, z = 0;
    GameUtil::GetPosition(b, x, y, z);
    EXPECT_FLOAT_EQ(x, 1);
    EXPECT_FLOAT_EQ(y, 2);
    EXPECT_FLOAT_EQ(z, 3);
    // World x 1 under a root at 10 is local x 1 - 10 = -9.
    EXPECT_NEAR(b->transform()->localPosition().x, -9.0f, 1e-5f);

    GameUtil::SetPosition(c->transform(), -1, 0, 5);
    GameUtil::GetPosition(c->transform(), x, y, z);
    EXPECT_FLOAT_EQ(x, -1);
    EXPECT_FLOAT_EQ(z, 5);

    // Setting on a null object is silently ignored, while reading from one throws.
    EXPECT_NO_THROW(GameUtil::SetPosition(static_cast<GameObject*>(nullptr), 1, 2, 3));
    try {
        GameUtil::GetPosition(static_cast<GameObject*>(nullptr), x, y, z);
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_THAT(e.what(), HasSubstr("go"));
    }
}
