#pragma once

#include "engine/core/Ref.h"

#include <cstdint>

namespace Game {

class TankUnit;

// What the aiming scanner knows about one vehicle: how many of its colliders are inside the sheet and
// when the last of them left.
class CollisionInfo {
public:
    // How long a vehicle still counts as inside after its last collider left, in milliseconds.
    static constexpr std::int64_t GRACE_MS = 200;

    explicit CollisionInfo(Engine::Ref<Game::TankUnit> tankUnit);

    Engine::Ref<Game::TankUnit> TankUnit;
    std::int32_t RefCount = 0;
    // Milliseconds since the Unix epoch when the last collider left; 0 while inside and at creation.
    std::int64_t Timestamp = 0;

    // Inside now (`now` in milliseconds since the Unix epoch), or left at most GRACE_MS before it.
    bool HasCollision(std::int64_t now) const;
};

} // namespace Game
