// The head-up display as scripts and content see it.
#include "engine/reflect/Declare.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "ui/HUD.h"

namespace Game {

// The quoted names are spelled separately from the C++ members, so renaming a member in the class
// leaves its name here unchanged until the string is edited too. Parameter names follow the order
// of the C++ signatures. IsOnScreen and LateUpdate are not declared here.
ENGINE_DECLARE(HUDExports) {
    Engine::DeclareComponent<HUD>("Game.HUD")
        .Base<Engine::Behaviour>()
        .Field<&HUD::owner>("owner")
        .Field<&HUD::guid>("guid")
        .Field<&HUD::Height>("Height")
        .Authored()
        .Field<&HUD::hudRoot>("hudRoot")
        .Field<&HUD::OwnerTankPosition>("OwnerTankPosition")
        .Field<&HUD::screenPosition>("screenPosition")
        .Field<&HUD::InScreen>("InScreen")
        .Field<&HUD::callback>("callback")
        .Method<&HUD::Init>("Init", {"guid", "height", "owner", "hudRoot"})
        .Method<&HUD::SetScaleAndHeight>("SetScaleAndHeight", {"scale", "height"})
        .Method<&HUD::UpdateVisible>("UpdateVisible")
        .Method<&HUD::CheckInScreen>("CheckInScreen");
}

} // namespace Game
