#pragma once

namespace Game {

// Receiver of the frame loop's ticks (a script table in practice). Method names are the script function
// names.
class IBehaviorCallback {
public:
    virtual ~IBehaviorCallback() = default;
    virtual void Update(float deltaTime) = 0;
    virtual void FixedUpdate(float fixedDeltaTime) = 0;
    virtual void LateUpdate() = 0;
    virtual void OnEscape() = 0;
};

} // namespace Game
