/*
 * Ties each object's life to a control block that it shares with its handles. Construction creates
 * the block and holds one reference to it, so the block outlives the object while handles remain.
 * Destruction goes through Destroy, which hands the object to the installed queue, or through
 * DestroyImmediate, which ends in the virtual DestroyNow.
 */
#include "engine/core/Object.h"

#include "engine/core/MainThread.h"
#include "engine/core/Ref.h"

#include <atomic>

namespace Engine {

namespace detail {
void Retain(ControlBlock* block) noexcept {
    if (block) ++block->refs;
}
void Release(ControlBlock* block) noexcept {
    // The null check on the object keeps the block of a live object from being freed even at a
    // count of zero.
    if (block && --block->refs == 0 && block->object == nullptr) delete block;
}
} // namespace detail

namespace {
int g_nextInstanceId = 1;
std::atomic<std::size_t> g_live{0};
} // namespace

Object::Object() : Object(std::string()) {}

Object::Object(std::string name)
    : _name(std::move(name)), _instanceId(g_nextInstanceId++), _block(new detail::ControlBlock) {
    ENGINE_ASSERT_MAIN_THREAD();
    _block->object = this;
    _block->refs = 1; // the object's own reference
    g_live.fetch_add(1, std::memory_order_relaxed);
}

Object::Object(const Object& other) : Object(other._name) {}

Object& Object::operator=(const Object& other) {
    _name = other._name;
    return *this;
}

Object::~Object() {
    g_live.fetch_sub(1, std::memory_order_relaxed);
    // Must come before Release, which frees the block only once its object pointer is null; with
    // no handles left the count goes from 1 to 0 here.
    MarkDestroyed();
    detail::Release(_block);
}

std::size_t Object::LiveCount() noexcept {
    return g_live.load(std::memory_order_relaxed);
}

std::string Object::ToString() const {
    return _name;
}

void Object::MarkDestroyed() noexcept {
    _state = LifeState::Dead;
    _block->object = nullptr;
}

void Object::DestroyNow() {
    delete this;
}

void Object::Destroy(Object* obj, float delay) {
    if (!obj || obj->_state != LifeState::Alive) return;
    if (IDestroyQueue* queue = IDestroyQueue::Current()) {
        // One end-of-frame request is enough; delayed ones may be repeated.
        if (delay <= 0.0f) {
            if (obj->_destroyQueued) return;
            obj->_destroyQueued = true;
        }
        // A delayed request leaves _destroyQueued unset, so a later end-of-frame request still
        // gets through.
        queue->QueueDestroy(obj, delay);
    } else {
        DestroyImmediate(obj);
    }
}

void Object::DestroyImmediate(Object* obj) {
    if (!obj || obj->_state != LifeState::Alive) return;
    obj->DestroyNow();
}

} // namespace Engine

namespace Engine::detail {

void ThrowMissingReference(const std::type_info& type, bool wasSet) {
    throw MissingReferenceError(SimpleTypeName(type) +
                                (wasSet ? ": the object was destroyed but is still being accessed"
                                        : ": the reference was never set"));
}

} // namespace Engine::detail
