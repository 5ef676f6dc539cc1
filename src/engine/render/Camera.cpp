/*
 * Turns a camera component's settings into viewport rectangles, coordinate conversions, picking
 * rays and matrices, and runs its per-frame hooks and command buffers. Most geometry rests on
 * pixelRect, which scales the normalised rect by the target texture's size, or the screen's when
 * there is none; aspect, the conversions and the projection all follow from it. Enabled cameras
 * register in one process-wide list, from which main and allCameras read. Render calls the
 * pre-render hooks first and executes the attached buffers afterwards. The declarations at the end
 * expose the component to scripts and to prefab and scene loading.
 */
#include "engine/render/Camera.h"
#include "engine/app/Screen.h"
#include "engine/core/Debug.h"
#include "engine/math/Mathf.h"
#include "engine/reflect/Declare.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/Texture.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/GameObject.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace Engine {

namespace {

// Raw, non-owning pointers in the order the cameras were enabled. OnDisable and the destructor
// must both remove a camera, or readers would follow a dangling pointer. Being a function-local
// static, the list exists from its first use, whatever the order of static initialisation.
std::vector<Camera*>& Enabled() {
    static std::vector<Camera*> cameras;
    return cameras;
}

} // namespace

Camera::~Camera() {
    // Covers a camera destroyed while still listed; does nothing when OnDisable has already
    // removed it.
    std::erase(Enabled(), this);
}

void Camera::SetFieldOfView(float value) {
    // Written as a negated range test so that NaN, which fails every comparison, is rejected too.
    // The other setters use the same form.
    if (!(value > 0.0f && value < 180.0f))
        throw std::invalid_argument(
            fmt::format("Camera '{}': fieldOfView must be in (0, 180), got {}", name(), value));
    _fieldOfView = value;
}

void Camera::SetNearClipPlane(float value) {
    // Checked against the current far plane, so the order of calls matters when both planes move:
    // going from 0.3..1000 to 2000..5000 needs the far plane set first.
    if (!(value > 0.0f && value < _far))
        throw std::invalid_argument(fmt::format(
            "Camera '{}': nearClipPlane must be in (0, farClipPlane {}), got {}", name(), _far, value));
    _near = value;
}

void Camera::SetFarClipPlane(float value) {
    if (!(value > _near))
        throw std::invalid_argument(fmt::format(
            "Camera '{}': farClipPlane must exceed nearClipPlane {}, got {}", name(), _near, value));
    _far = value;
}

void Camera::SetOrthographicSize(float value) {
    if (!(value > 0.0f))
        throw std::invalid_argument(
            fmt::format("Camera '{}': orthographicSize must be positive, got {}", name(), value));
    _orthographicSize = value;
}

Rect Camera::pixelRect() const {
    const float w =
        targetTexture ? static_cast<float>(targetTexture->width()) : static_cast<float>(Screen::width());
    const float h =
        targetTexture ? static_cast<float>(targetTexture->height()) : static_cast<float>(Screen::height());
    // Clamps the two edges rather than the size, so a rect hanging off the target loses its
    // outside part. With x = -0.25 and width = 0.5 the edges become 0 and 0.25, which on an 800
    // pixel wide target gives x = 0 and width = 200.
    const float x0 = Mathf::Clamp01(_rect.x), y0 = Mathf::Clamp01(_rect.y);
    const float x1 = Mathf::Clamp01(_rect.x + _rect.width), y1 = Mathf::Clamp01(_rect.y + _rect.height);
    return Rect(x0 * w, y0 * h, std::max(0.0f, x1 - x0) * w, std::max(0.0f, y1 - y0) * h);
}

void Camera::SetPixelRect(const Rect& value) {
    const float w =
        targetTexture ? static_cast<float>(targetTexture->width()) : static_cast<float>(Screen::width());
    const float h =
        targetTexture ? static_cast<float>(targetTexture->height()) : static_cast<float>(Screen::height());
    // Stored as fractions of the current target, so the pixel size follows later changes of the
    // target's size. Nothing is clamped here; pixelRect does that on reading, so an oversized rect
    // reads back smaller.
    _rect = Rect(value.x / w, value.y / h, value.width / w, value.height / h);
}

namespace {
// Whole pixels of a float extent: a screen near the int range rounds past it as a float, and a NaN
// viewport is no pixels at all.
int WholePixels(float extent) {
    if (!(extent > 0.0f)) return 0;
    // 2147483648 is 2^31, one past the largest int; converting a float that large to int would be
    // undefined behaviour.
    if (extent >= 2147483648.0f) return std::numeric_limits<int>::max();
    // Truncates: 199.9 gives 199.
    return static_cast<int>(extent);
}
} // namespace

int Camera::pixelWidth() const {
    return WholePixels(pixelRect().width);
}

int Camera::pixelHeight() const {
    return WholePixels(pixelRect().height);
}

float Camera::aspect() const {
    const Rect r = pixelRect();
    // An empty viewport counts as square, which keeps the division by zero out of the projection
    // and the conversions.
    return r.height > 0.0f ? r.width / r.height : 1.0f;
}

bool Camera::CullsLayer(int layer) const {
    // True when the mask includes the layer, that is, when the camera draws it. The range test
    // comes first because shifting by a negative count or by 32 and more is undefined. A mask of 5
    // has bits 0 and 2 set, so layer 2 passes and layer 1 does not.
    return layer >= 0 && layer < 32 && ((static_cast<unsigned>(cullingMask) >> layer) & 1u) != 0;
}

bool Camera::Sees(const GameObject& object) const {
    return CullsLayer(object.layer());
}

// Uses position and rotation only. The transform's scale is ignored, so local distances stay in
// world units and z is the depth along the view direction. FromLocal is the exact reverse and must
// stay in step.
Vector3 Camera::ToLocal(const Vector3& world) const {
    const Transform* t = transform();
    return Quaternion::Inverse(t->rotation()) * (world - t->position());
}

Vector3 Camera::FromLocal(const Vector3& local) const {
    const Transform* t = transform();
    return t->rotation() * local + t->position();
}

// Half the height of the visible area at a given depth. Orthographic cameras ignore the depth;
// with a 60 degree field of view a depth of 10 gives 10 * tan(30°), about 5.77.
float Camera::HalfHeight(float distance) const {
    return orthographic ? _orthographicSize : distance * Mathf::Tan(_fieldOfView * 0.5f * Mathf::Deg2Rad);
}

Vector3 Camera::WorldToViewportPoint(const Vector3& position) const {
    const Vector3 local = ToLocal(position);
    // Perspective divides by the depth; a point behind the camera comes out mirrored, with negative depth.
    const float halfH = orthographic ? _orthographicSize : HalfHeight(1.0f) * local.z;
    const float halfW = halfH * aspect();
    // A point in the camera's own plane has no projection; it is reported at the viewport centre
    // instead of dividing by zero.
    if (halfH == 0.0f) return Vector3(0.5f, 0.5f, local.z);
    // Maps -half..half to 0..1. With a 90 degree field of view and aspect 2, local (2, 1, 4) has
    // halfH 4 and halfW 8, giving (0.625, 0.625, 4).
    return Vector3(0.5f + 0.5f * local.x / halfW, 0.5f + 0.5f * local.y / halfH, local.z);
}

// Here z is the depth along the view direction, not the distance along a ray. It reverses
// WorldToViewportPoint: (0.625, 0.625, 4) leads back to local (2, 1, 4) in the example there.
Vector3 Camera::ViewportToWorldPoint(const Vector3& position) const {
    const float halfH = HalfHeight(position.z);
    const float halfW = halfH * aspect();
    return FromLocal(
        Vector3((position.x - 0.5f) * 2.0f * halfW, (position.y - 0.5f) * 2.0f * halfH, position.z));
}

Vector3 Camera::ViewportToScreenPoint(const Vector3& position) const {
    const Rect r = pixelRect();
    return Vector3(r.x + position.x * r.width, r.y + position.y * r.height, position.z);
}

Vector3 Camera::ScreenToViewportPoint(const Vector3& position) const {
    const Rect r = pixelRect();
    // An axis without extent yields 0 rather than a division by zero; the depth passes through
    // unchanged.
    return Vector3(r.width > 0.0f ? (position.x - r.x) / r.width : 0.0f,
                   r.height > 0.0f ? (position.y - r.y) / r.height : 0.0f, position.z);
}

Vector3 Camera::WorldToScreenPoint(const Vector3& position) const {
    return ViewportToScreenPoint(WorldToViewportPoint(position));
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& position) const {
    return ViewportToWorldPoint(ScreenToViewportPoint(position));
}

Ray Camera::ViewportPointToRay(const Vector3& position) const {
    // The ray starts on the near plane, and the z of the argument is ignored. The near plane
    // setter keeps the distance above zero, so in perspective this point differs from the camera
    // position and the subtraction below yields a usable direction.
    const Vector3 onNear = ViewportToWorldPoint(Vector3(position.x, position.y, _near));
    if (orthographic) return Ray(onNear, transform()->forward());
    return Ray(onNear, onNear - transform()->position());
}

Ray Camera::ScreenPointToRay(const Vector3& position) const {
    return ViewportPointToRay(ScreenToViewportPoint(position));
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    const Transform* t = transform();
    // The transform is inverted with unit scale, then z is flipped, so view space looks down
    // negative z: a point 5 units ahead has z = -5 here but +5 in ToLocal.
    return Matrix4x4::Scale(Vector3(1.0f, 1.0f, -1.0f)) *
           Matrix4x4::TRS(t->position(), t->rotation(), Vector3::one).inverse();
}

Matrix4x4 Camera::projectionMatrix() const {
    if (orthographic) {
        const float h = _orthographicSize, w = h * aspect();
        return Matrix4x4::Ortho(-w, w, -h, h, _near, _far);
    }
    return Matrix4x4::Perspective(_fieldOfView, aspect(), _near, _far);
}

void Camera::AddToStack(Camera* overlay) {
    if (!overlay)
        throw std::invalid_argument(fmt::format("Camera '{}': AddToStack: overlay is null", name()));
    if (overlay == this)
        throw std::invalid_argument(
            fmt::format("Camera '{}': AddToStack: a camera cannot stack itself", name()));
    if (renderType != CameraRenderType::Base)
        throw std::invalid_argument(
            fmt::format("Camera '{}': AddToStack: only a base camera has a stack", name()));
    if (overlay->renderType != CameraRenderType::Overlay)
        throw std::invalid_argument(
            fmt::format("Camera '{}': AddToStack: '{}' is not an overlay camera", name(), overlay->name()));
    // Adding a camera that is already stacked changes nothing; it keeps its place in the order.
    for (const Ref<Camera>& c : _stack)
        if (c.get() == overlay) return;
    _stack.emplace_back(overlay);
}

void Camera::RemoveFromStack(Camera* overlay) {
    // Also drops entries whose camera has died, so the stack is tidied with each removal.
    std::erase_if(_stack, [overlay](const Ref<Camera>& c) { return c.get() == overlay || !c; });
}

void Camera::AddCommandBuffer(CameraEvent event, std::shared_ptr<CommandBuffer> buffer) {
    if (!buffer)
        throw std::invalid_argument(fmt::format("Camera '{}': AddCommandBuffer: buffer is null", name()));
    // Duplicates are kept: a buffer added twice executes twice per Render, and RemoveCommandBuffer
    // takes out both entries.
    _buffers[static_cast<int>(event)].push_back(std::move(buffer));
}

void Camera::RemoveCommandBuffer(CameraEvent event, const std::shared_ptr<CommandBuffer>& buffer) {
    std::erase(_buffers[static_cast<int>(event)], buffer);
}

void Camera::RemoveCommandBuffers(CameraEvent event) {
    _buffers[static_cast<int>(event)].clear();
}

void Camera::RemoveAllCommandBuffers() {
    for (auto& list : _buffers)
        list.clear();
}

const std::vector<std::shared_ptr<CommandBuffer>>& Camera::GetCommandBuffers(CameraEvent event) const {
    return _buffers[static_cast<int>(event)];
}

int Camera::commandBufferCount() const {
    int n = 0;
    for (const auto& list : _buffers)
        n += static_cast<int>(list.size());
    return n;
}

void Camera::Render() {
    // A hook may destroy this camera. The handle then turns null, which ends the loop and is
    // tested again before members are touched.
    const Ref<Camera> self(this);
    GameObject* go = gameObject();
    // By index: a hook may add or remove components (itself included).
    for (std::size_t i = 0; self && i < go->components().size(); ++i) {
        Component* c = go->components()[i];
        auto* hook = dynamic_cast<ICameraPreRender*>(c);
        if (!hook) continue;
        // Disabled behaviours are skipped; a component that is not a Behaviour has no enabled
        // state and is called regardless.
        if (auto* b = ComponentAs<Behaviour>(c); b && !b->enabled()) continue;
        // Caught per hook, so one failing component is logged and the remaining hooks and the
        // buffers still run.
        try {
            hook->OnPreRender();
        } catch (const std::exception& e) {
            Debug::LogErrorFormat("OnPreRender of {} failed: {}", go->name(), e.what());
        }
    }
    if (!self) return;
    // Read after the hooks, which may have changed the target texture or the rect.
    const int w = pixelWidth(), h = pixelHeight();
    // Lists run in the order of their event index, and within a list in the order the buffers were
    // added.
    for (const auto& list : _buffers)
        for (std::size_t i = 0; i < list.size(); ++i) {
            try {
                list[i]->Execute(w, h);
            } catch (const std::exception& e) {
                Debug::LogErrorFormat("camera {}: {}", go->name(), e.what());
            }
        }
    // Counts the frame even when hooks or buffers failed, but not when the camera died during the
    // hooks.
    ++_renderedFrames;
}

Camera* Camera::main() {
    // With several tagged cameras the one enabled earliest wins; depth plays no part. Disabling
    // and enabling a camera moves it to the end of the list and can change the result.
    for (Camera* c : Enabled())
        if (c->CompareTag("MainCamera")) return c;
    return nullptr;
}

// Hands out the live list, not a copy: enabling, disabling or destroying a camera while iterating
// over it invalidates the iterators.
const std::vector<Camera*>& Camera::allCameras() {
    return Enabled();
}

void Camera::OnEnable() {
    auto& cameras = Enabled();
    if (std::find(cameras.begin(), cameras.end(), this) == cameras.end()) cameras.push_back(this);
}

void Camera::OnDisable() {
    std::erase(Enabled(), this);
}

// Carries over state that the declaration below does not mark as authored. `original` must be a
// Camera, as the cast is unchecked. Stacked cameras go through `remap`, and dead ones stay as null
// entries; command buffers are shared with the original, though each camera has its own lists.
void Camera::CopyUnauthored(const Component& original, const ObjectRemap& remap) {
    const auto& o = static_cast<const Camera&>(original);
    targetTexture = o.targetTexture;
    _stack.clear();
    for (const Ref<Camera>& c : o._stack)
        _stack.emplace_back(c ? remap.MapAs(c.get()) : nullptr);
    for (int i = 0; i < CAMERA_EVENT_COUNT; ++i)
        _buffers[i] = o._buffers[i];
}

namespace R = Reflect;

ENGINE_DECLARE(CameraRenderType) {
    R::Enum<CameraRenderType>("Engine.CameraRenderType")
        .Value("Base", CameraRenderType::Base)
        .Value("Overlay", CameraRenderType::Overlay);
}

ENGINE_DECLARE(CameraClearFlags) {
    R::Enum<CameraClearFlags>("Engine.CameraClearFlags")
        .Value("Skybox", CameraClearFlags::Skybox)
        .Value("SolidColor", CameraClearFlags::SolidColor)
        .Value("Depth", CameraClearFlags::Depth)
        .Value("Nothing", CameraClearFlags::Nothing);
}

// Authored applies to the member just before it and marks it as read from prefabs and scenes.
// Members without it, such as targetTexture, are reachable from scripts only, so a new one that
// clones need must also be copied in CopyUnauthored. Properties given no setter are read-only.
ENGINE_DECLARE(Camera) {
    DeclareComponent<Camera>("Engine.Camera")
        .Base<Behaviour>()
        .Property<&Behaviour::enabled, &Behaviour::SetEnabled>("enabled")
        .Authored()
        .Property<&Camera::fieldOfView, &Camera::SetFieldOfView>("fieldOfView")
        .Authored()
        .Field<&Camera::targetTexture>("targetTexture")
        .Property<&Camera::nearClipPlane, &Camera::SetNearClipPlane>("nearClipPlane")
        .Authored()
        .Property<&Camera::farClipPlane, &Camera::SetFarClipPlane>("farClipPlane")
        .Authored()
        .Field<&Camera::orthographic>("orthographic")
        .Authored()
        .Property<&Camera::orthographicSize, &Camera::SetOrthographicSize>("orthographicSize")
        .Authored()
        .Property<&Camera::rect, &Camera::SetRect>("rect")
        .Authored()
        .Field<&Camera::cullingMask>("cullingMask")
        .Authored()
        .Field<&Camera::depth>("depth")
        .Authored()
        .Field<&Camera::allowHDR>("allowHDR")
        .Authored()
        .Field<&Camera::allowMSAA>("allowMSAA")
        .Authored()
        .Field<&Camera::clearFlags>("clearFlags")
        .Authored()
        .Field<&Camera::backgroundColor>("backgroundColor")
        .Authored()
        .Field<&Camera::renderType>("renderType")
        .Authored()
        .Property<&Camera::pixelRect, &Camera::SetPixelRect>("pixelRect")
        .Property<&Camera::pixelWidth>("pixelWidth")
        .Property<&Camera::pixelHeight>("pixelHeight")
        .Property<&Camera::aspect>("aspect")
        .Property<&Camera::cameraStack>("cameraStack")
        .Method<&Camera::WorldToScreenPoint>("WorldToScreenPoint", {"position"})
        .Method<&Camera::ScreenToWorldPoint>("ScreenToWorldPoint", {"position"})
        .Method<&Camera::WorldToViewportPoint>("WorldToViewportPoint", {"position"})
        .Method<&Camera::ViewportToWorldPoint>("ViewportToWorldPoint", {"position"})
        .Method<&Camera::ScreenToViewportPoint>("ScreenToViewportPoint", {"position"})
        .Method<&Camera::ViewportToScreenPoint>("ViewportToScreenPoint", {"position"})
        .Method<&Camera::ScreenPointToRay>("ScreenPointToRay", {"position"})
        .Method<&Camera::ViewportPointToRay>("ViewportPointToRay", {"position"})
        .Method<&Camera::AddToStack>("AddToStack", {"overlay"})
        .Method<&Camera::RemoveFromStack>("RemoveFromStack", {"overlay"})
        .StaticProperty<&Camera::main>("main")
        .StaticProperty<&Camera::allCamerasCount>("allCamerasCount");
}

} // namespace Engine
