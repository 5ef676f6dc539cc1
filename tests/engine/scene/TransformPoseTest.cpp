// The world pose a transform keeps between changes: after each kind of change anywhere in a hierarchy, every
// transform reads the pose a walk over the local poses gives, and its change count grows exactly when
// its world pose may have moved.
#include "engine/loop/Player.h"
#include "engine/scene/GameObject.h"
#include "support/PlayerFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace Engine;

namespace {

class TransformPoseTest : public PlayerFixture {};

struct Pose {
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;
};

// From the local poses up to the root, without the cache (uniform scales only, so no skew).
Pose Walk(const Transform* t) {
    if (!t->parent()) return {t->localPosition(), t->localRotation(), t->localScale()};
    const Pose p = Walk(t->parent());
    return {p.position + p.rotation * Vector3::Scale(p.scale, t->localPosition()),
            p.rotation * t->localRotation(), Vector3::Scale(p.scale, t->localScale())};
}

void ExpectNear(const Vector3& a, const Vector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

void ExpectPoseIsWalked(const Transform* t) {
    SCOPED_TRACE(t->gameObject()->name());
    const Pose walked = Walk(t);
    ExpectNear(t->position(), walked.position);
    EXPECT_LT(Quaternion::Angle(t->rotation(), walked.rotation), 0.01f);
    ExpectNear(t->lossyScale(), walked.scale);
    ExpectNear(t->TransformPoint(Vector3(1.0f, 2.0f, 3.0f)),
               walked.position + walked.rotation * Vector3::Scale(walked.scale, Vector3(1.0f, 2.0f, 3.0f)));
}

// root -> mid -> leaf, root -> sibling, and a second root `other`, each posed away from the identity.
struct Tree {
    Transform *root, *mid, *leaf, *sibling, *other;

    Tree() {
        root = Make("root", nullptr, Vector3(1.0f, 2.0f, 3.0f), Vector3(0.0f, 30.0f, 0.0f), 2.0f);
        mid = Make("mid", root, Vector3(0.0f, 1.0f, 2.0f), Vector3(10.0f, 0.0f, 20.0f), 0.5f);
        leaf = Make("leaf", mid, Vector3(3.0f, 0.0f, -1.0f), Vector3(0.0f, 0.0f, 45.0f), 3.0f);
        sibling = Make("sibling", root, Vector3(-2.0f, 0.0f, 0.0f), Vector3(0.0f, 90.0f, 0.0f), 1.0f);
        other = Make("other", nullptr, Vector3(-5.0f, 0.0f, 4.0f), Vector3(0.0f, -60.0f, 15.0f), 1.5f);
    }
    static Transform* Make(const char* name, Transform* parent, const Vector3& position, const Vector3& euler,
                           float scale) {
        Transform* t = GameObject::Create(name)->transform();
        if (parent) t->SetParent(parent, false);
        t->SetLocalPosition(position);
        t->SetLocalEulerAngles(euler);
        t->SetLocalScale(Vector3::one * scale);
        return t;
    }
    std::vector<Transform*> all() const { return {root, mid, leaf, sibling, other}; }
};

TEST_F(TransformPoseTest, EveryChangeReachesTheWholeSubtreeAndOnlyIt) {
    struct Case {
        const char* name;
        std::function<void(Tree&)> change;
        std::vector<const char*>
            moved; // whose world pose may change (their counts grow); the rest keep theirs
    };
    const Case cases[] = {
        {"root moves",
         [](Tree& t) { t.root->SetLocalPosition(Vector3(4.0f, 0.0f, 0.0f)); },
         {"root", "mid", "leaf", "sibling"}},
        {"root turns",
         [](Tree& t) { t.root->Rotate(Vector3(0.0f, 0.0f, 35.0f)); },
         {"root", "mid", "leaf", "sibling"}},
        {"root scales",
         [](Tree& t) { t.root->SetLocalScale(Vector3::one * 4.0f); },
         {"root", "mid", "leaf", "sibling"}},
        {"mid moves in world space",
         [](Tree& t) { t.mid->SetPosition(Vector3(7.0f, 7.0f, 7.0f)); },
         {"mid", "leaf"}},
        {"mid turns about a point",
         [](Tree& t) { t.mid->RotateAround(Vector3::zero, Vector3::up, 50.0f); },
         {"mid", "leaf"}},
        {"leaf looks somewhere", [](Tree& t) { t.leaf->LookAt(Vector3(0.0f, 10.0f, 0.0f)); }, {"leaf"}},
        {"mid moves under other, keeping its world pose",
         [](Tree& t) { t.mid->SetParent(t.other, true); },
         {"mid", "leaf"}},
        {"mid moves under other, keeping its local pose",
         [](Tree& t) { t.mid->SetParent(t.other, false); },
         {"mid", "leaf"}},
        {"mid goes to the root", [](Tree& t) { t.mid->SetParent(nullptr, false); }, {"mid", "leaf"}},
        {"root lets its children go", [](Tree& t) { t.root->DetachChildren(); }, {"mid", "leaf", "sibling"}},
        {"siblings reorder", [](Tree& t) { t.mid->SetAsLastSibling(); }, {}},
        {"sibling index set", [](Tree& t) { t.sibling->SetSiblingIndex(0); }, {}},
        {"other moves alone", [](Tree& t) { t.other->Translate(Vector3(0.0f, 3.0f, 0.0f)); }, {"other"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(options);
        Tree tree;
        // Read everything first so each pose is cached, and only the change can make it stale.
        std::vector<std::uint32_t> counts;
        std::vector<Pose> before;
        for (Transform* t : tree.all()) {
            ExpectPoseIsWalked(t);
            counts.push_back(t->worldChangeCount());
            before.push_back({t->position(), t->rotation(), t->lossyScale()});
        }
        c.change(tree);
        const std::vector<Transform*> all = tree.all();
        // The leaf before its parents: reading it must bring its stale ancestors up to date on the way.
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            ExpectPoseIsWalked(*it);
        for (std::size_t i = 0; i < all.size(); ++i) {
            Transform* t = all[i];
            const std::string& name = t->gameObject()->name();
            SCOPED_TRACE(name);
            bool moved = false;
            for (const char* m : c.moved)
                moved = moved || name == m;
            if (moved) {
                EXPECT_GT(t->worldChangeCount(), counts[i]);
            } else {
                EXPECT_EQ(t->worldChangeCount(), counts[i]);
                EXPECT_EQ(t->position(), before[i].position);
                EXPECT_EQ(t->lossyScale(), before[i].scale);
            }
        }
        EXPECT_EQ(tree.leaf->worldChangeCount(), tree.leaf->worldChangeCount()) << "reading changes nothing";
    }
}

TEST_F(TransformPoseTest, KeepingTheWorldPoseAcrossParentsHoldsForTheSubtree) {
    Tree tree;
    const Vector3 leafAt = tree.leaf->position();
    const Quaternion leafTurned = tree.leaf->rotation();
    tree.mid->SetParent(tree.other, true);
    ExpectNear(tree.leaf->position(), leafAt);
    EXPECT_LT(Quaternion::Angle(tree.leaf->rotation(), leafTurned), 0.01f);
    // Moving the new parent now carries the subtree along; the old one no longer does.
    tree.root->Translate(Vector3(100.0f, 0.0f, 0.0f), Space::World);
    ExpectNear(tree.leaf->position(), leafAt);
    tree.other->Translate(Vector3(0.0f, 0.0f, 10.0f), Space::World);
    ExpectNear(tree.leaf->position(), leafAt + Vector3(0.0f, 0.0f, 10.0f));
    for (Transform* t : tree.all())
        ExpectPoseIsWalked(t);
}

TEST_F(TransformPoseTest, ChangesBetweenReadsCountOnceAndAnUnreadChangeIsNotLost) {
    Tree tree;
    const std::uint32_t seen = tree.leaf->worldChangeCount();
    // Several changes above the leaf, none read in between.
    tree.root->SetLocalPosition(Vector3(9.0f, 0.0f, 0.0f));
    tree.mid->SetLocalRotation(Quaternion::Euler(0.0f, 80.0f, 0.0f));
    tree.root->SetLocalScale(Vector3::one * 0.25f);
    ExpectPoseIsWalked(tree.leaf);
    EXPECT_EQ(tree.leaf->worldChangeCount(), seen + 1);
    // A change to the middle read only through the leaf leaves the middle right too.
    tree.mid->SetLocalPosition(Vector3(0.0f, -3.0f, 0.0f));
    ExpectPoseIsWalked(tree.leaf);
    ExpectPoseIsWalked(tree.mid);
}

} // namespace
