/*
 * Draws a simplified view of the player's screen. Draw sets the scale, screen height and camera
 * first, then turns static triangles and moving colliders into flat-coloured faces clipped at the
 * near plane. There is no depth buffer: the faces are gathered in _faces, ordered by mean depth
 * and filled from far to near, so nearer ones cover farther ones. Shots go on top of them, and the
 * canvases are walked last. Without a camera the world is left out and a notice takes its place,
 * but the interface is still drawn.
 */
#include "snapshot/ScreenPicture.h"

#include "battle/vehicle/TankUnit.h"
#include "engine/physics/Collider.h"
#include "engine/physics/ShapeColliders.h"
#include "engine/raster/RasterImage.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "snapshot/SnapshotPalette.h"
#include "snapshot/SnapshotScene.h"

#include <algorithm>
#include <cmath>

namespace Game {

namespace {

namespace P = SnapshotPalette;
using Engine::Color32;
using Engine::Vector2;
using Engine::Vector3;

const Vector3 kLight = Vector3(-0.4f, 0.8f, -0.45f).normalized();

// The absolute value makes the shade independent of the winding. A face edge-on to the light keeps
// 0.45 of its colour, one square to it the whole.
Color32 Lit(Color32 base, const Vector3& a, const Vector3& b, const Vector3& c) {
    const Vector3 n = Vector3::Cross(b - a, c - a).normalized();
    return P::Shade(base, 0.45f + 0.55f * std::abs(Vector3::Dot(n, kLight)));
}

// A pixel coordinate from a rectangle edge: a pop-up parked far off screen, or a degenerate rectangle,
// stays a plain integer.
int Px(float v) {
    // Converting NaN or a value too large for the integer type has no dependable result, so the
    // first becomes 0 and the rest is clamped beforehand.
    return std::isfinite(v) ? static_cast<int>(std::lround(std::clamp(v, -1e6f, 1e6f))) : 0;
}

Color32 ToColor32(const Engine::Color& c) {
    auto byte = [](float v) {
        // Clamped before scaling, since a channel above 1 would wrap round in eight bits; 0.5
        // becomes 128.
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
    };
    return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

} // namespace

void ScreenPicture::AddPolygon(const Vector3* corners, int count, Color32 colour) {
    // Clipped to the near plane in world space, where a straight cut stays straight on screen.
    const float nearPlane = _camera->nearClipPlane();
    // Room for four corners, so `count` must not exceed 4. Cutting a convex quad with one plane
    // can add a corner, so a face may end up with five points.
    Vector3 projected[4];
    for (int i = 0; i < count; ++i)
        projected[i] = _camera->WorldToScreenPoint(corners[i]);
    Face face{};
    face.colour = colour;
    float depth = 0;
    // Walks the edges from corner j to corner i; j starts at the last corner, which closes the
    // outline.
    for (int i = 0, j = count - 1; i < count; j = i++) {
        const Vector3 &pa = projected[j], &pb = projected[i];
        auto keep = [&](const Vector3& p) {
            face.points[face.count++] = ToPixel(p.x, p.y);
            depth += p.z;
        };
        if ((pa.z >= nearPlane) != (pb.z >= nearPlane)) {
            // The share of the edge at which it meets the plane: depths -1 and 3 with a near plane
            // of 1 give 0.5. The two ends lie on different sides, so the divisor is not zero.
            const float t = (nearPlane - pa.z) / (pb.z - pa.z);
            keep(_camera->WorldToScreenPoint(corners[j] + (corners[i] - corners[j]) * t));
        }
        if (pb.z >= nearPlane) keep(pb);
    }
    // A polygon wholly before the near plane keeps no points and leaves at the first test, ahead
    // of the division by the count.
    if (face.count < 3 || depth / static_cast<float>(face.count) > _camera->farClipPlane()) return;
    face.depth = depth / static_cast<float>(face.count);
    _faces.push_back(face);
}

void ScreenPicture::AddBox(const Vector3 (&k)[8], Color32 colour) {
    // Corner i has x from bit 0, y from bit 1, z from bit 2.
    static constexpr int kFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                         {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    // Each row of indices runs round its face, as 0, 1, 3, 2 does for the low-z side; counting
    // order would give a crossed quad. Faces turned away are added too and get painted over by the
    // nearer ones.
    for (const auto& f : kFaces) {
        const Vector3 quad[4] = {k[f[0]], k[f[1]], k[f[2]], k[f[3]]};
        AddPolygon(quad, 4, Lit(colour, quad[0], quad[1], quad[2]));
    }
}

void ScreenPicture::Interface(const Engine::Transform& node, Engine::RasterImage& image) {
    const Engine::GameObject* object = node.gameObject();
    // Returning here skips the children as well, so an inactive object hides its whole subtree.
    if (!object->activeSelf()) return;
    for (const Engine::Component* component : object->components()) {
        const auto* graphic = dynamic_cast<const Engine::Graphic*>(component);
        if (!graphic || !graphic->isActiveAndEnabled()) continue;
        const Engine::RectTransform* rt = graphic->rectTransform();
        if (!rt) continue;
        Engine::Rect r = Engine::RectTransformUtility::PixelRect(*rt);
        if (const auto* filled = dynamic_cast<const Engine::Image*>(graphic);
            filled && filled->type == Engine::ImageType::Filled) {
            // A bar 200 wide with a fill of 0.25 is drawn 50 wide. Other fill methods keep the
            // full rectangle.
            if (filled->fillMethod == Engine::FillMethod::Horizontal) r.width *= filled->fillAmount();
            if (filled->fillMethod == Engine::FillMethod::Vertical) r.height *= filled->fillAmount();
        }
        const Vector2 topLeft = ToPixel(r.xMin(), r.yMax()), bottomRight = ToPixel(r.xMax(), r.yMin());
        const Color32 colour = ToColor32(graphic->color);
        if (const auto* text = dynamic_cast<const Engine::Text*>(graphic)) {
            // The glyph size follows the picture's scale: font size 24 at half scale gives 24 *
            // 0.5 / 6 = 2. It stays between 1 and 16.
            const int size = std::clamp(Px(text->fontSize() * _scale / 6.0f), 1, 16);
            image.DrawText(Px(topLeft.x), Px(topLeft.y), text->text, colour, size);
            continue;
        }
        image.FillRect(Px(topLeft.x), Px(topLeft.y), Px(bottomRight.x), Px(bottomRight.y), colour);
    }
    // Children come after their parent's own graphics and so paint over them.
    for (int i = 0; i < node.childCount(); ++i)
        Interface(*node.GetChild(i), image);
}

void ScreenPicture::Draw(const SnapshotScene& scene, const Engine::Camera* camera, int screenWidth,
                         int screenHeight, Engine::RasterImage& image, int width) {
    screenWidth = std::max(screenWidth, 1);
    screenHeight = std::max(screenHeight, 1);
    // One factor serves both axes, which keeps the screen's proportions: 1920 by 1080 drawn 480
    // wide gives 0.25 and a height of 270.
    _scale = static_cast<float>(width) / static_cast<float>(screenWidth);
    _screenHeight = screenHeight;
    image.Resize(width, std::max(1, static_cast<int>(std::lround(screenHeight * _scale))));
    image.Clear(P::kSky);
    _camera = camera;
    _faces.clear();
    if (camera) {
        const auto& v = scene.staticVertices;
        const auto& idx = scene.staticIndices;
        for (std::size_t i = 0; i + 2 < idx.size(); i += 3) {
            const Vector3 tri[3] = {v[idx[i]], v[idx[i + 1]], v[idx[i + 2]]};
            // A normal with y above 0.7 is within about 45 degrees of straight up, and the
            // triangle is coloured as ground; steeper or downward-facing ones take the building
            // colour.
            const Vector3 n = Vector3::Cross(tri[1] - tri[0], tri[2] - tri[0]).normalized();
            AddPolygon(tri, 3,
                       Lit(n.y > 0.7f ? Color32{110, 145, 90, 255} : P::kBuilding, tri[0], tri[1], tri[2]));
        }
        for (const Engine::Collider* collider : scene.moving) {
            // The search goes up through the parents, so a collider on a part below the unit still
            // gets its side's colour.
            const TankUnit* unit = collider->GetComponentInParent<TankUnit>();
            const Color32 colour = unit ? P::Side(unit->Group) : P::kCrate;
            Vector3 corners[8];
            // A box keeps its rotation through its transform; other shapes are drawn as their
            // axis-aligned bounds. Both number the corners by the bit pattern AddBox expects.
            if (const auto* box = dynamic_cast<const Engine::BoxCollider*>(collider)) {
                const Vector3 c = box->center(), h = box->size() * 0.5f;
                for (int i = 0; i < 8; ++i)
                    corners[i] = box->transform()->TransformPoint(
                        {c.x + (i & 1 ? h.x : -h.x), c.y + (i & 2 ? h.y : -h.y), c.z + (i & 4 ? h.z : -h.z)});
            } else {
                const Engine::Bounds b = collider->bounds();
                const Vector3 lo = b.min(), hi = b.max();
                for (int i = 0; i < 8; ++i)
                    corners[i] = {i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z};
            }
            AddBox(corners, colour);
        }
        // Indices are sorted instead of the faces themselves, which saves moving whole Face
        // records; equal depths keep the order in which they were added.
        _order.resize(_faces.size());
        for (std::size_t i = 0; i < _order.size(); ++i)
            _order[i] = static_cast<int>(i);
        std::stable_sort(_order.begin(), _order.end(),
                         [this](int a, int b) { return _faces[a].depth > _faces[b].depth; });
        for (const int i : _order) {
            const Face& f = _faces[i];
            image.FillPolygon({f.points, static_cast<std::size_t>(f.count)}, f.colour);
        }
        for (const Vector3& shot : scene.shots) {
            const Vector3 p = camera->WorldToScreenPoint(shot);
            // A point nearer than the near plane, or behind the camera, has no valid place on
            // screen. Shots that pass are drawn over the faces, even when something stands in
            // front of them.
            if (p.z >= camera->nearClipPlane()) image.FillCircle(ToPixel(p.x, p.y), 2.5f, P::kShot);
        }
    } else {
        image.DrawText(8, 8, "NO CAMERA", P::kText, 2);
    }
    for (const Engine::Canvas* canvas : scene.canvases)
        Interface(*canvas->transform(), image);
}

} // namespace Game
