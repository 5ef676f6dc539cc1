/*
 * Supplies empty hit records for physics queries and picks one hit out of a filled buffer. A
 * buffer made here can be filled by a ray cast, then scanned with its hit count. The line test
 * works on a single record instead. No state is kept between calls.
 */
#include "util/GameUtil.h"

#include "engine/physics/Physics.h"
#include "engine/scene/Transform.h"

#include <stdexcept>
#include <string>

namespace Game {

std::vector<Engine::RaycastHit> GameUtil::CreateRaycastHitArr(std::int32_t count) {
    // Tested before the cast to size_t below, which would turn -1 into a huge size.
    if (count < 0)
        throw std::invalid_argument("GameUtil.CreateRaycastHitArr: count must not be negative, got " +
                                    std::to_string(count));
    if (count > MAX_RAYCAST_HITS)
        throw std::length_error("GameUtil.CreateRaycastHitArr: count " + std::to_string(count) +
                                " is above the limit of " + std::to_string(MAX_RAYCAST_HITS));
    return std::vector<Engine::RaycastHit>(static_cast<std::size_t>(count));
}

Engine::RaycastHit GameUtil::CreateRaycastHit() {
    return Engine::RaycastHit();
}

Engine::RaycastHit GameUtil::Linecast(const Engine::Vector3& start, const Engine::Vector3& end,
                                      std::int32_t layerMask,
                                      Engine::QueryTriggerInteraction queryTriggerInteraction) {
    Engine::RaycastHit hit;
    Engine::Physics::Linecast(start, end, hit, layerMask, queryTriggerInteraction);
    return hit;
}

bool GameUtil::GetNearestHitInfo(std::span<const Engine::RaycastHit> hitInfos,
                                 std::string_view excludeObjName, std::int32_t hitCount,
                                 Engine::RaycastHit& hitInfo) {
    // Emptied before the scan, so hitInfo must not refer to a record inside hitInfos.
    hitInfo = Engine::RaycastHit();
    if (hitInfos.empty() || hitCount <= 0) return false;
    // hitCount is positive here, so the cast keeps its value: 20 against 8 records scans 8.
    const std::size_t count = std::min(hitInfos.size(), static_cast<std::size_t>(hitCount));
    bool found = false;
    float best = 0.0f;
    for (std::size_t i = 0; i < count; ++i) {
        const Engine::RaycastHit& hit = hitInfos[i];
        const Engine::Transform* owner = hit.transform();
        if (!owner || owner->name() == excludeObjName) continue;
        // Distances 5, 3, 3 take 5, then the first 3; a tie keeps the earlier record.
        if (best == 0.0f || best > hit.distance()) {
            hitInfo = hit;
            best = hit.distance();
            found = true;
        }
    }
    return found;
}

} // namespace Game
