#pragma once

#include "engine/core/MainThread.h"
#include "engine/core/Object.h"
#include "engine/core/TypeName.h"

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <type_traits>

namespace Engine {

// A handle was used where its object must exist: it was never set or the object was destroyed.
class MissingReferenceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace detail {
[[noreturn]] void ThrowMissingReference(const std::type_info& type, bool wasSet);
}

// Non-owning handle to a scene object: compares equal to null once the object is destroyed.
// Two handles are equal when they were made from the same object, alive or not, and hash alike: a map
// keyed by handles keeps working while its objects die.
// Main-thread only; the reference count is not atomic.
template <class T> class Ref {
public:
    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept {}
    Ref(T* object) noexcept : _ptr(object) {
        if (object) Acquire(object->controlBlock());
    }
    Ref(const Ref& other) noexcept : _ptr(other._ptr) { Acquire(other._block); }
    Ref(Ref&& other) noexcept : _ptr(other._ptr), _block(other._block) {
        other._ptr = nullptr;
        other._block = nullptr;
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) noexcept : _ptr(other.rawUnchecked()) {
        Acquire(other.controlBlock());
    }
    ~Ref() { detail::Release(_block); }

    Ref& operator=(const Ref& other) noexcept {
        if (this != &other) {
            detail::ControlBlock* old = _block;
            _ptr = other._ptr;
            Acquire(other._block);
            detail::Release(old);
        }
        return *this;
    }
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) {
            detail::Release(_block);
            _ptr = other._ptr;
            _block = other._block;
            other._ptr = nullptr;
            other._block = nullptr;
        }
        return *this;
    }
    Ref& operator=(std::nullptr_t) noexcept {
        Reset();
        return *this;
    }

    void Reset() noexcept {
        detail::Release(_block);
        _ptr = nullptr;
        _block = nullptr;
    }

    // The object, or null once it was destroyed.
    T* get() const noexcept { return (_block && _block->object) ? _ptr : nullptr; }
    T* operator->() const noexcept { return get(); }
    T& operator*() const noexcept { return *get(); }
    explicit operator bool() const noexcept { return get() != nullptr; }
    bool alive() const noexcept { return get() != nullptr; }
    // The object; throws MissingReferenceError naming the type when there is none.
    T& Require() const {
        if (T* object = get()) return *object;
        detail::ThrowMissingReference(typeid(T), _block != nullptr);
    }

    // Typed view of the same object, null when it is not a U.
    template <class U> Ref<U> As() const { return Ref<U>(dynamic_cast<U*>(get())); }

    // For conversions and hashing; do not dereference.
    T* rawUnchecked() const noexcept { return _ptr; }
    detail::ControlBlock* controlBlock() const noexcept { return _block; }

    friend bool operator==(const Ref& a, std::nullptr_t) noexcept { return a.get() == nullptr; }
    template <class U> friend bool operator==(const Ref& a, const Ref<U>& b) noexcept {
        return a.controlBlock() == b.controlBlock();
    }
    // A raw pointer is an object that exists (or null): equal when this handle reaches exactly it.
    friend bool operator==(const Ref& a, const T* b) noexcept { return a.get() == b; }

private:
    void Acquire(detail::ControlBlock* block) noexcept {
        ENGINE_ASSERT_MAIN_THREAD();
        _block = block;
        detail::Retain(block);
    }

    T* _ptr = nullptr;
    detail::ControlBlock* _block = nullptr;
};

} // namespace Engine

template <class T> struct std::hash<Engine::Ref<T>> {
    std::size_t operator()(const Engine::Ref<T>& ref) const noexcept {
        return std::hash<const void*>()(ref.controlBlock());
    }
};
