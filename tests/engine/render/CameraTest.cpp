/*
 * Pins down the camera's projection maths, its choice as main camera, layer masks, overlay
 * stacking and the checks in its setters. The fixture fixes the screen at 800 by 600, and the
 * expected pixel positions are worked out from that size. Cameras are built tagged as main, so a
 * test that needs a different candidate has to change the tag or disable the camera. Screen points
 * carry the depth along the view axis in z, which is what makes the conversion back to world space
 * possible.
 */
#include "engine/render/Camera.h"
#include "engine/app/Screen.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/scene/GameObject.h"
#include "support/PlayerFixture.h"

using namespace Engine;

namespace {

class CameraTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        // This runs after the base fixture's set-up and before a camera exists. It gives the 4:3
        // aspect and the centre at (400, 300) that the projection tests rely on.
        Screen::SetResolution(800, 600);
    }
    Camera* MakeCamera(const Vector3& position, const Vector3& euler) {
        GameObject* go = GameObject::Create("Cam");
        go->SetTag("MainCamera");
        go->transform()->SetPosition(position);
        go->transform()->SetEulerAngles(euler);
        return go->AddComponent<Camera>();
    }
};

void ExpectNear(const Vector3& expected, const Vector3& actual, float tolerance = 1e-3f) {
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

TEST_F(CameraTest, ProjectsKnownPosesAndReadsBack) {
    struct Row {
        const char* name;
        Vector3 position, euler, point;
        Vector3 screen; // expected
    };
    // fov 60, aspect 4:3: at depth d the half height is d * tan(30 deg) = 0.57735 d.
    const Row rows[] = {
        {"straight ahead lands at the centre", {0, 0, 0}, {0, 0, 0}, {0, 0, 10}, {400, 300, 10}},
        {"top edge", {0, 0, 0}, {0, 0, 0}, {0, 5.7735f, 10}, {400, 600, 10}},
        {"right edge", {0, 0, 0}, {0, 0, 0}, {7.698f, 0, 10}, {800, 300, 10}},
        {"camera turned right looks along +x", {1, 2, 3}, {0, 90, 0}, {11, 2, 3}, {400, 300, 10}},
        {"camera looking down", {0, 10, 0}, {90, 0, 0}, {0, 0, 0}, {400, 300, 10}},
    };
    // For the right edge, the half height at depth 10 is 5.7735, and times 4/3 that makes a half
    // width of 7.698, so x = 7.698 lands on pixel 800. The turned cameras have their point 10
    // units straight ahead and so land on the centre.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Camera* cam = MakeCamera(row.position, row.euler);
        const Vector3 screen = cam->WorldToScreenPoint(row.point);
        ExpectNear(row.screen, screen, 0.05f);
        // The tolerance is tighter here than for pixels because the unrounded screen point is fed
        // back, so the round trip should recover the world point closely.
        ExpectNear(row.point, cam->ScreenToWorldPoint(screen), 1e-3f);
        Object::DestroyImmediate(cam->gameObject());
    }
}

TEST_F(CameraTest, PointBehindHasNegativeDepthAndIsNotOnScreen) {
    Camera* cam = MakeCamera({0, 0, 0}, {0, 0, 0});
    // At depth -5 the half width is -3.849, so x = 1 becomes about -0.26 of it and lands near
    // pixel 296, left of the centre although the point is to the right.
    const Vector3 behind = cam->WorldToScreenPoint({1, 1, -5});
    EXPECT_NEAR(-5.0f, behind.z, 1e-5f);
    EXPECT_LT(behind.x, 400.0f); // mirrored, as a perspective divide by a negative depth gives
}

TEST_F(CameraTest, ViewportRectAndTargetTextureSetThePixelSize) {
    Camera* cam = MakeCamera({0, 0, 0}, {0, 0, 0});
    // The right half of the screen is 400 pixels wide and starts at 400, so its centre is 600:
    // screen points include the offset of the rect.
    cam->SetRect(Rect(0.5f, 0.0f, 0.5f, 1.0f));
    EXPECT_EQ(400, cam->pixelWidth());
    EXPECT_EQ(600, cam->pixelHeight());
    ExpectNear({600, 300, 10}, cam->WorldToScreenPoint({0, 0, 10}));
    // The texture replaces the screen as the base for the rect, which still applies: half of 256
    // is 128, and the full height is 128.
    cam->targetTexture = std::make_shared<RenderTexture>(256, 128, 0);
    EXPECT_EQ(128, cam->pixelWidth());
    EXPECT_EQ(128, cam->pixelHeight());
}

TEST_F(CameraTest, OrthographicIgnoresDepth) {
    Camera* cam = MakeCamera({0, 0, 0}, {0, 0, 0});
    cam->orthographic = true;
    // The size is half the visible height, so y = 3 sits on the top edge at pixel 600 for both
    // depths, while z still reports the depth.
    cam->SetOrthographicSize(3.0f);
    ExpectNear({400, 600, 1}, cam->WorldToScreenPoint({0, 3, 1}));
    ExpectNear({400, 600, 50}, cam->WorldToScreenPoint({0, 3, 50}));
}

TEST_F(CameraTest, MainIsTheFirstEnabledTaggedCamera) {
    Camera* other = MakeCamera({}, {});
    other->gameObject()->SetTag("Untagged");
    EXPECT_EQ(nullptr, Camera::main());
    Camera* cam = MakeCamera({}, {});
    EXPECT_EQ(cam, Camera::main());
    cam->SetEnabled(false);
    EXPECT_EQ(nullptr, Camera::main());
    cam->SetEnabled(true);
    Object::DestroyImmediate(cam->gameObject());
    EXPECT_EQ(nullptr, Camera::main());
}

TEST_F(CameraTest, CullingMaskBitsDecideVisibility) {
    Camera* cam = MakeCamera({}, {});
    GameObject* box = GameObject::Create("Box");
    auto* renderer = box->AddComponent<MeshRenderer>();
    struct Row {
        int mask, layer;
        bool seen;
    };
    // The cast rows use bit 31, the sign bit of the int mask. Layer 30 must stay unseen there,
    // which would fail if a right shift smeared the sign into lower bits.
    const Row rows[] = {{-1, 0, true},
                        {-1, 31, true},
                        {0, 0, false},
                        {1 << 9, 9, true},
                        {~(1 << 9), 9, false},
                        {static_cast<int>(0x80000000u), 31, true},
                        {static_cast<int>(0x80000000u), 30, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "mask " << row.mask << " layer " << row.layer);
        cam->cullingMask = row.mask;
        box->SetLayer(row.layer);
        // Despite its name, CullsLayer returns true when the mask includes the layer, meaning the
        // camera draws it.
        EXPECT_EQ(row.seen, cam->CullsLayer(row.layer));
        EXPECT_EQ(row.seen, renderer->isVisible());
    }
    EXPECT_FALSE(cam->CullsLayer(32));
    // The mask is still 0x80000000 from the last row, so a layer of -1 that wrapped round to bit
    // 31 would wrongly read as included.
    EXPECT_FALSE(cam->CullsLayer(-1));
}

TEST_F(CameraTest, StackTakesOnlyOverlayCameras) {
    Camera* base = MakeCamera({}, {});
    Camera* overlay = MakeCamera({}, {});
    EXPECT_THROW(base->AddToStack(overlay), std::invalid_argument); // still a base camera
    overlay->renderType = CameraRenderType::Overlay;
    base->AddToStack(overlay);
    // Adding the same overlay again is accepted without an error and leaves a single entry.
    base->AddToStack(overlay);
    ASSERT_EQ(1u, base->cameraStack().size());
    EXPECT_THROW(base->AddToStack(base), std::invalid_argument);
    EXPECT_THROW(overlay->AddToStack(base), std::invalid_argument);
    Object::DestroyImmediate(overlay->gameObject());
    // The entry stays in the stack after its camera is destroyed, so code that walks the stack has
    // to test each handle before using it.
    EXPECT_FALSE(base->cameraStack()[0]); // a destroyed overlay reads as absent
}

TEST_F(CameraTest, ClipPlanesAndFieldOfViewRejectBadValues) {
    Camera* cam = MakeCamera({}, {});
    // Both ends of the range are refused: 0 degrees gives a view with no height, and at 180 the
    // tangent of the half angle has no finite value.
    EXPECT_THROW(cam->SetFieldOfView(0.0f), std::invalid_argument);
    EXPECT_THROW(cam->SetFieldOfView(180.0f), std::invalid_argument);
    EXPECT_THROW(cam->SetNearClipPlane(2000.0f), std::invalid_argument);
    EXPECT_THROW(cam->SetFarClipPlane(0.1f), std::invalid_argument);
    cam->SetFarClipPlane(50.0f);
    EXPECT_EQ(50.0f, cam->farClipPlane());
}

} // namespace
