// Declarations of the host types the scripts drive, with the names the scripts use.
#include "audio/AudioManager.h"
#include "engine/reflect/Declare.h"
#include "input/InputManager.h"
#include "net/NetManager.h"
#include "resources/AssetBundleInfo.h"
#include "resources/AssetFileInfo.h"
#include "resources/EncryptUtil.h"
#include "resources/LoadAssetBundleRequest.h"
#include "resources/ResourceManager.h"
#include "script/LuaManager.h"
#include "shell/AppConst.h"
#include "shell/GameConst.h"
#include "shell/GlobalData.h"
#include "shell/Managers.h"
#include "util/GameUtil.h"

namespace Game {

namespace R = Engine::Reflect;

ENGINE_DECLARE(HostShell) {
    R::Static<Managers>("Game.Managers")
        .StaticField<&Managers::GameManager>("GameManager")
        .StaticField<&Managers::ResourceManager>("ResourceManager")
        .StaticField<&Managers::AudioManager>("AudioManager")
        .StaticField<&Managers::LuaManager>("LuaManager")
        .StaticField<&Managers::NetManager>("NetManager")
        .StaticField<&Managers::InputManager>("InputManager")
        .StaticField<&Managers::ApplicationCallback>("ApplicationCallback")
        .StaticField<&Managers::BehaviorCallback>("BehaviorCallback");

    R::Static<AppConst>("Game.AppConst")
        .StaticField<&AppConst::Platform>("Platform")
        .StaticField<&AppConst::AssetBundleManifestFile>("AssetBundleManifestFile")
        .StaticField<&AppConst::ScriptBundle>("ScriptBundle")
        .StaticField<&AppConst::LuaBundleMode>("LuaBundleMode")
        .StaticProperty<&AppConst::WebResourcePath>("WebResourcePath")
        .StaticProperty<&AppConst::StreamingAssetsPath>("StreamingAssetsPath")
        .StaticProperty<&AppConst::LuaSourceDir>("LuaSourceDir")
        .StaticProperty<&AppConst::AssetDownloadPath>("AssetDownloadPath");

    R::Static<GameConst>("Game.GameConst").StaticField<&GameConst::vector3_ZERO>("vector3_ZERO");

    using G = GlobalData;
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
        .StaticField<&G::RigidbodyDrag>("RigidbodyDrag")
        .Static<&G::ClearAllUnits>("ClearAllUnits");

    using U = GameUtil;
    R::Static<U>("Game.GameUtil")
        .Static<&U::GetTime>("GetTime")
        .Static<&U::GetUTCMilliseconds>("GetUTCMilliseconds")
        .Static<&U::GetUTCSeconds>("GetUTCSeconds")
        .Static<&U::RandomInt>("RandomInt", {"min", "max"})
        .Static<&U::RandomFloat>("RandomFloat", {"min", "max"})
        .Static<&U::RandomString>("RandomString", {"count"})
        // The general-object parameter: a number, a string or a boolean as the script has it.
        .Static("Int", [](double v) { return U::Int(ConvertValue(v)); }, {"o"})
        .Static("Int", [](std::string v) { return U::Int(ConvertValue(std::move(v))); }, {"o"})
        .Static("Long", [](double v) { return U::Long(ConvertValue(v)); }, {"o"})
        .Static("Long", [](std::string v) { return U::Long(ConvertValue(std::move(v))); }, {"o"})
        .Static("Float", [](double v) { return U::Float(ConvertValue(v)); }, {"o"})
        .Static("Float", [](std::string v) { return U::Float(ConvertValue(std::move(v))); }, {"o"})
        .Static("IsNull", [](Engine::Object* o) { return U::IsNull(Engine::Ref<Engine::Object>(o)); },
                {"obj"})
        .Static("Uid", [](std::string_view uid) { return U::Uid(uid); })
        .Static<&U::FillZeroToNumStr>("FillZeroToNumStr", {"digitCount", "number"})
        .Static<&U::V3DistanceCompare>("V3DistanceCompare")
        .Static<&U::AngleSigned>("AngleSigned")
        .Static<&U::ClampRotationAroundXAxis>("ClampRotationAroundXAxis")
        .Static<&U::NetAvailable>("NetAvailable")
        .Static<&U::IsWifi>("IsWifi")
        .Static("Log", [](std::string_view s) { U::Log(s); })
        .Static("LogWarning", [](std::string_view s) { U::LogWarning(s); })
        .Static("LogError", [](std::string_view s) { U::LogError(s); })
        .Static("Child", [](Engine::GameObject* go, std::string_view path) { return U::Child(go, path); })
        .Static("Child", [](Engine::Transform* t, std::string_view path) { return U::Child(t, path); })
        .Static("Peer", [](Engine::GameObject* go, std::string_view path) { return U::Peer(go, path); })
        .Static("Peer", [](Engine::Transform* t, std::string_view path) { return U::Peer(t, path); })
        .Static("ClearChild", [](Engine::GameObject* go) { U::ClearChild(go); })
        .Static("ClearChild", [](Engine::Transform* t) { U::ClearChild(t); })
        .Static("SetLayerIntOnAll", [](Engine::GameObject* go, int layer) { U::SetLayerIntOnAll(go, layer); })
        .Static("SetPosition",
                [](Engine::Transform* t, float x, float y, float z) { U::SetPosition(t, x, y, z); })
        .Static("SetPosition",
                [](Engine::GameObject* g, float x, float y, float z) { U::SetPosition(g, x, y, z); })
        .Static("GetPosition",
                [](Engine::Transform* t, float& x, float& y, float& z) { U::GetPosition(t, x, y, z); })
        .Static("GetPosition",
                [](Engine::GameObject* g, float& x, float& y, float& z) { U::GetPosition(g, x, y, z); })
        .Static<&U::CreateRaycastHitArr>("CreateRaycastHitArr", {"count"})
        .Static<&U::CreateRaycastHit>("CreateRaycastHit")
        .Static<&U::Linecast>("Linecast", {"start", "end", "layerMask", "queryTriggerInteraction"})
        .Static("GetNearestHitInfo",
                [](const std::vector<Engine::RaycastHit>& hitInfos, std::string_view excludeObjName,
                   std::int32_t hitCount, Engine::RaycastHit& hitInfo) {
                    return U::GetNearestHitInfo(hitInfos, excludeObjName, hitCount, hitInfo);
                },
                {"hitInfos", "excludeObjName", "hitCount", "hitInfo"})
        .Static<&U::CreateNavMeshHit>("CreateNavMeshHit");

    using Utilities::EncryptUtil;
    R::Static<EncryptUtil>("Game.Utilities.EncryptUtil")
        .Static("Encode", [](std::string_view m) { return EncryptUtil::Encode(m); }, {"message"})
        .Static("Decode", [](std::string_view m) { return EncryptUtil::Decode(m); }, {"message"})
        .Static("IsNumeric", [](std::string_view s) { return EncryptUtil::IsNumeric(s); }, {"str"})
        .Static("HashToMD5Hex", [](std::string_view s) { return EncryptUtil::HashToMD5Hex(s); },
                {"sourceStr"})
        .Static("md5", [](std::string_view s) { return EncryptUtil::md5(s); }, {"source"})
        .Static<&EncryptUtil::md5file>("md5file", {"file"});

    R::Record<AssetFileInfo>("Game.AssetFileInfo")
        .Constructor<>()
        .Field<&AssetFileInfo::h>("h")
        .Field<&AssetFileInfo::s>("s")
        .Field<&AssetFileInfo::b>("b")
        .Field<&AssetFileInfo::v>("v");
    R::Record<AssetBundleInfo>("Game.AssetBundleInfo")
        .Field<&AssetBundleInfo::Name>("Name")
        .Field<&AssetBundleInfo::ReferencedCount>("ReferencedCount")
        .Field<&AssetBundleInfo::Bundle>("Bundle");
    R::Record<LoadAssetBundleRequest>("Game.LoadAssetBundleRequest")
        .Constructor<>()
        .Field<&LoadAssetBundleRequest::abName>("abName")
        .Field<&LoadAssetBundleRequest::csharpFunc>("csharpFunc");

    using M = ResourceManager;
    R::Class<M>("Game.ResourceManager")
        .Base<Engine::Behaviour>()
        .NoFactory()
        .Method<&M::LoadIndexFile>("LoadIndexFile", {"fromMainLuaVM"})
        .Method("GetAssetFileInfo",
                [](const M& m, std::string_view name) { return m.GetAssetFileInfo(name); }, {"bundleName"})
        .Method("CheckAssetBundle",
                [](const M& m, std::string_view name) { return m.CheckAssetBundle(name); }, {"abName"})
        .Method(
            "LoadAsset",
            [](M& m, const std::string& abName, const M::Callback& action) { m.LoadAsset(abName, action); },
            {"abName", "action"})
        .Method("LoadAsset",
                [](M& m, const std::string& abName, const M::Callback& action,
                   std::vector<std::string> names) { m.LoadAsset(abName, action, std::move(names)); },
                {"abName", "action", "assetNames"})
        .Method("GetSprite",
                [](const M& m, std::string_view atlas, std::string_view sprite) {
                    return m.GetSprite(atlas, sprite);
                },
                {"atlasName", "spriteName"})
        .Method("UnloadAssetBundle",
                [](M& m, std::string_view name, bool thorough) { m.UnloadAssetBundle(name, thorough); },
                {"abName", "isThorough"})
        .Method<&M::UnloadAllBundle>("UnloadAllBundle", {"isThorough"});

    using L = LuaManager;
    R::Class<L>("Game.LuaManager")
        .Base<Engine::Behaviour>()
        .NoFactory()
        .StaticField<&L::LastGCTime>("LastGCTime")
        .StaticField<&L::GCInterval>("GCInterval")
        .Method<&L::StartLuaVM>("StartLuaVM")
        .Method<&L::StopLuaVM>("StopLuaVM")
        .Method<&L::LoadScriptBundle>("LoadScriptBundle")
        .Method<&L::LoadCoroutine>("LoadCoroutine", {"to_yield", "callback"});
}

} // namespace Game
