#pragma once

#include "engine/core/Ref.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Ray.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector3.h"
#include "engine/render/RenderTypes.h"
#include "engine/scene/Behaviour.h"

#include <memory>
#include <vector>

namespace Engine {

class CommandBuffer;
class GameObject;
class RenderTexture;

// Implemented by components that must act just before the camera on their object renders.
class ICameraPreRender {
public:
    virtual ~ICameraPreRender() = default;
    virtual void OnPreRender() = 0;
};

// A base camera renders the scene; overlay cameras render only as part of a base camera's stack.
enum class CameraRenderType { Base, Overlay };
enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

// A view of the scene. Headless: it projects points between world, viewport and screen and keeps the
// render state (clip planes, culling mask, stack, command lists). Screen pixels run from the bottom-left;
// the depth of a projected point is its distance in front of the camera along its forward axis, negative
// behind it. The transform's scale does not take part.
class Camera : public Behaviour {
public:
    Camera() = default;
    ~Camera() override;

    float fieldOfView() const { return _fieldOfView; }
    // Vertical, in degrees; throws std::invalid_argument unless 0 < value < 180.
    void SetFieldOfView(float value);
    float nearClipPlane() const { return _near; }
    float farClipPlane() const { return _far; }
    // Throw std::invalid_argument unless 0 < near < far.
    void SetNearClipPlane(float value);
    void SetFarClipPlane(float value);
    bool orthographic = false;
    float orthographicSize() const { return _orthographicSize; }
    // Half the view height in world units; throws std::invalid_argument unless positive.
    void SetOrthographicSize(float value);

    // Normalised viewport rectangle on the screen or the target texture.
    const Rect& rect() const { return _rect; }
    void SetRect(const Rect& value) { _rect = value; }
    // The viewport in pixels.
    Rect pixelRect() const;
    void SetPixelRect(const Rect& value);
    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const;

    int cullingMask = -1;
    // Whether the layer's bit is set in the culling mask (layers 0 to 31; others never are).
    bool CullsLayer(int layer) const;
    bool Sees(const GameObject& object) const;
    float depth = 0.0f;
    bool allowHDR = true;
    bool allowMSAA = true;
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.3f, 0.47f, 0.0f};
    std::shared_ptr<RenderTexture> targetTexture;

    // World to camera space (looking along -z), as shaders see it, and the projection.
    Matrix4x4 worldToCameraMatrix() const;
    Matrix4x4 projectionMatrix() const;

    Vector3 WorldToScreenPoint(const Vector3& position) const;
    // x, y in pixels; z is the depth in front of the camera.
    Vector3 ScreenToWorldPoint(const Vector3& position) const;
    Vector3 WorldToViewportPoint(const Vector3& position) const;
    Vector3 ViewportToWorldPoint(const Vector3& position) const;
    Vector3 ScreenToViewportPoint(const Vector3& position) const;
    Vector3 ViewportToScreenPoint(const Vector3& position) const;
    // From the near plane through the pixel (orthographic: along forward).
    Ray ScreenPointToRay(const Vector3& position) const;
    Ray ViewportPointToRay(const Vector3& position) const;

    CameraRenderType renderType = CameraRenderType::Base;
    // The overlay cameras a base camera renders after itself, in order.
    const std::vector<Ref<Camera>>& cameraStack() const { return _stack; }
    // Throws std::invalid_argument when the camera is null, this one, or not an overlay camera, or when
    // this one is an overlay camera. Adding one already in the stack does nothing.
    void AddToStack(Camera* overlay);
    void RemoveFromStack(Camera* overlay);
    void ClearStack() { _stack.clear(); }

    // Throws std::invalid_argument when the list is null. The same list may be attached at several events.
    void AddCommandBuffer(CameraEvent event, std::shared_ptr<CommandBuffer> buffer);
    void RemoveCommandBuffer(CameraEvent event, const std::shared_ptr<CommandBuffer>& buffer);
    void RemoveCommandBuffers(CameraEvent event);
    void RemoveAllCommandBuffers();
    const std::vector<std::shared_ptr<CommandBuffer>>& GetCommandBuffers(CameraEvent event) const;
    int commandBufferCount() const;

    // One frame of rendering: the pre-render hooks of the object's components, then the command lists in
    // event order. Runs in LateUpdate while the camera is enabled. An error in one list is logged and the
    // others still run.
    void Render();
    int renderedFrames() const { return _renderedFrames; }

    // The first enabled camera tagged "MainCamera", or null.
    static Camera* main();
    // Enabled cameras in the order they were enabled.
    static const std::vector<Camera*>& allCameras();
    static int allCamerasCount() { return static_cast<int>(allCameras().size()); }

    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override { Render(); }
    void CopyUnauthored(const Component& original, const ObjectRemap& remap) override;

private:
    Vector3 ToLocal(const Vector3& world) const;
    Vector3 FromLocal(const Vector3& local) const;
    // Half the view size at distance 1 (perspective) or in world units (orthographic).
    float HalfHeight(float distance) const;

    float _fieldOfView = 60.0f;
    float _near = 0.3f;
    float _far = 1000.0f;
    float _orthographicSize = 5.0f;
    Rect _rect{0.0f, 0.0f, 1.0f, 1.0f};
    std::vector<Ref<Camera>> _stack;
    std::vector<std::shared_ptr<CommandBuffer>> _buffers[CAMERA_EVENT_COUNT];
    int _renderedFrames = 0;
};

} // namespace Engine
