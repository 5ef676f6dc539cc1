#pragma once

#include "engine/core/CoroutineOwner.h"
#include "engine/scene/Component.h"

namespace Engine {

class Coroutine;
struct CoroutineHandle;

// A component with an enabled flag; it owns the coroutines it starts.
class Behaviour : public Component {
public:
    Behaviour() : _coroutines(this) {}

    bool enabled() const { return _enabled; }
    void SetEnabled(bool value);

    // Runs the coroutine at once up to its first wait; it stops when this behaviour is destroyed or its
    // object deactivated. (Defined by the frame loop, which runs coroutines.)
    CoroutineHandle StartCoroutine(Coroutine routine);
    void StopCoroutine(CoroutineHandle handle);
    void StopAllCoroutines() { _coroutines.StopAll(); }
    CoroutineOwner& coroutineOwner() { return _coroutines; }

protected:
    ~Behaviour() override;
    bool enabledSelf() const override { return _enabled; }
    void Suspend() override { StopAllCoroutines(); }

private:
    bool _enabled = true;
    CoroutineOwner _coroutines;
};

} // namespace Engine
