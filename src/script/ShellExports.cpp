// The application shell as scripts see it: the registry, shared state, folders and constants.
#include "audio/AudioManager.h"
#include "battle/room/RoomObject.h"
#include "engine/anim/AnimationCurve.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/RectTransform.h"
#include "input/InputManager.h"
#include "net/NetManager.h"
#include "resources/ResourceManager.h"
#include "script/LuaManager.h"
#include "shell/AppConst.h"
#include "shell/GameConst.h"
#include "shell/GameSetting.h"
#include "shell/GlobalData.h"
#include "shell/LayerType.h"
#include "shell/Managers.h"
#include "shell/ResolutionAdapter.h"
#include "shell/TankControlType.h"
#include "shell/TankStateType.h"
#include "shell/BattleCameraMode.h"
#include "shell/BulletType.h"
#include "shell/TurretAimType.h"
#include "shell/VersionInfo.h"
#include "util/Serialization.h"

#include <cstdint>
#include <fmt/format.h>
#include <stdexcept>

namespace Game {

namespace R = Engine::Reflect;

namespace {

// Object ids are 16-bit; a script number outside that range names no object rather than wrapping onto one.
std::int16_t ObjId(const char* operation, std::int32_t objId) {
    // Both ends are allowed: -32768 and 32767 pass, 32768 throws. Without the test, 65541 would be
    // narrowed to 5 (65541 - 65536) and reach whichever object has that id. The operation name
    // goes into the message so that a script error shows which call was given the bad id.
    if (objId < INT16_MIN || objId > INT16_MAX)
        throw std::out_of_range(
            fmt::format("GlobalData.{}: objId {} is outside -32768..32767", operation, objId));
    // Lossless, since the range has just been checked.
    return static_cast<std::int16_t>(objId);
}

} // namespace

// Publishes the application's shared state to scripts: managers, paths and constants, global
// battle settings, the room object and HUD registries, and a few records and components. Most
// entries bind a C++ static or field directly under the same name. Lambdas appear where a call
// needs adapting: ids are narrowed through ObjId, references are unwrapped to plain pointers, and
// curves are copied. No state is kept here; what scripts read and change lives in the C++ classes
// being declared.
ENGINE_DECLARE(ShellExports) {
    // These are bound as static fields, so a script reads what the field holds at that moment
    // rather than a value captured at registration. A manager that is replaced later is seen at
    // the next read.
    R::Static<Managers>("Game.Managers")
        .StaticField<&Managers::GameManager>("GameManager")
        .StaticField<&Managers::ResourceManager>("ResourceManager")
        .StaticField<&Managers::AudioManager>("AudioManager")
        .StaticField<&Managers::LuaManager>("LuaManager")
        .StaticField<&Managers::NetManager>("NetManager")
        .StaticField<&Managers::InputManager>("InputManager")
        .StaticField<&Managers::ApplicationCallback>("ApplicationCallback")
        .StaticField<&Managers::BehaviorCallback>("BehaviorCallback");

    // The first four entries are stored fields. The paths are properties backed by a function that
    // runs on each read, and they are given no setter, so scripts can read but not assign them.
    R::Static<AppConst>("Game.AppConst")
        .StaticField<&AppConst::Platform>("Platform")
        .StaticField<&AppConst::AssetBundleManifestFile>("AssetBundleManifestFile")
        .StaticField<&AppConst::ScriptBundle>("ScriptBundle")
        .StaticField<&AppConst::LuaBundleMode>("LuaBundleMode")
        .StaticProperty<&AppConst::WebResourcePath>("WebResourcePath")
        .StaticProperty<&AppConst::BuildAssetPath>("BuildAssetPath")
        .StaticProperty<&AppConst::BuildMD5AssetPath>("BuildMD5AssetPath")
        .StaticProperty<&AppConst::BuildMD5AssetScriptOnlyPath>("BuildMD5AssetScriptOnlyPath")
        .StaticProperty<&AppConst::StreamingAssetsPath>("StreamingAssetsPath")
        .StaticProperty<&AppConst::LuaSourceDir>("LuaSourceDir")
        .StaticProperty<&AppConst::AssetDownloadPath>("AssetDownloadPath");

    R::Static<GameConst>("Game.GameConst").StaticField<&GameConst::vector3_ZERO>("vector3_ZERO");

    using G = GlobalData;
    // IsMobile is the one property here with a setter; assignment goes through SetIsMobile instead
    // of writing a field. The five functions that take an objId accept a 32-bit number and narrow
    // it with ObjId, so a bad id raises an error even for a lookup or a delete, rather than
    // looking like an absent object. The two getters return the plain pointer from the stored
    // reference, so the result does not keep the object alive as an owner would.
    R::Static<G>("Game.GlobalData")
        .StaticField<&G::PushReady>("PushReady")
        .StaticField<&G::Downloaded>("Downloaded")
        .StaticField<&G::Guid>("Guid")
        .StaticField<&G::GroupId>("GroupId")
        .StaticField<&G::PushToken>("PushToken")
        .StaticProperty<&G::IsMobile, &G::SetIsMobile>("IsMobile")
        .StaticField<&G::ASSETBUNDLE_OFFSET>("ASSETBUNDLE_OFFSET")
        .StaticField<&G::NavAgentRadius>("NavAgentRadius")
        .StaticField<&G::OpMode>("OpMode")
        .StaticField<&G::IsBackReverse>("IsBackReverse")
        .StaticField<&G::StickZ_Threshold>("StickZ_Threshold")
        .StaticField<&G::Gas_MinThreshold>("Gas_MinThreshold")
        .StaticField<&G::Gas_MaxThreshold>("Gas_MaxThreshold")
        .StaticField<&G::StickX_Threshold>("StickX_Threshold")
        .StaticField<&G::Steer_MinThreshold>("Steer_MinThreshold")
        .StaticField<&G::Steer_MaxThreshold>("Steer_MaxThreshold")
        .StaticField<&G::ForwardStickX_Threshold>("ForwardStickX_Threshold")
        .StaticField<&G::ForwardSteer_MinThreshold>("ForwardSteer_MinThreshold")
        .StaticField<&G::ForwardSteer_MaxThreshold>("ForwardSteer_MaxThreshold")
        .StaticField<&G::BackStickX_Threshold>("BackStickX_Threshold")
        .StaticField<&G::BackSteer_MinThreshold>("BackSteer_MinThreshold")
        .StaticField<&G::BackSteer_MaxThreshold>("BackSteer_MaxThreshold")
        .StaticField<&G::RigidbodyDrag>("RigidbodyDrag")
        .StaticField<&G::BattleCamera_OrbitSensitivity>("BattleCamera_OrbitSensitivity")
        .StaticField<&G::NetTurretRotate_Sensitivity>("NetTurretRotate_Sensitivity")
        .StaticField<&G::NetTurretRotate_Threshold>("NetTurretRotate_Threshold")
        .StaticField<&G::NetGunRotate_Sensitivity>("NetGunRotate_Sensitivity")
        .StaticField<&G::NetGunRotate_Threshold>("NetGunRotate_Threshold")
        .StaticField<&G::NetHullMove_Sensitivity>("NetHullMove_Sensitivity")
        .StaticField<&G::NetHullMoveDistance_Threshold>("NetHullMoveDistance_Threshold")
        .StaticField<&G::NetHullRotate_Sensitivity>("NetHullRotate_Sensitivity")
        .StaticField<&G::NetHullRotation_Threshold>("NetHullRotation_Threshold")
        .StaticField<&G::UIRoot>("UIRoot")
        .StaticField<&G::VersionInfo>("VersionInfo")
        .StaticField<&G::AllRoomObj>("AllRoomObj")
        .Static(
            "AddRoomObj",
            [](std::int32_t objId, RoomObject* trans) { G::AddRoomObj(ObjId("AddRoomObj", objId), trans); },
            {"objId", "trans"})
        .Static("GetRoomObj",
                [](std::int32_t objId) { return G::GetRoomObj(ObjId("GetRoomObj", objId)).get(); }, {"objId"})
        .Static("DeleteRoomObj",
                [](std::int32_t objId) { return G::DeleteRoomObj(ObjId("DeleteRoomObj", objId)); }, {"objId"})
        .StaticField<&G::AllHUDs>("AllHUDs")
        .Static("AddHUD",
                [](std::int32_t objId, Engine::Behaviour* hud) { G::AddHUD(ObjId("AddHUD", objId), hud); },
                {"objId", "hud"})
        .Static("GetHUD", [](std::int32_t objId) { return G::GetHUD(ObjId("GetHUD", objId)).get(); },
                {"objId"})
        .Static<&G::ClearAllUnits>("ClearAllUnits");

    // This is the type; the GlobalData entry of the same name above is a field. The constructor
    // lets a script create a record and fill it in. The lower-case names match the C++ fields
    // exactly.
    R::Record<VersionInfo>("Game.VersionInfo")
        .Constructor<>()
        .Field<&VersionInfo::code>("code")
        .Field<&VersionInfo::status>("status")
        .Field<&VersionInfo::fupdate>("fupdate")
        .Field<&VersionInfo::review>("review")
        .Field<&VersionInfo::loginurl>("loginurl")
        .Field<&VersionInfo::assetsurl>("assetsurl")
        .Field<&VersionInfo::appurl>("appurl")
        .Field<&VersionInfo::ip>("ip");

    // The control, state, camera, bullet and aim groups are classes of static constants, not
    // enums, so scripts get the plain value behind each name. MODE_MODE_GARAGE carries its prefix
    // twice, and scripts must write it that way.
    R::Static<TankControlType>("Game.TankControlType")
        .StaticField<&TankControlType::MODE_OWNER>("MODE_OWNER")
        .StaticField<&TankControlType::MODE_AI>("MODE_AI")
        .StaticField<&TankControlType::MODE_NET>("MODE_NET")
        .StaticField<&TankControlType::MODE_MODE_GARAGE>("MODE_MODE_GARAGE");
    R::Static<TankStateType>("Game.TankStateType")
        .StaticField<&TankStateType::DESTROY>("DESTROY")
        .StaticField<&TankStateType::PROTECT>("PROTECT")
        .StaticField<&TankStateType::ALIVE>("ALIVE");
    R::Static<BattleCameraMode>("Game.BattleCameraMode")
        .StaticField<&BattleCameraMode::ORBIT>("ORBIT")
        .StaticField<&BattleCameraMode::SNIPE>("SNIPE")
        .StaticField<&BattleCameraMode::WATCH>("WATCH");
    // Two sets share this group: nine kinds, and a _NAME companion for five of them (LASER,
    // MISSILE, GATLING, NUKE and ROCKET). COMMON, IB, AP and HE have no companion, so code that
    // builds the companion's name from the kind must handle those four separately.
    R::Static<BulletType>("Game.BulletType")
        .StaticField<&BulletType::COMMON>("COMMON")
        .StaticField<&BulletType::IB>("IB")
        .StaticField<&BulletType::AP>("AP")
        .StaticField<&BulletType::HE>("HE")
        .StaticField<&BulletType::LASER>("LASER")
        .StaticField<&BulletType::MISSILE>("MISSILE")
        .StaticField<&BulletType::GATLING>("GATLING")
        .StaticField<&BulletType::NUKE>("NUKE")
        .StaticField<&BulletType::ROCKET>("ROCKET")
        .StaticField<&BulletType::LASER_NAME>("LASER_NAME")
        .StaticField<&BulletType::MISSILE_NAME>("MISSILE_NAME")
        .StaticField<&BulletType::GATLING_NAME>("GATLING_NAME")
        .StaticField<&BulletType::NUKE_NAME>("NUKE_NAME")
        .StaticField<&BulletType::ROCKET_NAME>("ROCKET_NAME");
    // Besides the layer constants, scripts get Resolve, which takes a layer's name, and Mask,
    // which takes a layer. Names such as VehicleHiden and Perticles are keys that scripts use as
    // spelled.
    R::Static<LayerType>("Game.LayerType")
        .StaticField<&LayerType::UI>("UI")
        .StaticField<&LayerType::Terrain>("Terrain")
        .StaticField<&LayerType::Tree>("Tree")
        .StaticField<&LayerType::Building>("Building")
        .StaticField<&LayerType::Trigger>("Trigger")
        .StaticField<&LayerType::Bullet>("Bullet")
        .StaticField<&LayerType::Road>("Road")
        .StaticField<&LayerType::Touch>("Touch")
        .StaticField<&LayerType::Aim>("Aim")
        .StaticField<&LayerType::MyVehicle>("MyVehicle")
        .StaticField<&LayerType::GroupVehicle>("GroupVehicle")
        .StaticField<&LayerType::EnemyVehicle>("EnemyVehicle")
        .StaticField<&LayerType::DestroyVehicle>("DestroyVehicle")
        .StaticField<&LayerType::VehicleHiden>("VehicleHiden")
        .StaticField<&LayerType::Perticles>("Perticles")
        .StaticField<&LayerType::Props>("Props")
        .StaticField<&LayerType::Crashable>("Crashable")
        .StaticField<&LayerType::Missile>("Missile")
        .StaticField<&LayerType::ShadowCaster>("ShadowCaster")
        .StaticField<&LayerType::ShadowReceives>("ShadowReceives")
        .StaticField<&LayerType::Vehicle>("Vehicle")
        .Static("Resolve", [](std::string_view name) { return LayerType::Resolve(name); }, {"name"})
        .Static<&LayerType::Mask>("Mask", {"layer"});

    // Declared as a component rather than a plain class, since it is a Behaviour. The threshold
    // goes through a getter that returns a copy, which makes it read-only to scripts. MatchFor is
    // static, so a script can work out a match value without having an adapter instance.
    Engine::DeclareComponent<ResolutionAdapter>("Game.ResolutionAdapter")
        .Base<Engine::Behaviour>()
        .StaticProperty("ASPECT_THRESHOLD", [] { return ResolutionAdapter::ASPECT_THRESHOLD; })
        .Static<&ResolutionAdapter::MatchFor>("MatchFor", {"width", "height"});

    // The map wrapper, over text keys and values: what a script's table passes through the serializer as.
    using S = Serialization<std::string, std::string>;
    // Only the string-to-string form is registered; a map with other key or value types needs an
    // entry of its own. ToDictionary returns a copy of target, because the lambda returns by
    // value: adding a key to the result leaves the wrapper unchanged. The two serialization hooks
    // take the wrapper by mutable reference, since they may update it, and a script can call them
    // itself.
    R::Record<S>("Game.Serialization")
        .Constructor<>()
        .Constructor<std::map<std::string, std::string>>()
        .Field<&S::keys>("keys")
        .Field<&S::values>("values")
        .Field<&S::target>("target")
        .Method("ToDictionary", [](const S& s) { return s.target; })
        .Method("OnBeforeSerialize", [](S& s) { s.OnBeforeSerialize(); })
        .Method("OnAfterDeserialize", [](S& s) { s.OnAfterDeserialize(); });

    R::Static<TurretAimType>("Game.TurretAimType")
        .StaticField<&TurretAimType::LOS>("LOS")
        .StaticField<&TurretAimType::NLOS>("NLOS");

    // Each read of curve allocates a new object, so two reads in a row give two separate curves. A
    // script making several edits should read once, change that copy and assign it back once.
    R::Record<AnimationCurveItem>("Game.AnimationCurveItem")
        .Constructor<>()
        .Field<&AnimationCurveItem::name>("name")
        // The curve crosses as a copy: set it back to change the item's.
        .Property(
            "curve",
            [](const AnimationCurveItem& i) { return std::make_shared<Engine::AnimationCurve>(i.curve); },
            [](AnimationCurveItem& i, std::shared_ptr<Engine::AnimationCurve> c) {
                // Nil resets the item to a default-constructed curve instead of dereferencing a
                // null pointer. Otherwise the contents are copied, so later edits to the object
                // the script passed in do not reach the item.
                i.curve = c ? *c : Engine::AnimationCurve();
            });
    // Scripts work with an existing setting, as NoFactory rules out making one. They can take the
    // whole curves field or ask GetCurveItem for an entry by name. The name is passed as a view,
    // which is valid only while the call lasts.
    R::Class<GameSetting>("Game.GameSetting")
        .Base<Engine::Object>()
        .NoFactory()
        .Field<&GameSetting::curves>("curves")
        .Method("GetCurveItem",
                [](const GameSetting& g, std::string_view name) { return g.GetCurveItem(name); }, {"name"});
}

} // namespace Game
