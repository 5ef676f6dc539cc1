#pragma once

#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

#include <vector>

namespace Engine {
class BoxCollider;
class RasterImage;
} // namespace Engine

namespace Game {
struct SnapshotScene;

// Where the top-down map puts the world: x to the right, z (forward) up, `scale` pixels per metre.
struct MapFrame {
    float minX = 0, maxZ = 0, scale = 1;
    Engine::Vector2 ToPixel(const Engine::Vector3& world) const {
        return {(world.x - minX) * scale, (maxZ - world.z) * scale};
    }
};

// The top-down map: ground shaded by height and slope from the static colliders' triangles, buildings
// (static boxes) as footprints, capture points as rings, shots as dots, vehicles in their side's colour
// with a line along the turret and an orange ring when destroyed, a legend and a scale bar. The picture is
// square, `size` pixels a side, framed to the static world and everything in it.
class MapPicture {
public:
    void Draw(const SnapshotScene& scene, Engine::RasterImage& image, int size = 512);
    const MapFrame& frame() const { return _frame; }

private:
    void Frame(const SnapshotScene& scene, int size);
    void Ground(const SnapshotScene& scene, Engine::RasterImage& image);
    void Buildings(const SnapshotScene& scene, Engine::RasterImage& image);
    void Vehicles(const SnapshotScene& scene, Engine::RasterImage& image);
    void Legend(const SnapshotScene& scene, Engine::RasterImage& image);

    MapFrame _frame;
    int _size = 0;
    std::vector<float> _heights; // per pixel, the highest static surface (or -infinity)
    std::vector<const Engine::BoxCollider*> _buildings;
    std::vector<int> _sides;
};

} // namespace Game
