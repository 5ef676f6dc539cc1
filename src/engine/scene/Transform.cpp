/*
 * Places objects in a hierarchy and turns local poses into world poses. The local position,
 * rotation and scale are what is set; the world matrix, position, rotation and scale are caches
 * that RecomputeWorld fills from the parent's, and the inverse matrix is derived from them on
 * demand. A change marks the caches of the transform and its descendants stale, so code that
 * writes a local field or _parent directly must call Changed afterwards. World-space setters
 * convert to local values first. SetParent is the one place that keeps the parent links, the
 * scene's root list, each object's scene and the active state in step.
 */
#include "engine/scene/Transform.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/scene/World.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Engine {

// The downcast is unchecked: call it only when _isRect is set, which RectTransform's constructor
// does. It is const because RecomputeWorld needs it in the middle of a read.
void Transform::SyncRect() const {
    static_cast<const RectTransform*>(this)->SyncLocalPosition();
}

// The same unchecked downcast as in SyncRect, so it is for rectangles only. The value ends up in
// the anchored position, from which x and y are derived.
void Transform::SetRectLocalPosition(const Vector3& value) {
    static_cast<RectTransform*>(this)->SetLocalPositionAnchored(value);
}

// Copies no parent, so the world poses agree only when both transforms sit under the same one.
void Transform::CopyLocalPose(const Transform& other) {
    _localPosition = other.localPosition();
    _localRotation = other._localRotation;
    _localScale = other._localScale;
    Changed();
}

// Children are told as well, because their cached world pose was built from this one.
void Transform::MarkStale() {
    _worldStale = true;
    for (Transform* child : _children)
        child->Changed();
}

void Transform::RecomputeWorld() const {
    // Must come before the matrix is built: a rectangle's _localPosition follows from its anchors
    // and the parent's rectangle, which may have changed since.
    if (_isRect) SyncRect();
    const Matrix4x4 local = Matrix4x4::TRS(_localPosition, _localRotation, _localScale);
    // Reading the parent's matrix first brings its whole cache up to date; the lines below then
    // read _worldRotation and _lossyScale directly and would get old values without it. Scale is
    // multiplied axis by axis, so a parent of (2, 1, 1) and a child of (3, 1, 1) give (6, 1, 1),
    // whatever the rotations between them.
    if (_parent) {
        // The same products a walk up the parents would make, so a cached pose reads as a fresh one.
        const Matrix4x4& parent = _parent->localToWorldMatrix();
        _world = parent * local;
        _worldPosition = parent.MultiplyPoint3x4(_localPosition);
        _worldRotation = _parent->_worldRotation * _localRotation;
        _lossyScale = Vector3::Scale(_parent->_lossyScale, _localScale);
    } else {
        _world = local;
        _worldPosition = _localPosition;
        _worldRotation = _localRotation;
        _lossyScale = _localScale;
    }
    _worldStale = false;
    // The inverse is left until worldToLocalMatrix asks for it, so transforms that are only read
    // forwards never pay for it.
    _inverseStale = true;
    // Counts recomputations, not differences: it also moves when the new pose equals the old one.
    ++_worldChanges;
}

const Matrix4x4& Transform::localToWorldMatrix() const {
    UpdateWorld();
    return _world;
}

const Matrix4x4& Transform::worldToLocalMatrix() const {
    UpdateWorld();
    if (_inverseStale) {
        _worldInverse = _world.inverse();
        _inverseStale = false;
    }
    return _worldInverse;
}

Transform::~Transform() = default;

Transform* Transform::root() const {
    const Transform* t = this;
    while (t->_parent)
        t = t->_parent;
    return const_cast<Transform*>(t);
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount())
        throw std::out_of_range("GetChild: index " + std::to_string(index) + " outside 0.." +
                                std::to_string(childCount() - 1) + " of '" + gameObject()->name() + "'");
    return _children[static_cast<std::size_t>(index)];
}

// Walks down one name per step: "a/b" first looks for a child "a", then for "b" under it. The
// first sibling with a matching name wins and there is no going back, so a "b" under a second "a"
// is not found. Inactive children count too, and an empty path returns this transform.
Transform* Transform::Find(std::string_view path) const {
    const Transform* t = this;
    while (!path.empty()) {
        std::size_t cut = path.find('/');
        std::string_view part = path.substr(0, cut);
        path = cut == std::string_view::npos ? std::string_view() : path.substr(cut + 1);
        const Transform* next = nullptr;
        for (Transform* child : t->_children)
            if (child->gameObject()->name() == part) {
                next = child;
                break;
            }
        if (!next) return nullptr;
        t = next;
    }
    return const_cast<Transform*>(t);
}

// A transform counts as a child of itself. SetParent relies on that to refuse an object as its own
// parent.
bool Transform::IsChildOf(const Transform* ancestor) const {
    for (const Transform* t = this; t; t = t->_parent)
        if (t == ancestor) return true;
    return false;
}

int Transform::GetSiblingIndex() const {
    if (_parent) {
        auto it = std::find(_parent->_children.begin(), _parent->_children.end(), this);
        return static_cast<int>(it - _parent->_children.begin());
    }
    // For a root the order is that of the scene's list; an object without a scene reports 0.
    Scene* scene = gameObject()->scene();
    return scene ? scene->IndexOfRoot(gameObject()) : 0;
}

// The index is the place after the item has been taken out: in [a, b, c], moving a to 1 gives [b,
// a, c]. Indices out of range are clamped to the ends.
void Transform::SetSiblingIndex(int index) {
    auto move = [index](auto& list, auto* item) {
        auto it = std::find(list.begin(), list.end(), item);
        if (it == list.end()) return;
        list.erase(it);
        int clamped = std::clamp(index, 0, static_cast<int>(list.size()));
        list.insert(list.begin() + clamped, item);
    };
    if (_parent)
        move(_parent->_children, this);
    else if (Scene* scene = gameObject()->scene())
        move(scene->_roots, gameObject());
}

void Transform::SetAsLastSibling() {
    // The count is one past the last place once the item is out of the list, and SetSiblingIndex
    // clamps it back.
    SetSiblingIndex(_parent ? _parent->childCount()
                            : (gameObject()->scene() ? gameObject()->scene()->rootCount() : 0));
}

// Links only the two transforms. The scene pointers, the root list and the active state are left
// to the caller, as in DetachChild.
void Transform::AttachChild(Transform* child, int index) {
    child->_parent = this;
    int clamped = std::clamp(index, 0, childCount());
    _children.insert(_children.begin() + clamped, child);
    child->Changed();
}

void Transform::DetachChild(Transform* child) {
    std::erase(_children, child);
    child->_parent = nullptr;
    child->Changed();
}

// All the refusals come before the first change, so a refused move leaves the hierarchy as it was.
// After that the order is: record the pose, unlink, revive if dying, set the scene, link, restore
// the pose, and refresh the active state.
void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == _parent) return;
    GameObject* go = gameObject();
    // Neither alive nor Destroying means the object is already gone, and the call does nothing. A
    // Destroying one goes on, since this move may spare it.
    if (!go->alive() && go->lifeState() != LifeState::Destroying) return;
    if (parent && !parent->gameObject()->alive())
        throw std::invalid_argument("SetParent: '" + go->name() + "' cannot move under '" +
                                    parent->gameObject()->name() + "', which is being destroyed");
    // Hook lists and physics belong to a world: an object stays in the world it was made in.
    if (parent && go->scene() && parent->gameObject()->scene() &&
        go->scene()->world() != parent->gameObject()->scene()->world())
        throw std::invalid_argument("SetParent: '" + go->name() + "' cannot move under '" +
                                    parent->gameObject()->name() + "', which belongs to another world");
    if (parent && parent->IsChildOf(this))
        throw std::invalid_argument("SetParent: '" + go->name() + "' cannot become a child of '" +
                                    parent->gameObject()->name() + "', its own descendant");
    // Sparing works only until the OnDestroy pass sets _finalTeardown; after that the move is an
    // error.
    const bool spare = go->lifeState() == LifeState::Destroying;
    if (spare && go->_finalTeardown)
        throw std::logic_error("SetParent: '" + go->name() + "' is being destroyed");
    // A dying object has no scene; spared to the root, it joins the active scene.
    Scene* rootScene = go->scene();
    if (!parent) {
        if (!rootScene) rootScene = &World::Require("SetParent").activeScene();
        // Asked only for a move to the root: a scene being cleared would otherwise gain roots its
        // snapshot does not hold.
        rootScene->RequireOpen("SetParent");
    }

    // Read while the old parent is still linked; after the unlink these would give the pose
    // without it.
    bool wasActive = go->activeInHierarchy();
    Vector3 worldPos = position();
    Quaternion worldRot = rotation();
    Vector3 worldScale = lossyScale();

    if (_parent)
        _parent->DetachChild(this);
    else if (go->scene())
        go->scene()->RemoveRoot(go);
    if (spare) go->Spare();

    if (parent) {
        GameObject::SetSceneRecursive(go, parent->gameObject()->scene());
        parent->AttachChild(this, parent->childCount());
    } else {
        GameObject::SetSceneRecursive(go, rootScene);
        rootScene->AddRoot(go);
    }

    if (worldPositionStays) {
        SetPosition(worldPos);
        SetRotation(worldRot);
        // The local scale is the old world scale over the new parent's, axis by axis: 6 under a
        // parent of 2 becomes 3. Where the parent's scale is practically zero the division is
        // skipped and 6 stays 6.
        Vector3 parentScale = parent ? parent->lossyScale() : Vector3::one;
        auto div = [](float a, float b) { return std::fabs(b) > 1e-12f ? a / b : a; };
        SetLocalScale(Vector3(div(worldScale.x, parentScale.x), div(worldScale.y, parentScale.y),
                              div(worldScale.z, parentScale.z)));
    }
    // Last, so that hooks see the finished hierarchy and pose. A move between two active parents
    // changes nothing here and runs no hooks; a spared object was inactive, so it is refreshed if
    // it is active now.
    if (wasActive != go->activeInHierarchy()) go->RefreshActive();
}

void Transform::DetachChildren() {
    // SetParent erases from _children, so the loop needs a copy. It also can run hooks that
    // destroy or move a sibling, hence the handles and the check that each child is still under
    // this parent.
    std::vector<Ref<Transform>> children(_children.begin(), _children.end());
    for (const Ref<Transform>& child : children)
        if (child && child->_parent == this) child->SetParent(nullptr, true);
}

void Transform::SetPosition(const Vector3& value) {
    SetLocalPosition(_parent ? _parent->InverseTransformPoint(value) : value);
}

void Transform::SetRotation(const Quaternion& value) {
    Quaternion unit = Quaternion::Normalize(value);
    // World rotation is parent * local, so local is the parent's inverse * world: under a parent
    // turned 90 degrees about y, a wanted 120 about y is stored as 30.
    SetLocalRotation(_parent ? Quaternion::Inverse(_parent->rotation()) * unit : unit);
}

void Transform::SetPositionAndRotation(const Vector3& position, const Quaternion& rotation) {
    SetPosition(position);
    SetRotation(rotation);
}

Vector3 Transform::TransformPoint(const Vector3& point) const {
    return localToWorldMatrix().MultiplyPoint3x4(point);
}

Vector3 Transform::InverseTransformPoint(const Vector3& point) const {
    return worldToLocalMatrix().MultiplyPoint3x4(point);
}

// Undoes rotation only, so the length is kept. For an unrotated transform at (10, 0, 0) with scale
// 2, (12, 0, 0) stays as it is here, becomes (6, 0, 0) as a vector, where scale counts, and (1, 0,
// 0) as a point, where position counts too.
Vector3 Transform::InverseTransformDirection(const Vector3& direction) const {
    return Quaternion::Inverse(rotation()) * direction;
}

Vector3 Transform::TransformVector(const Vector3& vector) const {
    return localToWorldMatrix().MultiplyVector(vector);
}

Vector3 Transform::InverseTransformVector(const Vector3& vector) const {
    return worldToLocalMatrix().MultiplyVector(vector);
}

void Transform::Translate(const Vector3& translation, Space relativeTo) {
    SetPosition(position() + (relativeTo == Space::Self ? TransformDirection(translation) : translation));
}

// The side of the product picks the axes: q on the right turns about the object's own axes, q on
// the left of the world rotation turns about the world's.
void Transform::Rotate(const Vector3& eulers, Space relativeTo) {
    Quaternion q = Quaternion::Euler(eulers);
    if (relativeTo == Space::Self)
        SetLocalRotation(_localRotation * q);
    else
        SetRotation(q * rotation());
}

void Transform::Rotate(const Vector3& axis, float angle, Space relativeTo) {
    if (relativeTo == Space::Self)
        SetLocalRotation(_localRotation * Quaternion::AngleAxis(angle, axis));
    else
        SetRotation(Quaternion::AngleAxis(angle, axis) * rotation());
}

// Turns the offset from the point, then the object by the same amount, so it keeps the same side
// towards the point. Half a turn about y around (1, 0, 0) takes (3, 0, 0) to (-1, 0, 0): the
// offset 2 becomes -2.
void Transform::RotateAround(const Vector3& point, const Vector3& axis, float angle) {
    Quaternion q = Quaternion::AngleAxis(angle, axis);
    SetPosition(point + q * (position() - point));
    SetRotation(q * rotation());
}

void Transform::LookAt(const Vector3& worldPosition, const Vector3& worldUp) {
    Vector3 dir = worldPosition - position();
    // Closer than about 1e-6 units there is no usable direction, and the rotation is kept.
    if (dir.sqrMagnitude() > 1e-12f) SetRotation(Quaternion::LookRotation(dir, worldUp));
}

} // namespace Engine

#include "engine/reflect/Declare.h"

namespace Engine {
namespace R = Reflect;

ENGINE_DECLARE(Space) {
    R::Enum<Space>("Engine.Space").Value("World", Space::World).Value("Self", Space::Self);
}

ENGINE_DECLARE(Transform) {
    using T = Transform;
    // A member pointer carries no default arguments, so the short forms are lambdas beside the
    // full ones; Rotate is overloaded and is spelled out throughout. NoFactory, because a
    // transform comes with its object and is not made alone. The localToWorldMatrix lambda returns
    // a copy, so what a script holds does not change when the cache is recomputed.
    R::Class<T>("Engine.Transform")
        .Base<Component>()
        .NoFactory()
        .Property<&T::parent>("parent")
        .Method("SetParent", [](T& t, Transform* parent) { t.SetParent(parent); }, {"parent"})
        .Method<&T::SetParent>("SetParent", {"parent", "worldPositionStays"})
        .Property<&T::root>("root")
        .Property("localToWorldMatrix", [](const T& t) { return t.localToWorldMatrix(); })
        .Property<&T::worldToLocalMatrix>("worldToLocalMatrix")
        .Property<&T::childCount>("childCount")
        .Method<&T::GetChild>("GetChild", {"index"})
        .Method("Find", [](const T& t, std::string_view path) { return t.Find(path); }, {"name"})
        .Method("IsChildOf", [](const T& t, const Transform* parent) { return t.IsChildOf(parent); })
        .Method<&T::GetSiblingIndex>("GetSiblingIndex")
        .Method<&T::SetSiblingIndex>("SetSiblingIndex", {"index"})
        .Method<&T::SetAsFirstSibling>("SetAsFirstSibling")
        .Method<&T::SetAsLastSibling>("SetAsLastSibling")
        .Method<&T::DetachChildren>("DetachChildren")
        .Property<&T::localPosition, &T::SetLocalPosition>("localPosition")
        .Property<&T::localRotation, &T::SetLocalRotation>("localRotation")
        .Property<&T::localScale, &T::SetLocalScale>("localScale")
        .Property<&T::localEulerAngles, &T::SetLocalEulerAngles>("localEulerAngles")
        .Property<&T::position, &T::SetPosition>("position")
        .Property<&T::rotation, &T::SetRotation>("rotation")
        .Property<&T::eulerAngles, &T::SetEulerAngles>("eulerAngles")
        .Property<&T::lossyScale>("lossyScale")
        .Property<&T::forward, &T::SetForward>("forward")
        .Property<&T::right>("right")
        .Property<&T::up>("up")
        .Method<&T::SetPositionAndRotation>("SetPositionAndRotation", {"position", "rotation"})
        .Method<&T::TransformPoint>("TransformPoint", {"position"})
        .Method<&T::InverseTransformPoint>("InverseTransformPoint", {"position"})
        .Method<&T::TransformDirection>("TransformDirection", {"direction"})
        .Method<&T::InverseTransformDirection>("InverseTransformDirection", {"direction"})
        .Method<&T::TransformVector>("TransformVector", {"vector"})
        .Method<&T::InverseTransformVector>("InverseTransformVector", {"vector"})
        .Method("Translate", [](T& t, const Vector3& v) { t.Translate(v); }, {"translation"})
        .Method<&T::Translate>("Translate", {"translation", "relativeTo"})
        .Method("Translate", [](T& t, float x, float y, float z) { t.Translate(Vector3(x, y, z)); },
                {"x", "y", "z"})
        .Method("Rotate", [](T& t, const Vector3& e) { t.Rotate(e); }, {"eulers"})
        .Method("Rotate", [](T& t, const Vector3& e, Space s) { t.Rotate(e, s); }, {"eulers", "relativeTo"})
        .Method("Rotate", [](T& t, const Vector3& axis, float angle) { t.Rotate(axis, angle); },
                {"axis", "angle"})
        .Method("Rotate", [](T& t, float x, float y, float z) { t.Rotate(Vector3(x, y, z)); },
                {"x", "y", "z"})
        .Method<&T::RotateAround>("RotateAround", {"point", "axis", "angle"})
        .Method("LookAt", [](T& t, const Vector3& p) { t.LookAt(p); }, {"worldPosition"})
        .Method("LookAt", [](T& t, const Transform& target) { t.LookAt(target); }, {"target"});
}

} // namespace Engine
