/*
 * Paints a battle snapshot as a square top-down map. Draw first fixes the world-to-pixel mapping,
 * because each later pass converts positions through _frame and _size. It then paints from bottom
 * to top: shaded ground, building footprints, zones, shots and vehicles, and last the legend and
 * scale bar. The ground pass turns the static triangles into a height per pixel and colours the
 * picture from that buffer. The member vectors are refilled on each call, so nothing carries over
 * from one picture to the next but their storage.
 */
#include "snapshot/MapPicture.h"

#include "engine/physics/ShapeColliders.h"
#include "engine/raster/RasterImage.h"
#include "engine/scene/Transform.h"
#include "snapshot/SnapshotPalette.h"
#include "snapshot/SnapshotScene.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Game {

namespace {

namespace P = SnapshotPalette;
using Engine::Color32;
using Engine::Vector2;
using Engine::Vector3;

// Marks a pixel that no triangle covers. It lies below every finite height, so std::max takes the
// first surface without a special case, and unlike NaN it can be tested with ==.
constexpr float kNoGround = -std::numeric_limits<float>::infinity();
constexpr float kHullLength = 5.0f, kHullWidth = 3.0f; // metres, drawn when a vehicle has no size of its own

// The corners go round the box in order, which keeps the polygon from crossing itself. They are
// taken at the centre's height in local space, so the transform brings in position, rotation and
// scale.
void FootprintOf(const Engine::BoxCollider& box, Vector2 (&out)[4], const MapFrame& frame) {
    const Vector3 c = box.center(), h = box.size() * 0.5f;
    const Engine::Transform* t = box.transform();
    out[0] = frame.ToPixel(t->TransformPoint({c.x - h.x, c.y, c.z - h.z}));
    out[1] = frame.ToPixel(t->TransformPoint({c.x + h.x, c.y, c.z - h.z}));
    out[2] = frame.ToPixel(t->TransformPoint({c.x + h.x, c.y, c.z + h.z}));
    out[3] = frame.ToPixel(t->TransformPoint({c.x - h.x, c.y, c.z + h.z}));
}

// Drops the height and returns a unit vector in pixel axes: {3, 7, 4} has a ground length of 5 and
// gives {0.6, -0.8}.
Vector2 Flat(const Vector3& direction) {
    // Pixel rows grow downwards, world z upwards.
    const float length = std::sqrt(direction.x * direction.x + direction.z * direction.z);
    // A direction pointing straight up or down has no heading and would divide by almost zero; it
    // is drawn as facing world +z, up the picture.
    if (length < 1e-5f) return {0, -1};
    return {direction.x / length, -direction.z / length};
}

} // namespace

void MapPicture::Frame(const SnapshotScene& scene, int size) {
    // The limits start inverted, so minX > maxX later means that nothing has been taken yet.
    float minX = std::numeric_limits<float>::max(), maxX = -minX, minZ = minX, maxZ = -minX;
    auto take = [&](const Vector3& p, float r) {
        if (!std::isfinite(p.x) || !std::isfinite(p.z)) return; // a body flung to infinity frames nothing
        minX = std::min(minX, p.x - r);
        maxX = std::max(maxX, p.x + r);
        minZ = std::min(minZ, p.z - r);
        maxZ = std::max(maxZ, p.z + r);
    };
    for (const Vector3& v : scene.staticVertices)
        take(v, 0);
    for (const auto* b : scene.buildings) {
        const auto bounds = b->bounds();
        take(bounds.min(), 0);
        take(bounds.max(), 0);
    }
    // The 5 m margin holds a hull of the drawn size whichever way it faces: its corners are about
    // 2.9 m from the centre.
    for (const auto& v : scene.vehicles)
        take(v.position, kHullLength);
    for (const auto& z : scene.capturePoints)
        take(z.position, z.radius);
    // Shots frame the map only when nothing else does: one flying off into the distance would shrink the
    // battle ground to a corner.
    if (minX > maxX)
        for (const Vector3& s : scene.shots)
            take(s, 1);
    if (minX > maxX) {
        minX = minZ = -50;
        maxX = maxZ = 50;
    }
    // The longer extent, at least 20 m, plus 8 % sets the side, and the shorter one is centred in
    // it. The empty-scene default of 100 m gives a side of 108 m: at 512 pixels that is about 4.74
    // pixels per metre, with minX = -54 and maxZ = 54.
    const float side = std::max({maxX - minX, maxZ - minZ, 20.0f}) * 1.08f;
    const float cx = (minX + maxX) * 0.5f, cz = (minZ + maxZ) * 0.5f;
    _size = size;
    _frame.scale = static_cast<float>(size) / side;
    _frame.minX = cx - side * 0.5f;
    _frame.maxZ = cz + side * 0.5f;
}

void MapPicture::Ground(const SnapshotScene& scene, Engine::RasterImage& image) {
    // Widened before the multiplication, so the product is computed in size_t and not in int.
    _heights.assign(static_cast<std::size_t>(_size) * _size, kNoGround);
    const auto& v = scene.staticVertices;
    const auto& idx = scene.staticIndices;
    for (std::size_t i = 0; i + 2 < idx.size(); i += 3) {
        const Vector3 &a = v[idx[i]], &b = v[idx[i + 1]], &c = v[idx[i + 2]];
        const Vector2 pa = _frame.ToPixel(a), pb = _frame.ToPixel(b), pc = _frame.ToPixel(c);
        // Twice the signed area in pixels. The sign depends on the winding; the weights below are
        // divided by it, so they come out positive inside the triangle either way.
        const float area = (pb.x - pa.x) * (pc.y - pa.y) - (pb.y - pa.y) * (pc.x - pa.x);
        if (std::abs(area) < 1e-6f) continue; // a wall seen edge-on: its boxes give the footprint
        // The pixel box is cut to the picture, which keeps the index into _heights in range; a
        // triangle wholly outside leaves an empty loop.
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min({pa.x, pb.x, pc.x}))));
        const int x1 = std::min(_size - 1, static_cast<int>(std::ceil(std::max({pa.x, pb.x, pc.x}))));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min({pa.y, pb.y, pc.y}))));
        const int y1 = std::min(_size - 1, static_cast<int>(std::ceil(std::max({pa.y, pb.y, pc.y}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                // Barycentric weights of the pixel's centre: each is 1 at its own corner and 0 on
                // the opposite edge, and together they make 1. They blend the corner heights
                // linearly across the triangle.
                const float wa = ((pb.x - px) * (pc.y - py) - (pb.y - py) * (pc.x - px)) / area;
                const float wb = ((pc.x - px) * (pa.y - py) - (pc.y - py) * (pa.x - px)) / area;
                const float wc = 1.0f - wa - wb;
                // The small tolerance keeps a centre lying on a shared edge from being rejected by
                // both neighbours through rounding, which would leave pinholes in the ground.
                if (wa < -1e-4f || wb < -1e-4f || wc < -1e-4f) continue;
                float& h = _heights[static_cast<std::size_t>(y) * _size + x];
                // The highest surface wins, so the order of the triangles does not matter.
                h = std::max(h, wa * a.y + wb * b.y + wc * c.y);
            }
    }
    float low = std::numeric_limits<float>::max(), high = -low;
    for (const float h : _heights)
        if (h != kNoGround) {
            low = std::min(low, h);
            high = std::max(high, h);
        }
    // At least 1 m, so flat ground does not divide by zero and tiny bumps do not use up the whole
    // colour range. With no ground at all the inverted limits also end up here as 1.
    const float range = std::max(high - low, 1.0f);
    const float metresPerPixel = 1.0f / _frame.scale;
    // Reads a neighbour's height. Coordinates stop at the picture's edge, and an uncovered
    // neighbour returns the fallback, the pixel's own height, so the rim of the ground is not
    // shaded as a bottomless cliff.
    auto at = [&](int x, int y, float fallback) {
        x = std::clamp(x, 0, _size - 1);
        y = std::clamp(y, 0, _size - 1);
        const float h = _heights[static_cast<std::size_t>(y) * _size + x];
        return h == kNoGround ? fallback : h;
    };
    for (int y = 0; y < _size; ++y)
        for (int x = 0; x < _size; ++x) {
            const float h = _heights[static_cast<std::size_t>(y) * _size + x];
            if (h == kNoGround) {
                image.SetPixel(x, y, P::kBackground);
                continue;
            }
            // Low ground green, high ground sand; lit from the north-west.
            const float t = (h - low) / range;
            // Slopes as metres of rise per metre, towards east in dx and north in dz; row y - 1 is
            // the northern one.
            const float dx = (at(x + 1, y, h) - at(x - 1, y, h)) / (2 * metresPerPixel);
            const float dz = (at(x, y - 1, h) - at(x, y + 1, h)) / (2 * metresPerPixel);
            // Dot product of the unit surface normal with the light direction (-0.6, 1, 0.6). Flat
            // ground gives 1 and full brightness; a 45 degree slope falling to the east gives
            // about 0.28, hence a shade near 0.68.
            const float light = (dx * 0.6f - dz * 0.6f + 1.0f) / std::sqrt(dx * dx + dz * dz + 1.0f);
            const float shade = std::clamp(0.55f + 0.45f * light, 0.3f, 1.0f);
            const Color32 base{static_cast<std::uint8_t>(80 + 130 * t),
                               static_cast<std::uint8_t>(120 + 70 * t),
                               static_cast<std::uint8_t>(70 + 80 * t), 255};
            image.SetPixel(x, y, P::Shade(base, shade));
        }
}

void MapPicture::Buildings(const SnapshotScene& scene, Engine::RasterImage& image) {
    _buildings.assign(scene.buildings.begin(), scene.buildings.end());
    // Lower roofs first, so a tower stands over the wall beside it.
    std::stable_sort(_buildings.begin(), _buildings.end(),
                     [](const auto* a, const auto* b) { return a->bounds().max().y < b->bounds().max().y; });
    for (const Engine::BoxCollider* box : _buildings) {
        // A slab (the ground, a deck) is shaded with the ground: a building (a wall too) stands 1.5 m or
        // more and at least an eighth of its narrower side.
        const Vector3 scale = box->transform()->lossyScale();
        // A mirrored transform has a negative scale, so sizes are compared by magnitude.
        const float height = std::abs(box->size().y * scale.y);
        const float narrow = std::min(std::abs(box->size().x * scale.x), std::abs(box->size().z * scale.z));
        // A deck 2 m thick and 20 m across is skipped, as an eighth of 20 is 2.5; a wall 2 m high
        // and 0.5 m thick is kept.
        if (height < 1.5f || height < 0.125f * narrow) continue;
        Vector2 corners[4];
        FootprintOf(*box, corners, _frame);
        image.FillPolygon(corners, P::kBuilding);
        image.StrokePolygon(corners, P::kOutline);
    }
}

void MapPicture::Vehicles(const SnapshotScene& scene, Engine::RasterImage& image) {
    for (const auto& zone : scene.capturePoints) {
        const Vector2 c = _frame.ToPixel(zone.position);
        // A small zone on a large map still gets a ring of 4 pixels radius.
        const float r = std::max(zone.radius * _frame.scale, 4.0f);
        image.StrokeCircle(c, r, P::kZone);
        image.StrokeCircle(c, r - 1.0f, P::kZone);
        image.FillCircle(c, 2.0f, P::kZone);
    }
    for (const Vector3& shot : scene.shots)
        image.FillCircle(_frame.ToPixel(shot), 2.0f, P::kShot);
    for (const auto& v : scene.vehicles) {
        const Vector2 c = _frame.ToPixel(v.position);
        // r is f turned a quarter turn to the vehicle's right: for a hull facing up the picture, f
        // = {0, -1} and r = {1, 0}.
        const Vector2 f = Flat(v.hullForward), r{-f.y, f.x};
        // Hulls follow the map's scale but never shrink below 10 by 7 pixels. The length stops
        // shrinking under 2 pixels per metre, where 5 m would be less than 10 pixels.
        const float halfL = std::max(kHullLength * _frame.scale, 10.0f) * 0.5f;
        const float halfW = std::max(kHullWidth * _frame.scale, 7.0f) * 0.5f;
        // Front right, front left, rear left, rear right: neighbouring corners must stay adjacent
        // for the fill and the outline.
        const Vector2 hull[4] = {
            {c.x + f.x * halfL + r.x * halfW, c.y + f.y * halfL + r.y * halfW},
            {c.x + f.x * halfL - r.x * halfW, c.y + f.y * halfL - r.y * halfW},
            {c.x - f.x * halfL - r.x * halfW, c.y - f.y * halfL - r.y * halfW},
            {c.x - f.x * halfL + r.x * halfW, c.y - f.y * halfL + r.y * halfW},
        };
        const Color32 colour = v.destroyed ? P::Shade(P::Side(v.side), 0.45f) : P::Side(v.side);
        image.FillPolygon(hull, colour);
        image.StrokePolygon(hull, P::kOutline);
        // The turret line starts off the centre, which keeps the side's colour.
        const Vector2 t = Flat(v.turretForward);
        // Ends at least 6 pixels beyond the hull's half length, so the line sticks out at any
        // turret angle.
        const float reach = halfL + std::max(3.0f * _frame.scale, 6.0f);
        image.DrawLine({c.x + t.x * 3.0f, c.y + t.y * 3.0f}, {c.x + t.x * reach, c.y + t.y * reach},
                       P::kTurret, 2);
        if (v.destroyed) {
            image.StrokeCircle(c, halfL + 3.0f, P::kBurning);
            image.StrokeCircle(c, halfL + 4.0f, P::kBurning);
        }
    }
}

void MapPicture::Legend(const SnapshotScene& scene, Engine::RasterImage& image) {
    _sides.clear();
    for (const auto& v : scene.vehicles)
        if (std::find(_sides.begin(), _sides.end(), v.side) == _sides.end()) _sides.push_back(v.side);
    std::sort(_sides.begin(), _sides.end());
    // One line for the time, one for the shots and one per side, 12 pixels each. Two sides make 4
    // lines, and the panel reaches down to row 58.
    const int lines = 2 + static_cast<int>(_sides.size());
    image.FillRect(4, 4, 4 + 120, 4 + 6 + lines * 12, P::kPanel);
    image.DrawText(10, 10, fmt::format("T {:.1f} S", scene.time), P::kText, 2);
    int y = 22;
    for (const int side : _sides) {
        int alive = 0, all = 0;
        for (const auto& v : scene.vehicles)
            if (v.side == side) {
                ++all;
                alive += v.destroyed ? 0 : 1;
            }
        image.FillRect(10, y, 20, y + 10, P::Side(side));
        image.DrawText(24, y, fmt::format("SIDE {} {}/{}", side, alive, all), P::kText, 2);
        y += 12;
    }
    image.DrawText(10, y, fmt::format("SHOTS {}", scene.shots.size()), P::kText, 2);

    // A round length near a fifth of the map: 1, 2 or 5 times a power of ten metres.
    const float target = static_cast<float>(_size) / _frame.scale / 5.0f;
    // The power of ten at or below the target; the loop then tries the largest multiple first. A
    // map side of 108 m gives a target of 21.6 and a unit of 10: 50 is too long, 20 fits, and the
    // bar is 95 pixels long at size 512.
    float unit = std::pow(10.0f, std::floor(std::log10(target)));
    for (const float step : {5.0f, 2.0f, 1.0f})
        if (unit * step <= target) {
            unit *= step;
            break;
        }
    const int length = static_cast<int>(std::lround(unit * _frame.scale));
    const int x0 = 12, yBar = _size - 14;
    image.FillRect(x0 - 2, yBar - 16, x0 + length + 2, yBar + 6, P::kPanel);
    image.FillRect(x0, yBar, x0 + length, yBar + 3, P::kText);
    image.FillRect(x0, yBar - 4, x0 + 1, yBar + 3, P::kText);
    image.FillRect(x0 + length - 1, yBar - 4, x0 + length, yBar + 3, P::kText);
    image.DrawText(x0, yBar - 13, fmt::format("{} M", unit), P::kText, 2);
}

void MapPicture::Draw(const SnapshotScene& scene, Engine::RasterImage& image, int size) {
    Frame(scene, size);
    // No clear is needed after this: Ground sets each pixel, background included.
    image.Resize(size, size);
    Ground(scene, image);
    Buildings(scene, image);
    Vehicles(scene, image);
    Legend(scene, image);
}

} // namespace Game
