#pragma once

#include "engine/core/CoroutineOwner.h"
#include "engine/scene/Component.h"

namespace Engine {

// A component with an enabled flag; it owns the coroutines started on it (the frame loop's StartCoroutine)
// and stops them when it is destroyed or its object deactivated.
class Behaviour : public Component {
public:
    Behaviour() : _coroutines(this) {}

    bool enabled() const { return _enabled; }
    void SetEnabled(bool value);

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
