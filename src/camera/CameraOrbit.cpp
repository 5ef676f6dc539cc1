/*
 * Takes its starting angles from the object at Awake, then adds horizontal mouse movement to the
 * yaw.
 */
#include "camera/CameraOrbit.h"

#include "engine/input/Input.h"
#include "engine/math/Quaternion.h"
#include "engine/scene/Transform.h"

namespace Game {

void CameraOrbit::Awake() {
    defaultAngles = transform()->eulerAngles();
    yAngle = defaultAngles.y;
}

void CameraOrbit::LateUpdate() {
    if (!Engine::Input::GetMouseButton(0)) return;
    yAngle += Engine::Input::GetAxis("Mouse X") * xSpeed;
    // Roll is written as zero, so a tilted object levels on the first drag.
    transform()->SetRotation(Engine::Quaternion::Euler(defaultAngles.x, yAngle, 0.0f));
}

} // namespace Game
