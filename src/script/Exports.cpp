// Declarations of the host types the scripts drive, with the names the scripts use.
#include "audio/AudioManager.h"
#include "battle/room/RoomObject.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/math/Bounds.h"
#include "engine/reflect/Declare.h"
#include "engine/render/Renderer.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/EventTrigger.h"
#include "input/InputManager.h"
#include "net/NetManager.h"
#include "resources/AssetBundleInfo.h"
#include "resources/AssetFileInfo.h"
#include "resources/EncryptUtil.h"
#include "resources/GameUtilFiles.h"
#include "resources/LoadAssetBundleRequest.h"
#include "resources/ResourceManager.h"
#include "script/LuaManager.h"
#include "shell/AppConst.h"
#include "shell/GameConst.h"
#include "shell/GameSetting.h"
#include "shell/GlobalData.h"
#include "shell/Managers.h"
#include "shell/TankControlType.h"
#include "shell/TankStateType.h"
#include "shell/TurretAimType.h"
#include "shell/VersionInfo.h"
#include "util/GameUtil.h"

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace Game {

namespace R = Engine::Reflect;

namespace {

// Backs the three Get forms of GameUtil. It asks the type's isInstance hook about one component
// after another, so a component of a derived type can answer for its base. The type is checked
// before the object: a wrong class table raises an error even when the child was not found, and a
// missing child with a good type gives nil.
Engine::Component* ComponentIn(Engine::GameObject* go, const R::TypeInfo* type) {
    // A class table without an isInstance hook gives the loop below nothing to test with, and
    // calling the empty hook would fail there, so it is refused here together with a nil type.
    if (!type || !type->isInstance)
        throw std::invalid_argument("GameUtil.Get: the type is not a component type");
    // A null object is an ordinary "not found" result, not an error: the callers pass the outcome
    // of the child lookup straight in.
    if (!go) return nullptr;
    // The first match in components() order wins. With two matching components on the object, the
    // second is not reachable through Get.
    for (Engine::Component* c : go->components())
        if (type->isInstance(c)) return c;
    return nullptr;
}

// Object ids are 16-bit; a script number outside that range names no object rather than wrapping onto one.
std::int16_t ObjId(const char* operation, std::int32_t objId) {
    // Both limits are allowed: -32768 and 32767 pass, 32768 throws. Without the test 40000 would
    // be narrowed to -25536 and could address a different object. The operation name goes into the
    // message so that the script's author sees which GlobalData call was given the bad id.
    if (objId < INT16_MIN || objId > INT16_MAX)
        throw std::out_of_range(
            fmt::format("GlobalData.{}: objId {} is outside -32768..32767", operation, objId));
    // The range test above makes this narrowing exact, so the value does not change.
    return static_cast<std::int16_t>(objId);
}

// The generic Add: every `type` on the object goes at once (their destroy hooks run first), then a new one.
Engine::Component* AddComponentOf(Engine::GameObject* go, const R::TypeInfo* type) {
    // The three hooks are required because the code below calls each of them. Transform and types
    // derived from it are refused since the replacement step would first destroy the object's own
    // transform. The test runs before the null check on the object, so a bad type is reported in
    // either case, and the message reads the type's name only when there is a type.
    if (!type || !type->isInstance || !type->create || !type->toObject ||
        type->IsA(R::TypeOf<Engine::Transform>()) || !type->IsA(R::TypeOf<Engine::Component>()))
        throw std::invalid_argument(fmt::format("GameUtil.Add: {} is not a component type that can be added",
                                                type ? type->name : std::string("nil")));
    // With a valid type, a missing object gives nil and nothing is destroyed or created.
    if (!go) return nullptr;
    // The bare pointer cannot tell whether the object is still alive after the destroy hooks have
    // run. This reference can, and it is tested before `go` is used again.
    const Engine::Ref<Engine::GameObject> keep(go);
    // Matches are gathered first and destroyed afterwards, because destroying a component while
    // walking components() would change the list under the loop. They are held as references, not
    // bare pointers, since the destroy hook of one may remove another before its turn comes.
    std::vector<Engine::Ref<Engine::Component>> existing;
    // isInstance also accepts derived types, so adding a base type removes components of its
    // subclasses too.
    for (Engine::Component* c : go->components())
        if (type->isInstance(c)) existing.emplace_back(c);
    // DestroyImmediate takes effect within the call, so the old components are gone before the new
    // one is made and the two do not exist side by side on the object.
    for (const Engine::Ref<Engine::Component>& c : existing)
        Engine::Object::DestroyImmediate(c.get());
    // A destroy hook may have taken the object with it.
    if (!keep) return nullptr;
    // The create hook is untyped and returns a void pointer. Only the same type's toObject hook
    // knows how to turn that pointer into an engine object, so the two must come from one
    // TypeInfo.
    void* made = type->create(go);
    // dynamic_cast cannot start from a void pointer, which is why toObject comes first. A null
    // from create skips the conversion and ends in the error below.
    auto* component = made ? dynamic_cast<Engine::Component*>(type->toObject(made)) : nullptr;
    // Success means both that a component was made and that it sits on this very object. The old
    // components have already been destroyed at this point, so an error here leaves the object
    // without them.
    if (!component || component->gameObject() != go)
        throw std::invalid_argument(
            fmt::format("GameUtil.Add: {} cannot be added to {}", type->name, go->name()));
    return component;
}

// Overloads that take nil where the host takes an absent list or array; an object there is a wrong argument.
int NoList(const char* operation, const Engine::Object* given) {
    // The parameter is an object pointer so that nil can bind to it as null. Anything non-null is
    // an object passed where a list belongs, and it raises an error instead of being treated as an
    // absent list.
    if (given) throw std::invalid_argument(fmt::format("GameUtil.{}: expected a list or nil", operation));
    // The zero is the answer GetBitArrayLength gives for nil; DeleteAllChildren calls this for the
    // check alone and ignores the result.
    return 0;
}

// Gives a view of the bytes without copying them, so the vector must outlive the view. The callers
// below meet this by using it on their own argument within a single expression. The size is passed
// explicitly, so zero bytes inside the data do not cut it short.
std::string_view AsText(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
// Copies the characters one for one, embedded zeros included and with no terminator added. A
// character with the bit pattern 0xFF becomes 255 whether or not char is signed.
std::vector<std::uint8_t> ToBytes(const std::string& text) {
    return {text.begin(), text.end()};
}

} // namespace

// Registers the host types under the names scripts look up. A member is bound directly where its
// signature suits a script as it stands; a lambda stands in where an overload must be picked, an
// argument checked or converted, or a default argument filled in. The quoted names are the
// contract with the scripts: renaming a C++ member is harmless as long as its string stays the
// same.
ENGINE_DECLARE(HostShell) {
    // These fields are how a script gets hold of the manager instances. What it can then call on
    // ResourceManager and LuaManager is declared at the end of this block.
    R::Static<Managers>("Game.Managers")
        .StaticField<&Managers::GameManager>("GameManager")
        .StaticField<&Managers::ResourceManager>("ResourceManager")
        .StaticField<&Managers::AudioManager>("AudioManager")
        .StaticField<&Managers::LuaManager>("LuaManager")
        .StaticField<&Managers::NetManager>("NetManager")
        .StaticField<&Managers::InputManager>("InputManager")
        .StaticField<&Managers::ApplicationCallback>("ApplicationCallback")
        .StaticField<&Managers::BehaviorCallback>("BehaviorCallback");

    // The path entries are bound as properties with a getter and no setter, unlike IsMobile in the
    // next large table, which names both.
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
    // IsMobile is a property so that a script's write goes through SetIsMobile. The three
    // room-object calls that take an id accept a 32-bit number and pass it through ObjId:
    // GetRoomObj(70000) raises an error, where plain narrowing would have looked up 4464.
    // GetRoomObj hands out the bare pointer taken from the reference it receives.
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
        .Static<&G::ClearAllUnits>("ClearAllUnits");

    // The empty constructor lets a script make one of these and fill in the fields afterwards.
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

    // This table and the two after it expose constants by name, so scripts need not repeat their
    // values. The strings must match what scripts write, the doubled MODE_ in MODE_MODE_GARAGE
    // included.
    R::Static<TankControlType>("Game.TankControlType")
        .StaticField<&TankControlType::MODE_OWNER>("MODE_OWNER")
        .StaticField<&TankControlType::MODE_AI>("MODE_AI")
        .StaticField<&TankControlType::MODE_NET>("MODE_NET")
        .StaticField<&TankControlType::MODE_MODE_GARAGE>("MODE_MODE_GARAGE");
    R::Static<TankStateType>("Game.TankStateType")
        .StaticField<&TankStateType::DESTROY>("DESTROY")
        .StaticField<&TankStateType::PROTECT>("PROTECT")
        .StaticField<&TankStateType::ALIVE>("ALIVE");
    R::Static<TurretAimType>("Game.TurretAimType")
        .StaticField<&TurretAimType::LOS>("LOS")
        .StaticField<&TurretAimType::NLOS>("NLOS");

    using U = GameUtil;
    using F = GameUtilFiles; // the asset-file block of the same script table
    // One script table fed from two host classes, GameUtil and GameUtilFiles. Several names are
    // registered more than once, and the argument types select the form: Child, for instance,
    // takes a GameObject or a Transform. A new form under an existing name must therefore differ
    // in its parameter types from those already here.
    R::Static<U>("Game.GameUtil")
        .Static<&U::GetTime>("GetTime")
        .Static<&U::GetUTCMilliseconds>("GetUTCMilliseconds")
        .Static<&U::GetUTCSeconds>("GetUTCSeconds")
        .StaticField<&U::UnixEpoch>("UnixEpoch")
        .StaticProperty("LocalUnixEpoch", [] { return U::LocalUnixEpoch(); })
        .Static<&U::ComputeLocalUnixEpoch>("ComputeLocalUnixEpoch")
        .Static<&U::GetSecondsFromUTCDateTime>("GetSecondsFromUTCDateTime", {"utcDateTime"})
        .Static<&U::GetMillisecondsFromUTCDateTime>("GetMillisecondsFromUTCDateTime", {"utcDateTime"})
        .Static<&U::GetSecondsFromLocalDateTime>("GetSecondsFromLocalDateTime", {"localDateTime"})
        .Static<&U::DateTimeToTimeStamp>("DateTimeToTimeStamp", {"localDateTime"})
        .Static<&U::GetMillisecondsFromLocalDateTime>("GetMillisecondsFromLocalDateTime", {"localDateTime"})
        .Static<&U::SecondsToUTCDateTime>("SecondsToUTCDateTime", {"seconds"})
        .Static<&U::TimeStampToDateTime>("TimeStampToDateTime", {"timeStampSec"})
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
        .Static("Int", [](bool v) { return U::Int(ConvertValue(v)); }, {"o"})
        .Static("Long", [](bool v) { return U::Long(ConvertValue(v)); }, {"o"})
        .Static("Float", [](bool v) { return U::Float(ConvertValue(v)); }, {"o"})
        // nil is an absent array.
        .Static("GetBitArrayLength", [](Engine::Object* arr) { return NoList("GetBitArrayLength", arr); },
                {"arr"})
        .Static("GetBitArrayLength",
                [](const std::vector<std::uint8_t>& arr) { return U::GetBitArrayLength(&arr); }, {"arr"})
        .Static<&U::GetIntPtrSize>("GetIntPtrSize")
        .Static<&U::byteArrayToHex>("byteArrayToHex", {"ba"})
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
        .Static("SetLayerIntOnAll", [](Engine::Transform* t, int layer) { U::SetLayerIntOnAll(t, layer); })
        .Static("SetLayerOnAll",
                [](Engine::GameObject* go, std::string_view layerName) { U::SetLayerOnAll(go, layerName); },
                {"obj", "layerName"})
        .Static("SetLayerOnAll",
                [](Engine::Transform* t, std::string_view layerName) { U::SetLayerOnAll(t, layerName); },
                {"obj", "layerName"})
        // A nil excepts is the host's own error, whatever `transform` is.
        .Static("DeleteAllChildren",
                [](Engine::Transform* t, Engine::Object* excepts) {
                    // This form exists to catch nil. The check comes first so that an object given
                    // in place of the list is reported before any child is touched.
                    NoList("DeleteAllChildren", excepts);
                    // Reached only when `excepts` is nil, which goes on as a null pointer. That is
                    // distinct from an empty list, which arrives through the form below as a
                    // pointer to an empty vector.
                    U::DeleteAllChildren(t, nullptr);
                },
                {"transform", "excepts"})
        .Static("DeleteAllChildren",
                [](Engine::Transform* t, const std::vector<std::string>& excepts) {
                    // The address is that of the argument itself, so it is good only until this
                    // call returns.
                    U::DeleteAllChildren(t, &excepts);
                },
                {"transform", "excepts"})
        .Static("DeleteAllChildren",
                [](Engine::GameObject* go, const std::vector<std::string>& excepts) {
                    // The argument keeps the name "transform" in this form too, although a
                    // GameObject is passed.
                    U::DeleteAllChildren(go, &excepts);
                },
                {"transform", "excepts"})
        // The generic Get: the component type comes as a class table, GameUtil.Get(go, "Turret", Transform).
        .Static("Get",
                [](Engine::GameObject* go, std::string_view subnode, const R::TypeInfo* type) {
                    // Works in two steps: the path leads to a child object, then the first
                    // component of the wanted type on it is returned. The child lookup is
                    // evaluated before ComponentIn checks the type.
                    return ComponentIn(U::Child(go, subnode), type);
                },
                {"go", "subnode", "type"})
        .Static("Get",
                [](Engine::Transform* go, std::string_view subnode, const R::TypeInfo* type) {
                    // The search starts from a Transform here; the result of the lookup is handled
                    // as in the GameObject form.
                    return ComponentIn(U::Child(go, subnode), type);
                },
                {"go", "subnode", "type"})
        .Static("Get",
                [](Engine::Component* go, std::string_view subnode, const R::TypeInfo* type) {
                    // The component form requires the path, as the host's does.
                    if (!go) return static_cast<Engine::Component*>(nullptr);
                    // The Transform this returns is dropped. The call is made for the path
                    // requirement noted above, so it has to stay ahead of the lookup that produces
                    // the result, even though it looks redundant.
                    U::Get<Engine::Transform>(go, subnode);
                    // The search starts at the object that owns the component. Because a nil
                    // component has already returned, the type is not checked in that case, unlike
                    // in the two forms above. The cast on that early return gives both returns the
                    // same type, which the lambda's deduced result needs.
                    return ComponentIn(U::Child(go->gameObject(), subnode), type);
                },
                {"go", "subnode", "type"})
        .Static("Add",
                [](Engine::GameObject* go, const R::TypeInfo* type) { return AddComponentOf(go, type); },
                {"go", "type"})
        .Static("Add",
                [](Engine::Transform* go, const R::TypeInfo* type) {
                    // A nil Transform is turned into a null object instead of returning at once,
                    // so AddComponentOf still checks the type before it answers nil.
                    return AddComponentOf(go ? go->gameObject() : nullptr, type);
                },
                {"go", "type"})
        .Static("HidenLayer", [](std::string_view layerName) { U::HidenLayer(layerName); }, {"layerName"})
        .Static("ShowLayer", [](std::string_view layerName) { U::ShowLayer(layerName); }, {"layerName"})
        .Static<&U::PlaySound>("PlaySound", {"source", "loop", "volume", "pitch", "interrupt"})
        .Static("GetBoundary",
                [](Engine::SkinnedMeshRenderer* meshRenderer, std::string_view boneName) {
                    return U::GetBoundary(meshRenderer, boneName);
                },
                {"meshRenderer", "boneName"})
        .Static<&U::ClearMemory>("ClearMemory")
        .Static<&U::FixShaders>("FixShaders", {"gameObject"})
        .Static("HasParameterOfType",
                [](Engine::Animator* animator, std::string_view name,
                   Engine::AnimatorControllerParameterType type) {
                    return U::HasParameterOfType(animator, name, type);
                },
                {"animator", "name", "type"})
        .Static<&U::AddGameObjectListener>("AddGameObjectListener",
                                           {"gameObject", "eventTriggerType", "callback"})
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
                    // The count travels with the list because a hit buffer may be longer than its
                    // valid part: HandleCollide, for one, gives a script a buffer in which only
                    // the first `count` records are valid.
                    return U::GetNearestHitInfo(hitInfos, excludeObjName, hitCount, hitInfo);
                },
                {"hitInfos", "excludeObjName", "hitCount", "hitInfo"})
        .Static<&U::CreateNavMeshHit>("CreateNavMeshHit")
        .Static("GetAssetDownloadPath", [](std::string_view f) { return F::GetAssetDownloadPath(f); },
                {"fileName"})
        .Static("GetStreamingAssetsPath", [](std::string_view f) { return F::GetStreamingAssetsPath(f); },
                {"fileName"})
        .Static("GetAssetRealPath", [](std::string_view ab) { return F::GetAssetRealPath(ab); }, {"abName"})
        .Static("FileInDownloadFolder", [](std::string_view f) { return F::FileInDownloadFolder(f); },
                {"fileName"})
        .Static("GetWWWPath", [](std::string_view path) { return F::GetWWWPath(path); }, {"path"})
        .Static<&F::GetFileText>("GetFileText", {"path"})
        .Static<&F::GetFileSize>("GetFileSize", {"file"})
        // An absent file name does nothing, as the empty one does.
        .Static("SaveDataToFile",
                [](const std::optional<std::string>& file, std::string_view data) {
                    // The optional is dereferenced only after the test, since reading an empty one
                    // is undefined behaviour.
                    if (file) F::SaveDataToFile(*file, data);
                },
                {"file", "data"})
        .Static("md5", [](std::string_view source) { return F::md5(source); }, {"source"})
        .Static<&F::md5file>("md5file", {"file"})
        .Static("EncodeBase64", [](std::string_view code) { return F::EncodeBase64(code); }, {"code"})
        .Static("EncodeBase64",
                [](std::string_view code, std::string_view type) { return F::EncodeBase64(code, type); },
                {"code", "code_type"})
        .Static("DecodeBase64", [](std::string_view code) { return F::DecodeBase64(code); }, {"code"})
        .Static("DecodeBase64",
                [](std::string_view code, std::string_view type) { return F::DecodeBase64(code, type); },
                {"code", "code_type"})
        .Static<&F::CompressFileLZMA>("CompressFileLZMA", {"inFile", "outFile"})
        .Static<&F::DecompressFileLZMA>("DecompressFileLZMA", {"inFile", "outFile"})
        // Byte arrays are Lua strings both ways.
        .Static("CompressLZMABytes",
                [](const std::vector<std::uint8_t>& input) {
                    // The argument is viewed in place, and the compressed result is copied once
                    // into a byte vector. It leaves as the same type the input came in as, so it
                    // can be passed directly to DecompressLZMABytes.
                    return ToBytes(F::CompressLZMABytes(AsText(input)));
                },
                {"input"})
        .Static("DecompressLZMABytes",
                [](const std::vector<std::uint8_t>& input) {
                    return ToBytes(F::DecompressLZMABytes(AsText(input)));
                },
                {"inputBytes"})
        .Static("DecompressLZMABytesToString",
                [](const std::vector<std::uint8_t>& input) {
                    // Unlike the byte form above, the host's result is returned as it is, without
                    // ToBytes.
                    return F::DecompressLZMABytesToString(AsText(input));
                },
                {"inputBytes"});

    // ObjId here is the component's own member, not the range-checking function of the same name
    // near the top.
    Engine::DeclareComponent<RoomObject>("Game.RoomObject")
        .Base<Engine::Behaviour>()
        .Field<&RoomObject::ObjId>("ObjId")
        .Authored();

    // Reading `curve` builds a new shared curve each time, so the script's copy stays usable
    // whatever happens to the item it came from.
    R::Record<AnimationCurveItem>("Game.AnimationCurveItem")
        .Constructor<>()
        .Field<&AnimationCurveItem::name>("name")
        // The curve crosses as a copy: set it back to change the item's.
        .Property(
            "curve",
            [](const AnimationCurveItem& i) { return std::make_shared<Engine::AnimationCurve>(i.curve); },
            [](AnimationCurveItem& i, std::shared_ptr<Engine::AnimationCurve> c) {
                // Setting nil stores a default-constructed curve. Otherwise the curve's contents
                // are copied in, so later changes to the script's object do not reach the item
                // until it is assigned again.
                i.curve = c ? *c : Engine::AnimationCurve();
            });
    // Declared with neither a constructor nor a factory, so scripts work on an instance that the
    // host gives them.
    R::Class<GameSetting>("Game.GameSetting")
        .Base<Engine::Object>()
        .NoFactory()
        .Field<&GameSetting::curves>("curves")
        .Method("GetCurveItem",
                [](const GameSetting& g, std::string_view name) { return g.GetCurveItem(name); }, {"name"});

    using Utilities::EncryptUtil;
    // The names md5 and md5file also occur in the GameUtil table, where they are bound to
    // GameUtilFiles. A change to one class therefore does not by itself alter the other table's
    // entry.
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
    // No constructor is declared here, unlike for the records on either side. ReferencedCount
    // belongs to ResourceManager's count of users, which decides when a bundle is unloaded, so a
    // script that altered it would upset that balance.
    R::Record<AssetBundleInfo>("Game.AssetBundleInfo")
        .Field<&AssetBundleInfo::Name>("Name")
        .Field<&AssetBundleInfo::ReferencedCount>("ReferencedCount")
        .Field<&AssetBundleInfo::Bundle>("Bundle");
    // Only the bundle name and the callback are declared for scripts; the wanted asset names are
    // given through LoadAsset instead.
    R::Record<LoadAssetBundleRequest>("Game.LoadAssetBundleRequest")
        .Constructor<>()
        .Field<&LoadAssetBundleRequest::abName>("abName")
        .Field<&LoadAssetBundleRequest::csharpFunc>("csharpFunc");

    using M = ResourceManager;
    // None of the LoadAsset forms takes the failure handler, so it stays null for requests made by
    // scripts and their failures are found in the log. UnloadAssetBundle gives back a single use,
    // so a script should call it once for each use it has finished with, while UnloadAllBundle
    // releases one use of every loaded bundle.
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
        // assetNames may be absent (nil): no assets wanted, as with the two-argument form.
        .Method("LoadAsset",
                [](M& m, const std::string& abName, const M::Callback& action,
                   const std::optional<std::string>& absent) {
                    // The optional string is there to let nil through as an empty value. A string
                    // that is present is refused, not taken as a list of one: passing "icon"
                    // raises this error, while {"icon"} selects the list form above.
                    if (absent) throw std::invalid_argument("assetNames must be a list of names or nil");
                    // Leaves assetNames at its default, an absent list, which the host can tell
                    // apart from an empty one.
                    m.LoadAsset(abName, action);
                },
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
    // LastGCTime and GCInterval are static and belong to the class table, while the methods need
    // an instance, which scripts obtain from Managers.LuaManager.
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
