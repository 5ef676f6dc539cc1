#pragma once

#include "engine/math/Matrix4x4.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Component.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace Engine {

enum class Space { World, Self };

// Position, rotation and scale of a game object, relative to its parent; children are kept in sibling order.
class Transform : public Component {
public:
    Transform() = default;
    ~Transform() override;

    Transform* parent() const { return _parent; }
    // Keeps the world pose unless worldPositionStays is false. Throws std::invalid_argument when the new
    // parent is this transform or one of its descendants, or is being destroyed. Moving an object that is
    // being destroyed out of its dying subtree spares it (see GameObject).
    void SetParent(Transform* parent, bool worldPositionStays = true);
    Transform* root() const;
    int childCount() const { return static_cast<int>(_children.size()); }
    // Throws std::out_of_range for a bad index.
    Transform* GetChild(int index) const;
    // Descendant at a "/"-separated path of child names (inactive ones included), or null.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform* ancestor) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    void DetachChildren();
    const std::vector<Transform*>& children() const { return _children; }

    const Vector3& localPosition() const {
        if (_isRect && _worldStale) SyncRect();
        return _localPosition;
    }
    void SetLocalPosition(const Vector3& value) {
        if (_isRect) return SetRectLocalPosition(value);
        _localPosition = value;
        Changed();
    }
    const Quaternion& localRotation() const { return _localRotation; }
    // Rotations are stored normalised, so a hand-built quaternion cannot skew the object.
    void SetLocalRotation(const Quaternion& value) {
        _localRotation = Quaternion::Normalize(value);
        Changed();
    }
    const Vector3& localScale() const { return _localScale; }
    void SetLocalScale(const Vector3& value) {
        _localScale = value;
        Changed();
    }
    Vector3 localEulerAngles() const { return _localRotation.eulerAngles(); }
    void SetLocalEulerAngles(const Vector3& value) { SetLocalRotation(Quaternion::Euler(value)); }

    Vector3 position() const {
        UpdateWorld();
        return _worldPosition;
    }
    void SetPosition(const Vector3& value);
    Quaternion rotation() const {
        UpdateWorld();
        return _worldRotation;
    }
    void SetRotation(const Quaternion& value);
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void SetEulerAngles(const Vector3& value) { SetRotation(Quaternion::Euler(value)); }
    Vector3 lossyScale() const {
        UpdateWorld();
        return _lossyScale;
    }
    void SetPositionAndRotation(const Vector3& position, const Quaternion& rotation);

    Vector3 forward() const { return rotation() * Vector3::forward; }
    Vector3 right() const { return rotation() * Vector3::right; }
    Vector3 up() const { return rotation() * Vector3::up; }
    void SetForward(const Vector3& value) { SetRotation(Quaternion::LookRotation(value)); }

    // Cached until this transform or an ancestor changes, like the world position, rotation and scale.
    const Matrix4x4& localToWorldMatrix() const;
    // Grows each time the world pose changed since it was last read: a system that mirrors the pose
    // (physics, render) compares it with the count it saw last, and skips what did not move.
    std::uint32_t worldChangeCount() const {
        UpdateWorld();
        return _worldChanges;
    }
    // The inverse of localToWorldMatrix, computed on first use after each change.
    const Matrix4x4& worldToLocalMatrix() const;

    Vector3 TransformPoint(const Vector3& point) const;
    Vector3 InverseTransformPoint(const Vector3& point) const;
    // Rotation only.
    Vector3 TransformDirection(const Vector3& direction) const { return rotation() * direction; }
    Vector3 InverseTransformDirection(const Vector3& direction) const;
    // Rotation and scale.
    Vector3 TransformVector(const Vector3& vector) const;
    Vector3 InverseTransformVector(const Vector3& vector) const;

    void Translate(const Vector3& translation, Space relativeTo = Space::Self);
    void Rotate(const Vector3& eulers, Space relativeTo = Space::Self);
    void Rotate(const Vector3& axis, float angle, Space relativeTo = Space::Self);
    void RotateAround(const Vector3& point, const Vector3& axis, float angle);
    void LookAt(const Vector3& worldPosition, const Vector3& worldUp = Vector3::up);
    void LookAt(const Transform& target, const Vector3& worldUp = Vector3::up) {
        LookAt(target.position(), worldUp);
    }

private:
    friend class GameObject;
    friend class Scene;
    friend class RectTransform;
    // A rectangle transform derives its local x and y from its anchored position (see RectTransform).
    void SyncRect() const;
    void SetRectLocalPosition(const Vector3& value);
    void AttachChild(Transform* child, int index);
    void DetachChild(Transform* child);
    void CopyLocalPose(const Transform& other);
    // The local pose changed: this world matrix and those below it are stale. A stale transform's
    // descendants are all stale, so marking stops at the first one already marked.
    void Changed() {
        if (!_worldStale) MarkStale();
    }
    void MarkStale();
    void UpdateWorld() const {
        if (_worldStale) RecomputeWorld();
    }
    void RecomputeWorld() const;

    Transform* _parent = nullptr;
    std::vector<Transform*> _children; // not owned here: each child's game object is owned by this one's
    mutable Vector3 _localPosition;    // x and y derived on read for a rectangle transform
    Quaternion _localRotation = Quaternion::identity;
    Vector3 _localScale = Vector3::one;
    mutable Matrix4x4 _world;
    mutable Matrix4x4 _worldInverse;
    mutable Vector3 _worldPosition;
    mutable Quaternion _worldRotation = Quaternion::identity;
    mutable Vector3 _lossyScale = Vector3::one;
    mutable std::uint32_t _worldChanges = 0;
    mutable bool _worldStale = true;
    mutable bool _inverseStale = true;
    bool _isRect = false;
};

} // namespace Engine
