// The cameras as scripts and content see them.
#include "battle/vehicle/Comparers.h"
#include "camera/BattleCamera.h"
#include "camera/BattleSceneCamera.h"
#include "camera/CameraOrbit.h"
#include "camera/GarageCamera.h"
#include "engine/reflect/Declare.h"
#include "engine/render/Camera.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/Transform.h"
#include "script/Callbacks.h"

#include <string>
#include <string_view>

namespace Game {

// Each block ties a C++ type to the name scripts and content use for it. The member pointers are
// checked by the compiler but the strings are not, so a renamed member keeps its old outside name
// until its string is edited too, and scripts using the old name depend on that string. Authored()
// takes no argument and applies to the entry just before it, so a field and its Authored() must be
// moved together.
ENGINE_DECLARE(CameraExports) {
    {
        using T = BattleCamera;
        // The tuning values from OrbitFOV to GunRayLen are marked Authored; mode, the followed
        // point, OrbitDistance and OrbitHeight are not, since SetFollow supplies them during play.
        // ActiveDevice is left out, being a raw pointer refreshed before each use, and so are the
        // private Probe and StickYaw. The parameter names must keep the order of the C++
        // signature: Init has twenty, with XOrbitSpeed before YOrbitSpeed while the fields list
        // them the other way round. Two swapped float names would still compile.
        Engine::DeclareComponent<T>("Game.BattleCamera")
            .Base<Engine::Behaviour>()
            .StaticField<&T::HIT_BUFFER_SIZE>("HIT_BUFFER_SIZE")
            .Field<&T::mode>("mode")
            .Field<&T::follow>("follow")
            .Field<&T::followName>("followName")
            .Field<&T::uiCamera>("uiCamera")
            .Field<&T::BattleCameraAimLayerMask>("BattleCameraAimLayerMask")
            .Field<&T::BattleCameraColliderLayerMask>("BattleCameraColliderLayerMask")
            .Field<&T::AimBlockLayerMask>("AimBlockLayerMask")
            .Field<&T::OrbitDistance>("OrbitDistance")
            .Field<&T::OrbitHeight>("OrbitHeight")
            .Field<&T::OrbitFOV>("OrbitFOV")
            .Authored()
            .Field<&T::OrbitAngleX>("OrbitAngleX")
            .Authored()
            .Field<&T::YOrbitSpeed>("YOrbitSpeed")
            .Authored()
            .Field<&T::XOrbitSpeed>("XOrbitSpeed")
            .Authored()
            .Field<&T::XOrbitMin>("XOrbitMin")
            .Authored()
            .Field<&T::XOrbitMax>("XOrbitMax")
            .Authored()
            .Field<&T::SnipeHeight>("SnipeHeight")
            .Authored()
            .Field<&T::SnipeFOV>("SnipeFOV")
            .Authored()
            .Field<&T::SnipeAngleX>("SnipeAngleX")
            .Authored()
            .Field<&T::YSnipeSpeed>("YSnipeSpeed")
            .Authored()
            .Field<&T::XSnipeSpeed>("XSnipeSpeed")
            .Authored()
            .Field<&T::WatchDistance>("WatchDistance")
            .Authored()
            .Field<&T::WatchHeight>("WatchHeight")
            .Authored()
            .Field<&T::WatchFOV>("WatchFOV")
            .Authored()
            .Field<&T::WatchAngleY>("WatchAngleY")
            .Authored()
            .Field<&T::GunRayLen>("GunRayLen")
            .Authored()
            .Field<&T::CameraLookPos>("CameraLookPos")
            .Field<&T::CameraLocalPos>("CameraLocalPos")
            .Field<&T::screenCenter>("screenCenter")
            .Field<&T::CameraDistance>("CameraDistance")
            .Field<&T::CameraHitInfos>("CameraHitInfos")
            .Field<&T::targetFOV>("targetFOV")
            .Field<&T::canControl>("canControl")
            .Field<&T::RightStickIsPressed>("RightStickIsPressed")
            .Field<&T::EnemyVehicleLayer>("EnemyVehicleLayer")
            .Field<&T::distanceComparer>("distanceComparer")
            .Field<&T::Callback>("Callback")
            .Method<&T::Init>("Init",
                              {"AimLayerMask", "ColliderLayerMask", "AimBlockLayerMask", "OrbitFOV",
                               "OrbitAngleX",  "XOrbitSpeed",       "YOrbitSpeed",       "XOrbitMin",
                               "XOrbitMax",    "SnipeHeight",       "SnipeFOV",          "SnipeAngleX",
                               "XSnipeSpeed",  "YSnipeSpeed",       "WatchDistance",     "WatchHeight",
                               "WatchFOV",     "WatchAngleY",       "GunRayLen",         "callback"})
            .Method<&T::CanControl>("CanControl", {"canControl"})
            .Method<&T::HidenLayer>("HidenLayer", {"layerName"})
            .Method<&T::ShowLayer>("ShowLayer", {"layerName"})
            .Method<&T::SetFollow>("SetFollow",
                                   {"follow", "followName", "OrbitDistance", "OrbitHeight", "mode"})
            .Method<&T::SetMode>("SetMode", {"mode"})
            .Method<&T::SetAim>("SetAim", {"aim", "aimPoint"})
            .Method<&T::ClearAim>("ClearAim")
            .Method<&T::OnFixedUpdate>("OnFixedUpdate")
            .Method<&T::OrbitFixedUpdate>("OrbitFixedUpdate")
            .Method<&T::WatchFixedUpdate>("WatchFixedUpdate")
            .Method<&T::EnterOrbit>("EnterOrbit")
            .Method<&T::EnterWatch>("EnterWatch")
            .Method<&T::OrbitUpdate>("OrbitUpdate", {"lerp"})
            .Method<&T::SnipeUpdate>("SnipeUpdate")
            .Method<&T::WatchUpdate>("WatchUpdate");
    }
    {
        using T = GarageCamera;
        // Some of these fields are inputs that Init copies elsewhere, so writing them later has no
        // direct effect on the view. OrbitUpdate turns by XSpeed and YSpeed, not by XOrbitSpeed
        // and YOrbitSpeed; it takes the height from cameraLocalPos.y, not from OrbitHeight; and
        // OrbitFOV reaches the main camera only through Init. TargetOrbitDistance does act at
        // once, as the next update starts easing towards it. Observe names six parameters because
        // its signature has them, though it ignores their values.
        Engine::DeclareComponent<T>("Game.GarageCamera")
            .Base<Engine::Behaviour>()
            .Field<&T::uiCamera>("uiCamera")
            .Field<&T::isObserve>("isObserve")
            .Field<&T::OrbitDistance>("OrbitDistance")
            .Authored()
            .Field<&T::TargetOrbitDistance>("TargetOrbitDistance")
            .Authored()
            .Field<&T::OrbitHeight>("OrbitHeight")
            .Authored()
            .Field<&T::TargetOrbitHeight>("TargetOrbitHeight")
            .Authored()
            .Field<&T::OrbitFOV>("OrbitFOV")
            .Authored()
            .Field<&T::YOrbitSpeed>("YOrbitSpeed")
            .Authored()
            .Field<&T::XOrbitSpeed>("XOrbitSpeed")
            .Authored()
            .Field<&T::XOrbitMin>("XOrbitMin")
            .Authored()
            .Field<&T::XOrbitMax>("XOrbitMax")
            .Authored()
            .Field<&T::LookPos>("LookPos")
            .Authored()
            .Field<&T::YOrbit>("YOrbit")
            .Field<&T::XOrbit>("XOrbit")
            .Field<&T::YSpeed>("YSpeed")
            .Field<&T::XSpeed>("XSpeed")
            .Field<&T::cameraCenterPos>("cameraCenterPos")
            .Field<&T::cameraLocalPos>("cameraLocalPos")
            .Field<&T::noTouchTime>("noTouchTime")
            .Field<&T::slowRotate>("slowRotate")
            .Authored()
            .Method<&T::Init>("Init", {"OrbitDistance", "OrbitHeight", "OrbitFOV", "XOrbitSpeed",
                                       "YOrbitSpeed", "XOrbitMin", "XOrbitMax", "LookPosX", "LookPosY",
                                       "LookPosZ", "pX", "pY", "pZ", "rX", "rY", "rZ"})
            .Method<&T::SetLookDH>("SetLookDH", {"OrbitDistance", "OrbitHeight"})
            .Method<&T::SetPositionRotation>("SetPositionRotation", {"pX", "pY", "pZ", "rX", "rY", "rZ"})
            .Method<&T::Observe>("Observe", {"pX", "pY", "pZ", "rX", "rY", "rZ"})
            .Method<&T::CancelObserve>("CancelObserve");
    }
    // Only the type and its base are declared, because the component has no public data and does
    // its work in Awake and OnDestroy. Its record of the camera it joined is private and stays out
    // of reach of scripts.
    Engine::DeclareComponent<BattleSceneCamera>("Game.BattleSceneCamera").Base<Engine::Behaviour>();
    {
        using T = CameraOrbit;
        // Only xSpeed is Authored. Awake overwrites yAngle and defaultAngles with the object's own
        // rotation, so values stored in content would be lost. A script that writes yAngle later
        // sees the object turn at the next LateUpdate with the button held, not before.
        Engine::DeclareComponent<T>("Game.CameraOrbit")
            .Base<Engine::Behaviour>()
            .Field<&T::xSpeed>("xSpeed")
            .Authored()
            .Field<&T::yAngle>("yAngle")
            .Field<&T::defaultAngles>("defaultAngles");
    }
}

} // namespace Game
