#include "engine/core/Object.h"

#include "engine/loop/Player.h"

#include <stdexcept>

namespace Engine {

namespace detail {
void Retain(ControlBlock* block) noexcept {
    if (block) ++block->refs;
}
void Release(ControlBlock* block) noexcept {
    if (block && --block->refs == 0 && block->object == nullptr) delete block;
}
} // namespace detail

namespace {
int g_nextInstanceId = 1;
}

Object::Object() : Object(std::string()) {}

Object::Object(std::string name)
    : _name(std::move(name)), _instanceId(g_nextInstanceId++), _block(new detail::ControlBlock) {
    _block->object = this;
    _block->refs = 1; // the object's own reference
}

Object::Object(const Object& other) : Object(other._name) {}

Object& Object::operator=(const Object& other) {
    _name = other._name;
    return *this;
}

Object::~Object() {
    MarkDestroyed();
    detail::Release(_block);
}

std::string Object::ToString() const {
    return _name;
}

void Object::MarkDestroyed() noexcept {
    _block->object = nullptr;
}

void Object::DestroyNow() {
    delete this;
}

void Object::Destroy(Object* obj, float delay) {
    if (!obj || obj->_destroyRequested) return;
    if (Player* player = Player::Current()) {
        obj->_destroyRequested = delay <= 0.0f;
        player->QueueDestroy(obj, delay);
    } else {
        DestroyImmediate(obj);
    }
}

void Object::DestroyImmediate(Object* obj) {
    if (!obj || !obj->_block->object) return;
    obj->DestroyNow();
}

} // namespace Engine
