#pragma once

#include "engine/math/Color32.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

#include <vector>

namespace Engine {
class Camera;
class RasterImage;
class Transform;
} // namespace Engine

namespace Game {
struct SnapshotScene;

// The view through a camera: the static world's triangles and the boxes of moving colliders, flat-shaded
// and drawn far to near, shots as dots, then the interface: every active graphic under a root canvas as
// its screen rectangle in its colour (texts as their words), in hierarchy order. The picture is the screen
// scaled to `width` pixels across; screen pixels run from the bottom-left, the picture's rows from the
// top. Without a camera only the interface is drawn.
class ScreenPicture {
public:
    void Draw(const SnapshotScene& scene, const Engine::Camera* camera, int screenWidth, int screenHeight,
              Engine::RasterImage& image, int width = 512);
    // Picture pixels per screen pixel.
    float scale() const { return _scale; }
    Engine::Vector2 ToPixel(float screenX, float screenY) const {
        return {screenX * _scale, (static_cast<float>(_screenHeight) - screenY) * _scale};
    }

private:
    struct Face {
        Engine::Vector2 points[8];
        int count;
        float depth;
        Engine::Color32 colour;
    };
    void AddPolygon(const Engine::Vector3* corners, int count, Engine::Color32 colour);
    void AddBox(const Engine::Vector3 (&corners)[8], Engine::Color32 colour);
    void Interface(const Engine::Transform& node, Engine::RasterImage& image);

    const Engine::Camera* _camera = nullptr;
    float _scale = 1;
    int _screenHeight = 0;
    std::vector<Face> _faces;
    std::vector<int> _order;
};

} // namespace Game
