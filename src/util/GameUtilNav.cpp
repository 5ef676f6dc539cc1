/*
 * Returns a default-constructed NavMeshHit by value, for callers to fill.
 */
#include "util/GameUtil.h"

namespace Game {

Engine::NavMeshHit GameUtil::CreateNavMeshHit() {
    return Engine::NavMeshHit();
}

} // namespace Game
