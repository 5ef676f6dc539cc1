#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Engine {

class Object;

// Alive until its teardown begins; Destroying while its hooks run (handles still reach it, but it takes no
// new children, components or activation); Dead once freed, when handles read null.
enum class LifeState : std::uint8_t { Alive, Destroying, Dead };

namespace detail {
// Outlives its object while handles exist; handles read `object` only while it is set.
struct ControlBlock {
    Object* object = nullptr;
    std::uint32_t refs = 0;
};
void Retain(ControlBlock* block) noexcept;
void Release(ControlBlock* block) noexcept;
} // namespace detail

// Where a deferred Object::Destroy goes: the running world installs itself; without one, Destroy is
// immediate.
class IDestroyQueue {
public:
    // `delay` in seconds of game time; 0 means at the end of this frame.
    virtual void QueueDestroy(Object* object, float delay) = 0;

    static IDestroyQueue* Current() { return s_current; }
    static void Install(IDestroyQueue* queue) { s_current = queue; }

protected:
    ~IDestroyQueue() = default;

private:
    static inline IDestroyQueue* s_current = nullptr;
};

// Base of everything that lives in a scene: objects, components, assets.
// Copying an object copies its name only; the copy has its own identity.
class Object {
public:
    Object();
    explicit Object(std::string name);
    Object(const Object& other);
    Object& operator=(const Object& other);
    virtual ~Object();

    // Components answer with their game object's name.
    virtual const std::string& name() const { return _name; }
    virtual void SetName(std::string name) { _name = std::move(name); }
    int GetInstanceID() const { return _instanceId; }
    virtual std::string ToString() const;

    LifeState lifeState() const { return _state; }
    bool alive() const { return _state == LifeState::Alive; }

    // Destroy at the end of the frame (or after `delay` seconds of game time).
    static void Destroy(Object* obj, float delay = 0.0f);
    // Destroy now; handles to it compare as absent at once.
    static void DestroyImmediate(Object* obj);

    detail::ControlBlock* controlBlock() const { return _block; }

    // Objects made and not yet freed: what a failed load must leave as it found it.
    static std::size_t LiveCount() noexcept;

protected:
    // Handles go null; called at the one place an object is freed.
    void MarkDestroyed() noexcept;
    void SetLifeState(LifeState state) noexcept { _state = state; }
    // Immediate destruction of an object of this kind (scene objects run their teardown hooks first).
    virtual void DestroyNow();

private:
    std::string _name;
    int _instanceId;
    detail::ControlBlock* _block;
    LifeState _state = LifeState::Alive;
    bool _destroyQueued = false;
};

} // namespace Engine
