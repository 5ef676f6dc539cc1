#pragma once

#include "engine/scene/Component.h"

namespace Engine {

class Coroutine;
struct CoroutineHandle;

// A component with an enabled flag; it owns the coroutines it starts.
class Behaviour : public Component {
public:
    Behaviour() = default;
    Behaviour(const Behaviour& other) : Component(other), _enabled(other._enabled) {}
    ~Behaviour() override;

    bool enabled() const { return _enabled; }
    void SetEnabled(bool value);

    // Runs the coroutine at once up to its first wait; it stops when this behaviour is destroyed or its
    // object deactivated.
    CoroutineHandle StartCoroutine(Coroutine routine);
    void StopCoroutine(CoroutineHandle handle);
    void StopAllCoroutines();

protected:
    bool enabledSelf() const override { return _enabled; }

private:
    friend class Scheduler;
    bool _enabled = true;
    int _coroutines = 0; // running coroutines this behaviour owns; lets teardown skip the scheduler
};

} // namespace Engine
