/*
 * Checks how a rectangle transform derives its world rectangle from anchors, pivot, anchored
 * position and size, how it takes the place of a plain transform, and how it fares when its object
 * is copied or destroyed. The tests build small hierarchies and compare rectangles, parents,
 * sibling places and handles with worked-out numbers or with values read beforehand. Refusals are
 * compared by message text; the one raised inside a teardown hook reaches the test through a
 * global string.
 */
#include "engine/scene/RectTransform.h"
#include "engine/core/Ref.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/GameObject.h"
#include "support/PlayerFixture.h"

#include <stdexcept>
#include <string>

using namespace Engine;

namespace {

using RectTransformTest = PlayerFixture;

RectTransform* Rect_(GameObject* go) {
    return dynamic_cast<RectTransform*>(go->transform());
}

// A 400 x 300 panel centred on (1000, 500), and a child laid out in it.
TEST_F(RectTransformTest, AnchorsPlaceTheChildInItsParentsRectangleAndFollowAResize) {
    GameObject* panel = GameObject::CreateUI("Panel");
    RectTransform* p = Rect_(panel);
    ASSERT_NE(nullptr, p) << "CreateUI makes a rectangle transform";
    // With its pivot in the centre the panel spans x 800 to 1200 and y 350 to 650; the world
    // column below is worked out from these edges.
    p->SetSizeDelta(Vector2(400, 300));
    p->SetPosition(Vector3(1000, 500, 0));
    EXPECT_EQ(Vector2(1000, 500), p->anchoredPosition()) << "with no parent rectangle, the position itself";

    struct Row {
        const char* name;
        Vector2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
        Rect world;       // bounds in world units
        Rect afterResize; // once the panel is 600 x 300
    };
    // Size is the anchor span within the parent plus sizeDelta, and the pivot lies at
    // anchoredPosition from the anchor. Top-right row: anchor (1200, 650), pivot (1190, 640), so a
    // 50 x 20 box hanging from its top-right corner starts at (1140, 620). Stretched row: 400 - 20
    // = 380 by 300 - 20 = 280, centred on (1000, 500), so it starts at (810, 360).
    const Row rows[] = {
        {"centred",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0, 0},
         {100, 50},
         {950, 475, 100, 50},
         {950, 475, 100, 50}},
        {"top-right corner, inset",
         {1, 1},
         {1, 1},
         {1, 1},
         {-10, -10},
         {50, 20},
         {1140, 620, 50, 20},
         {1240, 620, 50, 20}},
        {"bottom-left corner",
         {0, 0},
         {0, 0},
         {0, 0},
         {5, 5},
         {20, 20},
         {805, 355, 20, 20},
         {705, 355, 20, 20}},
        {"stretched with a margin",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {0, 0},
         {-20, -20},
         {810, 360, 380, 280},
         {710, 360, 580, 280}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The previous row left the panel 600 wide, so the width is put back before the next child
        // is laid out.
        p->SetSizeDelta(Vector2(400, 300));
        GameObject* child = GameObject::CreateUI("Child");
        child->transform()->SetParent(p, false);
        RectTransform* c = Rect_(child);
        c->SetAnchorMin(row.anchorMin);
        c->SetAnchorMax(row.anchorMax);
        c->SetPivot(row.pivot);
        c->SetAnchoredPosition(row.anchoredPosition);
        c->SetSizeDelta(row.sizeDelta);
        EXPECT_EQ(row.world, c->worldRect());
        const Vector3 pivotAt = c->position();
        EXPECT_EQ(Vector2(row.world.x + row.world.width * row.pivot.x,
                          row.world.y + row.world.height * row.pivot.y),
                  Vector2(pivotAt.x, pivotAt.y))
            << "the world position is the pivot";
        // The panel grows about its centre to x 700 to 1300: children on a corner move 100
        // outwards, the centred one stays and the stretched one gains 200 in width.
        p->SetSizeDelta(Vector2(600, 300));
        EXPECT_EQ(row.afterResize, c->worldRect()) << "the child stays on its anchors";
        EXPECT_EQ(row.anchoredPosition, c->anchoredPosition());
        Object::DestroyImmediate(child);
    }

    // Moving it by position moves its anchored position, and a scaled parent scales it.
    GameObject* child = GameObject::CreateUI("Child");
    child->transform()->SetParent(p, false);
    RectTransform* c = Rect_(child);
    // The default anchors lie on the panel's centre (1000, 500), so (1010, 480) is 10 to the right
    // and 20 down.
    c->SetPosition(Vector3(1010, 480, 3));
    EXPECT_EQ(Vector2(10, -20), c->anchoredPosition());
    EXPECT_EQ(3.0f, c->localPosition().z) << "z is the transform's own";
    p->SetLocalScale(Vector3(2, 2, 1));
    // Doubling the panel puts the child's centre at 1000 + 2 * 10 = 1020 and 500 - 2 * 20 = 460,
    // and its 100 x 100 box becomes 200 x 200, starting at (920, 360).
    EXPECT_EQ(Rect(920, 360, 200, 200), c->worldRect());
    EXPECT_EQ(Rect(-50, -50, 100, 100), c->rect()) << "its own units, relative to the pivot";
}

std::string g_swapError;

// Asks for a swap in the middle of its object's teardown. The exception is caught here so that its
// text can be compared once the component is gone; std::logic_error also covers
// std::invalid_argument, which derives from it.
struct SwapsWhenDisabled : Behaviour {
    void OnDisable() override {
        try {
            gameObject()->AddComponent<RectTransform>();
        } catch (const std::logic_error& e) {
            g_swapError = e.what();
        }
    }
};

// Takes its handle during Awake, before the swap, to show that handles kept by other components go
// null instead of following the replacement.
struct Watcher : Behaviour {
    Ref<Transform> seen;
    void Awake() override { seen = transform(); }
};

TEST_F(RectTransformTest, AddingARectTransformSwapsThePlainOneInPlace) {
    GameObject* parent = GameObject::Create("Parent");
    parent->transform()->SetPosition(Vector3(1, 2, 3));
    GameObject* objects[3];
    for (int i = 0; i < 3; ++i) {
        objects[i] = GameObject::Create("Item" + std::to_string(i));
        objects[i]->transform()->SetParent(parent->transform());
    }
    // The middle of three siblings, so a swap that re-appended the object would show as index 2
    // instead of 1.
    GameObject* item = objects[1];
    item->transform()->SetLocalPosition(Vector3(10, 20, 30));
    item->transform()->SetLocalEulerAngles(Vector3(0, 0, 90));
    item->transform()->SetLocalScale(Vector3(2, 2, 2));
    GameObject* kid = GameObject::Create("Kid");
    kid->transform()->SetParent(item->transform(), false);
    kid->transform()->SetLocalPosition(Vector3(1, 0, 0));
    // The item stands at (11, 22, 33); the kid's local (1, 0, 0) is doubled by the scale and
    // turned onto y, giving about (11, 24, 33).
    const Vector3 kidWorld = kid->transform()->position();
    auto* watcher = item->AddComponent<Watcher>();
    Ref<Transform> old(item->transform());

    RectTransform* rect = item->AddComponent<RectTransform>();
    ASSERT_NE(nullptr, rect);
    EXPECT_EQ(rect, item->transform());
    EXPECT_EQ(rect, watcher->transform()) << "components reach the new transform";
    EXPECT_EQ(rect, item->components()[0]);
    EXPECT_FALSE(old) << "the plain transform is gone: its handles are null";
    EXPECT_FALSE(watcher->seen);
    EXPECT_EQ(parent->transform(), rect->parent());
    EXPECT_EQ(1, rect->GetSiblingIndex());
    EXPECT_EQ(rect, kid->transform()->parent());
    EXPECT_EQ(Vector3(10, 20, 30), rect->localPosition());
    EXPECT_EQ(Vector2(10, 20), rect->anchoredPosition()) << "the parent has no rectangle";
    EXPECT_EQ(Vector3(2, 2, 2), rect->localScale());
    EXPECT_EQ(kidWorld, kid->transform()->position()) << "the children's world pose is unchanged";
    EXPECT_EQ(rect, item->GetComponent<RectTransform>());

    struct Refused {
        const char* name;
        GameObject* go;
        bool rect;
        const char* message;
    };
    // The rows rely on the swap above: 'Item1' has the rectangle by now and 'Item0' is still
    // plain. The message names the type asked for, so a Transform over a rectangle is reported as
    // a Transform.
    const Refused refused[] = {
        {"a second rectangle", item, true, "AddComponent: 'Item1' already has a RectTransform"},
        {"a second transform", objects[0], false, "AddComponent: 'Item0' already has a Transform"},
        {"a plain transform over a rectangle", item, false, "AddComponent: 'Item1' already has a Transform"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        try {
            if (r.rect)
                r.go->AddComponent<RectTransform>();
            else
                r.go->AddComponent<Transform>();
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(r.message), e.what());
        }
    }
    // By type description, as content and scripts add it.
    RectTransform* byType =
        static_cast<RectTransform*>(objects[2]->AddComponent(*ComponentType::Find("RectTransform")));
    EXPECT_EQ(objects[2]->transform(), byType);
    EXPECT_EQ(2, byType->GetSiblingIndex());
}

TEST_F(RectTransformTest, CopiesKeepTheRectangleAndDeathNullsTheHandles) {
    GameObject* root = GameObject::CreateUI("Root");
    Rect_(root)->SetSizeDelta(Vector2(200, 100));
    GameObject* button = GameObject::CreateUI("Button");
    button->transform()->SetParent(root->transform(), false);
    RectTransform* b = Rect_(button);
    // Anchors and pivot are all the top-left corner, so the button's top-left corner sits 4 right
    // of and 4 below the root's.
    b->SetAnchorMin(Vector2(0, 1));
    b->SetAnchorMax(Vector2(0, 1));
    b->SetPivot(Vector2(0, 1));
    b->SetAnchoredPosition(Vector2(4, -4));
    b->SetSizeDelta(Vector2(30, 10));

    GameObject* copy = GameObject::Instantiate(*root);
    RectTransform* cb = Rect_(copy->transform()->GetChild(0)->gameObject());
    ASSERT_NE(nullptr, cb);
    EXPECT_EQ(b->anchorMin(), cb->anchorMin());
    EXPECT_EQ(b->pivot(), cb->pivot());
    EXPECT_EQ(b->anchoredPosition(), cb->anchoredPosition());
    EXPECT_EQ(b->rect(), cb->rect());
    EXPECT_EQ(b->worldRect(), cb->worldRect());

    Ref<RectTransform> handle(b);
    // Added after the copy was made, so only the original button tries the swap. Destroying the
    // root reaches the button and runs its OnDisable.
    auto* late = button->AddComponent<SwapsWhenDisabled>();
    late->SetEnabled(true);
    Object::DestroyImmediate(root);
    EXPECT_FALSE(handle);
    EXPECT_EQ("AddComponent: 'Button' is being destroyed", g_swapError)
        << "a dying object keeps its transform";
}

} // namespace
