/*
 * Checks a marker that follows a world point on screen, kept a margin away from the edges, and
 * that shows the point's letter and state. Marker builds the interface objects and the point, Init
 * links them, and a frame then has to run before the marker's position means anything. The table
 * tests rebuild the world for each row through Fresh, because objects of an earlier row would
 * otherwise be found or updated too. The setters are tried on a marker with all its parts and on
 * one with none.
 */
#include "ui/CapturePointUI.h"
#include "engine/app/Screen.h"
#include "engine/lua/LuaFixture.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Graphic.h"

#include <gtest/gtest.h>

using namespace Game;
using Engine::GameObject;
using Engine::Vector3;

namespace {

// An 800 x 600 screen and a main camera at the origin looking along +z with a 60 degree field of view,
// so a point (x, y, z) projects to (400 + k x / z, 300 + k y / z) with k = 300 / tan 30 degrees.
class CapturePointUITest : public LuaFixture {
protected:
    void SetUp() override {
        LuaFixture::SetUp();
        Engine::Screen::SetResolution(800, 600);
        MakeCamera();
    }
    void MakeCamera() {
        GameObject* cam = GameObject::Create("Cam");
        cam->SetTag("MainCamera");
        // The expected positions hold only for this angle: tan 30 degrees is about 0.577, so k is
        // about 519.6.
        ASSERT_EQ(cam->AddComponent<Engine::Camera>()->fieldOfView(), 60.0f);
    }
    // A fresh world for a table row.
    void Fresh() {
        // The restart takes the camera with it, and uiRoot and point stay stale until Marker sets
        // them again.
        Restart(options);
        MakeCamera();
    }
    // A marker with its circles and name under an interface root, and a capture point at `at`.
    CapturePointUI* Marker(const Vector3& at, bool withChildren = true) {
        uiRoot = GameObject::CreateUI("UIRoot");
        GameObject* go = GameObject::CreateUI("Marker");
        go->transform()->SetParent(uiRoot->transform());
        if (withChildren) {
            for (const char* name : {"Circle1", "Circle2", "Text"}) {
                GameObject* child = GameObject::CreateUI(name);
                child->transform()->SetParent(go->transform());
                // The first letter separates the two circles, which need an Image, from the label,
                // which needs a Text.
                if (name[0] == 'C') {
                    child->AddComponent<Engine::Image>();
                } else {
                    child->AddComponent<Engine::Text>();
                }
            }
        }
        point = GameObject::Create("Point");
        point->transform()->SetPosition(at);
        // The component comes last, when the children are already in place for Init to find.
        return go->AddComponent<CapturePointUI>();
    }
    GameObject* uiRoot = nullptr;
    GameObject* point = nullptr;
};

TEST_F(CapturePointUITest, StaysOnScreenAndMirrorsPointsBehindTheCamera) {
    constexpr float side = 20.0f;
    // With a margin of 20 the marker may lie from 20 to 780 across and from 20 to 580 up. The
    // point (100, 0, 10) projects to x = 400 + 519.6 * 100 / 10 = 5596, which is cut to 780. The
    // depth is passed through unchanged, so it is negative for points behind the camera.
    const struct {
        const char* name;
        Vector3 at;
        Vector3 marker;
    } rows[] = {
        {"on screen", {0, 0, 10}, {400, 300, 10}},
        {"right of the screen", {100, 0, 10}, {800 - side, 300, 10}},
        {"below the screen", {0, -100, 10}, {400, side, 10}},
        {"left and above", {-100, 100, 10}, {side, 600 - side, 10}},
        // Behind and to the left, the projection (659.8, 300) mirrors through the centre to (140.2, 300).
        {"behind, projected on screen", {-5, 0, -10}, {140.2f, 300, -10}},
        // Behind, right and up, the projection (-639.2, -219.6) turns to (1439.2, 819.6): the top-right corner.
        {"behind, projected off screen", {10, 5, -5}, {800 - side, 600 - side, -5}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh();
        CapturePointUI* marker = Marker(row.at);
        marker->Init(1, point->transform(), uiRoot->transform(), side);
        player->RunFrame();
        const Vector3 p = marker->transform()->position();
        EXPECT_NEAR(row.marker.x, p.x, 0.5f);
        EXPECT_NEAR(row.marker.y, p.y, 0.5f);
        EXPECT_NEAR(row.marker.z, p.z, 0.01f);
        // The comparison is exact because screenPosition holds the final position after mirroring
        // and clamping, not the raw projection.
        EXPECT_EQ(p, marker->screenPosition);
        EXPECT_GE(p.x, side);
        EXPECT_LE(p.x, 800 - side);
        EXPECT_GE(p.y, side);
        EXPECT_LE(p.y, 600 - side);
    }
}

TEST_F(CapturePointUITest, IdleWithoutAnIdOrAPoint) {
    const struct {
        const char* name;
        int id;
        bool destroyPoint;
    } rows[] = {{"id 0", 0, false}, {"point destroyed", 2, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh();
        CapturePointUI* marker = Marker({0, 0, 10});
        // This spot lies outside the 10 pixel margin, so a marker that updated even once could not
        // still be here.
        marker->transform()->SetPosition({-7, -7, 0});
        marker->Init(row.id, point->transform(), uiRoot->transform(), 10);
        // The point goes away after Init, so the marker is left with a reference that has become
        // null. The id 2 is valid, which leaves the lost point as the sole reason to idle.
        if (row.destroyPoint) Engine::Object::DestroyImmediate(point);
        player->RunFrames(2);
        EXPECT_EQ(marker->transform()->position(), Vector3(-7, -7, 0));
    }
}

TEST_F(CapturePointUITest, InitFindsItsPartsAndNamesThePoint) {
    // Ids 1 and 2 have their own letters and the other ids here fall through to C, zero and
    // negative ones included.
    const struct {
        int id;
        const char* name;
    } rows[] = {{1, "A"}, {2, "B"}, {3, "C"}, {0, "C"}, {-1, "C"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        Fresh();
        CapturePointUI* marker = Marker({0, 0, 10});
        marker->Init(row.id, point->transform(), uiRoot->transform(), 10);
        ASSERT_NE(marker->nameText, nullptr);
        EXPECT_EQ(marker->nameText->text, row.name);
        EXPECT_EQ(marker->captruePointId, row.id);
        EXPECT_EQ(marker->rectTrans.get(), marker->GetComponent<Engine::RectTransform>());
        EXPECT_EQ(marker->root.get(), uiRoot->GetComponent<Engine::RectTransform>());
        EXPECT_EQ(marker->point.get(), point->transform());
        EXPECT_EQ(marker->side, 10.0f);
    }
}

TEST_F(CapturePointUITest, SettersColourAndFillTheirPartsAndSkipMissingOnes) {
    CapturePointUI* marker = Marker({0, 0, 10});
    marker->Init(2, point->transform(), uiRoot->transform(), 10);
    marker->SetCircle1Color({1, 0, 0, 1});
    marker->SetCircle2Color({0, 1, 0, 1});
    marker->SetNameTextColor({0, 0, 1, 1});
    marker->SetCircle1Fill(0.25f);
    marker->SetCircle2Fill(2.0f);
    EXPECT_EQ(marker->circle1Image->color.r, 1.0f);
    EXPECT_EQ(marker->circle2Image->color.g, 1.0f);
    EXPECT_EQ(marker->nameText->color.b, 1.0f);
    EXPECT_EQ(marker->circle1Image->fillAmount(), 0.25f);
    EXPECT_EQ(marker->circle2Image->fillAmount(), 1.0f) << "a fill stays within 0 to 1";

    // Marker overwrites uiRoot and point, so the second marker gets its own root and point. The
    // setter calls below have no expectations: they pass by returning without touching a part that
    // is null.
    CapturePointUI* bare = Marker({0, 0, 10}, false);
    bare->Init(1, point->transform(), uiRoot->transform(), 10);
    EXPECT_EQ(bare->circle1Image, nullptr);
    EXPECT_EQ(bare->nameText, nullptr);
    bare->SetCircle1Color({1, 0, 0, 1});
    bare->SetCircle2Fill(0.5f);
    bare->SetNameTextColor({1, 0, 0, 1});
    bare->SetNameTextFromCaptureId(1);
}

TEST_F(CapturePointUITest, ScriptsSetUpAMarker) {
    // The result is dropped because the script finds the objects by name. It keeps the marker in
    // the global m, which the later snippets read.
    Marker({0, 0, 10});
    Run("m = GameObject.Find('Marker'):GetComponent(CapturePointUI) "
        "m:Init(2, GameObject.Find('Point').transform, GameObject.Find('UIRoot').transform, 15) "
        "m:SetCircle1Fill(0.5) m:SetNameTextColor(Color(1, 0, 0, 1))");
    EXPECT_EQ(String("return m.nameText.text"), "B");
    EXPECT_EQ(Number("return m.circle1Image.fillAmount"), 0.5);
    player->RunFrame();
    // The point lies on the camera's axis, so it projects to the middle of the 800 pixel width.
    EXPECT_NEAR(Number("return m.screenPosition.x"), 400, 0.5);
}

} // namespace
