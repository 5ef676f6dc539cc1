#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Engine {

class Object;

namespace detail {
// Outlives its object while handles exist; handles read `object` only while it is set.
struct ControlBlock {
    Object* object = nullptr;
    std::uint32_t refs = 0;
};
void Retain(ControlBlock* block) noexcept;
void Release(ControlBlock* block) noexcept;
} // namespace detail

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

    // Destroy at the end of the frame (or after `delay` seconds of game time).
    static void Destroy(Object* obj, float delay = 0.0f);
    // Destroy now; handles to it compare as absent at once.
    static void DestroyImmediate(Object* obj);

    detail::ControlBlock* controlBlock() const { return _block; }

protected:
    // Called by the owner (scene, game object) to release the object; handles go null first.
    void MarkDestroyed() noexcept;
    // Deferred destruction of an object of this kind; the player calls it at the end of the frame.
    virtual void DestroyNow();
    friend class Player;

private:
    std::string _name;
    int _instanceId;
    detail::ControlBlock* _block;
    bool _destroyRequested = false;
};

} // namespace Engine
